/*
 * Checks when the loader answers and when it acts without input. Answer delays come from the
 * frame's time on the line and from the turnaround, and each answer is due exactly at its
 * deadline. Repeat requests follow silence only after answers that expect a further frame, and
 * they stop at a limit. Announcements wait behind a pending answer. NextDeadline reports the next
 * moment the loader will act on its own, or nullopt when none is scheduled.
 */
#include "core/loader.h"
#include "sim_fixtures.h"

#include <gtest/gtest.h>

namespace tavel::sim {
namespace {

using namespace fixtures;
using fixtures::PrintTo;
using std::chrono::milliseconds;

struct DelayCase {
  const char* name;
  bool pace;
  milliseconds turnaround;
  Micros delay;  // from the frame's first byte to the answer
};

class AnswerDelay : public ::testing::TestWithParam<DelayCase> {};

// The answer must appear exactly at the deadline: nothing one microsecond before it, and 'P' at
// the deadline itself.
TEST_P(AnswerDelay, WaitsForTheLineAndTheTurnaround) {
  const DelayCase& c = GetParam();
  LoaderConfig config = QuietConfig();
  config.pace = c.pace;
  config.turnaround = c.turnaround;
  LoaderDriver driver{config};
  std::string answers = Codes(driver.Send(CommandFrame('p', 1, 5)));
  if (c.delay > Micros{0}) {
    EXPECT_EQ(answers, "");
    EXPECT_EQ(driver.GetLoader().NextDeadline(), driver.Now() + c.delay);
    answers += Codes(driver.Advance(c.delay - Micros{1}));
    EXPECT_EQ(answers, "");
    answers += Codes(driver.Advance(Micros{1}));
  }
  EXPECT_EQ(answers, "P");
}

// Pacing waits for the 140-byte frame to pass on the line, which takes 291'666 µs. With both
// pacing and turnaround set, the delays add: 291'666 + 40'000 = 331'666 µs.
INSTANTIATE_TEST_SUITE_P(Loader, AnswerDelay,
                         ::testing::Values(DelayCase{"immediate", false, milliseconds{0}, Micros{0}},
                                           DelayCase{"turnaround", false, milliseconds{40}, Micros{40'000}},
                                           DelayCase{"paced", true, milliseconds{0}, Micros{291'666}},
                                           DelayCase{"paced_and_turnaround", true, milliseconds{40},
                                                     Micros{331'666}}),
                         [](const auto& named) { return std::string(named.param.name); });

// The paced delay counts from the first byte. That byte came 400 ms before the rest, which is past
// 291'666 µs, so 'P' goes out as soon as the last byte arrives.
TEST(AnswerDelay, PacedFrameThatTrickledInIsAnsweredAtItsLastByte) {
  LoaderConfig config = QuietConfig();
  config.pace = true;
  LoaderDriver driver{config};
  const Frame frame = CommandFrame('p', 1, 5);
  EXPECT_EQ(Codes(driver.Send(std::span{frame}.first(10))), "");
  driver.Advance(milliseconds{400});
  EXPECT_EQ(Codes(driver.Send(std::span{frame}.subspan(10))), "P");
}

LoaderConfig Rerequesting(milliseconds after) {
  LoaderConfig config = QuietConfig();
  config.rerequest = after;
  return config;
}

struct RerequestCase {
  const char* name;
  char command;
  std::uint16_t length;
  std::string firstAnswer;
  bool rerequests;
};

class Rerequest : public ::testing::TestWithParam<RerequestCase> {};

// A repeat request comes after 500 ms of silence, and not at 499 ms. It follows only the begin,
// block and link-test answers, never the settings or upload-complete answers.
TEST_P(Rerequest, AfterSilenceOnlyWhenAFrameIsExpected) {
  const RerequestCase& c = GetParam();
  LoaderDriver driver{Rerequesting(milliseconds{500})};
  EXPECT_EQ(Codes(driver.Send(CommandFrame(c.command, 0, c.length))), c.firstAnswer);
  EXPECT_EQ(Codes(driver.Advance(milliseconds{499})), "");
  EXPECT_EQ(Codes(driver.Advance(milliseconds{1})), c.rerequests ? "R" : "");
}

INSTANTIATE_TEST_SUITE_P(Loader, Rerequest,
                         ::testing::Values(RerequestCase{"after_begin", 'g', 0, "G", true},
                                           RerequestCase{"after_block", 'n', 128, "N", true},
                                           RerequestCase{"after_link_test", 't', 128, "T", true},
                                           RerequestCase{"after_settings", 'p', 5, "P", false},
                                           RerequestCase{"after_complete", 'q', 128, "Q", false}),
                         [](const auto& named) { return std::string(named.param.name); });

// The loader's own 'R' restarts the silence timer, so 1000 ms bring two more requests, at 500 ms
// and at 1000 ms.
TEST(Rerequest, AfterItsOwnRepeatRequestItKeepsAsking) {
  LoaderDriver driver{Rerequesting(milliseconds{500})};
  Frame bad = CommandFrame('n', 0, 128);
  bad[50] ^= 0xFF;
  EXPECT_EQ(Codes(driver.Send(bad)), "R");
  EXPECT_EQ(Codes(driver.RunFor(milliseconds{1000})), "RR");
}

// The settings frame at 400 ms cancels the pending request. A settings answer expects no follow-up
// frame, so the next 2 s stay silent.
TEST(Rerequest, ArrivingFrameCancelsIt) {
  LoaderDriver driver{Rerequesting(milliseconds{500})};
  driver.Send(CommandFrame('g', 0, 0));
  driver.Advance(milliseconds{400});
  EXPECT_EQ(Codes(driver.Send(CommandFrame('p', 1, 5))), "P");
  EXPECT_EQ(Codes(driver.RunFor(milliseconds{2000})), "");
}

// After 500 ms without bytes, the first 70 of 140 bytes are reported as Incomplete with exactly
// those bytes, and 'R' is sent. The full block that follows is not joined to them and gets its own
// 'N'.
TEST(Rerequest, StalledPartialFrameIsDiscardedAndTheNextFrameStandsAlone) {
  LoaderDriver driver{Rerequesting(milliseconds{500})};
  const Frame block = CommandFrame('n', 3, 128);
  driver.Send(std::span{block}.first(70));
  driver.Advance(milliseconds{300});
  const Events stalled = driver.Advance(milliseconds{200});
  EXPECT_EQ(Codes(stalled), "R");
  const auto discarded = EventsOf<FrameReceived>(stalled);
  ASSERT_EQ(discarded.size(), 1u);
  EXPECT_EQ(discarded[0].status, RxStatus::Incomplete);
  EXPECT_EQ(discarded[0].raw.size(), 70u);
  EXPECT_EQ(Codes(driver.Send(block)), "N");
}

// At 100 ms intervals, 5000 ms would allow 50 requests, but they stop after kMaxRerequests, and
// nothing stays scheduled after that.
TEST(Rerequest, GivesUpAfterTwentyInARow) {
  LoaderDriver driver{Rerequesting(milliseconds{100})};
  driver.Send(CommandFrame('g', 0, 0));
  EXPECT_EQ(Codes(driver.RunFor(milliseconds{5000})), std::string(kMaxRerequests, 'R'));
  EXPECT_EQ(driver.GetLoader().NextDeadline(), std::nullopt);
}

// A rerequest interval of 0 turns the timer off even while a partial frame is pending.
TEST(Rerequest, DisabledMeansNever) {
  LoaderDriver driver{Rerequesting(milliseconds{0})};
  const Frame block = CommandFrame('n', 0, 128);
  driver.Send(block);
  driver.Send(std::span{block}.first(20));
  EXPECT_EQ(Codes(driver.RunFor(milliseconds{5000})), "");
}

// The frame arrives at 90 ms, and its answer is due 250 ms later, at 340 ms. The announcement due
// at 100 ms is held back, and up to 390 ms only 'P' goes out.
TEST(Announce, WaitsWhileAnAnswerIsPending) {
  LoaderConfig config;
  config.announce = milliseconds{100};
  config.turnaround = milliseconds{250};
  LoaderDriver driver{config};
  driver.Greet();
  driver.Advance(milliseconds{90});
  driver.Send(CommandFrame('p', 1, 5));
  EXPECT_EQ(Codes(driver.RunFor(milliseconds{300})), "P");
}

TEST(Announce, ZeroDisablesIt) {
  LoaderDriver driver{QuietConfig()};
  driver.Greet();
  EXPECT_EQ(driver.GetLoader().NextDeadline(), std::nullopt);
}

}  // namespace
}  // namespace tavel::sim
