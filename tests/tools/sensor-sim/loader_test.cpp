/*
 * Drives the loader through LoaderDriver with whole, broken, split and garbage-led command frames.
 * The tests read the outcome from the answer codes and from FrameReceived and echo events. They
 * cover how each command code is answered, how framing recovers after stray bytes, the stored
 * clock record that the 'j' command reads and writes, and the loader's modes: greeting,
 * announcements, exit, ask-stay and echo.
 */
#include "core/loader.h"
#include "sim_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace tavel::sim {
namespace {

using namespace fixtures;
using fixtures::PrintTo;

// Counts 1 to 128, so an echoed byte can never be confused with a zero payload byte.
std::vector<std::uint8_t> CountingData() {
  std::vector<std::uint8_t> data(128);
  std::iota(data.begin(), data.end(), std::uint8_t{1});
  return data;
}

struct AnswerCase {
  const char* name;
  char code;
  std::uint16_t number;
  std::uint16_t length;
  std::string answer;
  std::size_t echoedPayloadBytes;  // payload bytes that repeat the command's data
};

class LoaderAnswer : public ::testing::TestWithParam<AnswerCase> {};

// A default driver injects no faults, so each answer's wire bytes must equal its frame exactly.
// The first echoedPayloadBytes bytes of the payload must repeat the command's data.
TEST_P(LoaderAnswer, ToEachCommandCode) {
  const AnswerCase& c = GetParam();
  LoaderDriver driver;
  const std::vector<std::uint8_t> data = CountingData();
  const Events events = driver.Send(CommandFrame(c.code, c.number, c.length, data));
  ASSERT_EQ(Codes(events), c.answer);
  for (const Transmission& tx : Transmissions(events)) {
    EXPECT_EQ(tx.wire, std::vector<std::uint8_t>(tx.frame.begin(), tx.frame.end()));
    EXPECT_EQ(tx.frame[0], '~');
    EXPECT_EQ(std::string(tx.frame.begin() + 1, tx.frame.begin() + 5), "HEAD");
    EXPECT_EQ(tx.frame[70], 0x0D);
    EXPECT_EQ(PayloadSumField(tx.frame), ExpectedPayloadSum(tx.frame));
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + static_cast<long>(c.echoedPayloadBytes),
                           tx.frame.begin() + 6));
  }
}

// Most answers are the command code in capitals. Exit answers 'O', stay gets no answer, and an
// unknown code gets 'F'. The link test echoes all 62 payload bytes, and the extended answer echoes
// 24 bytes even though its length is 2.
INSTANTIATE_TEST_SUITE_P(
    Loader, LoaderAnswer,
    ::testing::Values(AnswerCase{"settings", 'p', 1, 5, "P", 5}, AnswerCase{"device_id", 'i', 0, 2, "I", 2},
                      AnswerCase{"clock", 'j', 0, 2, "J", 0}, AnswerCase{"extended", 'z', 0, 2, "Z", 24},
                      AnswerCase{"link_test", 't', 5, 128, "T", 62},
                      AnswerCase{"begin_upload", 'g', 0, 0, "G", 0}, AnswerCase{"block", 'n', 0, 128, "N", 0},
                      AnswerCase{"upload_complete", 'q', 0, 128, "Q", 0},
                      AnswerCase{"stay", 's', 1, 128, "", 0}, AnswerCase{"exit", 'x', 1, 128, "O", 0},
                      AnswerCase{"unknown", 'w', 0, 0, "F", 0}),
    [](const auto& named) { return std::string(named.param.name); });

TEST(LoaderFraming, FaultyFrameIsAnsweredWithRepeatRequest) {
  LoaderDriver driver;
  Frame frame = CommandFrame('p', 1, 5);
  // Flipping one bit of data byte 2 breaks only the checksum, and the loader answers with a repeat
  // request.
  frame[10] ^= 0x01;
  const Events events = driver.Send(frame);
  EXPECT_EQ(Codes(events), "R");
  const auto received = EventsOf<FrameReceived>(events);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].status, RxStatus::BadChecksum);
}

struct ResyncCase {
  const char* name;
  std::vector<std::uint8_t> before;
  std::string answers;
};

class LoaderResync : public ::testing::TestWithParam<ResyncCase> {};

TEST_P(LoaderResync, FindsTheFrameAfterGarbage) {
  LoaderDriver driver;
  std::vector<std::uint8_t> stream = GetParam().before;
  const Frame frame = CommandFrame('p', 1, 5);
  stream.insert(stream.end(), frame.begin(), frame.end());
  EXPECT_EQ(Codes(driver.Send(stream)), GetParam().answers);
}

std::vector<std::uint8_t> HeadOfFrame(char code, std::size_t bytes) {
  const Frame frame = CommandFrame(code, 0, 2);
  return {frame.begin(), frame.begin() + static_cast<long>(bytes)};
}

// Bytes before a '*' are skipped without an answer. Each stray '*' starts a frame that then fails
// and costs one 'R' before the real frame is found. A cut-off frame head is handled the same way.
INSTANTIATE_TEST_SUITE_P(Loader, LoaderResync,
                         ::testing::Values(ResyncCase{"no_start_byte", BytesOf("\x7e\r\nnoise"), "P"},
                                           ResyncCase{"stray_start_byte", BytesOf("ab*cd"), "RP"},
                                           ResyncCase{"two_stray_start_bytes", BytesOf("**"), "RRP"},
                                           ResyncCase{"cut_off_frame", HeadOfFrame('i', 60), "RP"}),
                         [](const auto& named) { return std::string(named.param.name); });

// The two frames make 280 bytes, fed in forty 7-byte pieces, so every frame boundary falls inside
// a piece.
TEST(LoaderFraming, BackToBackFramesInPiecesAreAnsweredInOrder) {
  LoaderDriver driver;
  std::vector<std::uint8_t> stream;
  for (const Frame& frame : {CommandFrame('p', 1, 5), CommandFrame('i', 0, 2)}) {
    stream.insert(stream.end(), frame.begin(), frame.end());
  }
  std::string answers;
  for (std::size_t at = 0; at < stream.size(); at += 7) {
    const std::size_t count = std::min<std::size_t>(7, stream.size() - at);
    answers += Codes(driver.Send(std::span{stream}.subspan(at, count)));
  }
  EXPECT_EQ(answers, "PI");
}

// The command number here is 0, where the other tests send 1, which is why the note ends with
// "unexpected number/length". The whole frame arrives without time advancing, so its first byte is
// stamped with the driver's current time.
TEST(LoaderFraming, ReceivedFrameCarriesNoteAndTimes) {
  LoaderDriver driver;
  const std::array<std::uint8_t, 5> settings{'1', '0', '5', 'G', 'P'};
  const auto received = EventsOf<FrameReceived>(driver.Send(CommandFrame('p', 0, 5, settings)));
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].status, RxStatus::Ok);
  EXPECT_EQ(received[0].note, "interval 5 min, FULL on, low power off; unexpected number/length");
  EXPECT_EQ(received[0].firstByte, driver.Now());
  EXPECT_EQ(received[0].raw.size(), 140u);
}

// A 41-byte clock request in which 0xFF means keep the stored value. Byte 40 is set to 1 in every
// request, and the listed bytes overwrite the rest.
std::vector<std::uint8_t> ClockRequest(std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes) {
  std::vector<std::uint8_t> data(41, 0xFF);
  data[40] = 1;
  for (const auto& [at, value] : bytes) {
    data[at] = value;
  }
  return data;
}

// Returns an empty Transmission when nothing was sent, so the failed expectation is reported
// instead of reading past an empty vector.
Transmission OnlyAnswer(const Events& events) {
  const auto sent = Transmissions(events);
  EXPECT_EQ(sent.size(), 1u);
  return sent.empty() ? Transmission{} : sent.front();
}

// Reads a little-endian field of width bytes starting at offset at into the payload, beginning
// with its highest byte. For example, bytes 0x50, 0x01 give 0x0150 = 336.
unsigned PayloadLe(const Transmission& tx, std::size_t at, std::size_t width) {
  unsigned value = 0;
  for (std::size_t i = width; i > 0; --i) {
    value = value << 8 | tx.frame[6 + at + i - 1];
  }
  return value;
}

TEST(LoaderClock, ReadRequestAnswersTheStoredRecord) {
  LoaderDriver driver;
  const Transmission tx = OnlyAnswer(driver.Send(CommandFrame('j', 0, 2, ClockRequest({}))));
  ASSERT_EQ(tx.code, 'J');
  EXPECT_EQ(PayloadLe(tx, 4, 2), 8u);
  EXPECT_EQ(PayloadLe(tx, 6, 2), 336u);
  EXPECT_EQ(PayloadLe(tx, 8, 2), 4u);
  EXPECT_EQ(PayloadLe(tx, 16, 2), 1u);
  EXPECT_EQ(PayloadLe(tx, 20, 4), 84'000'000u);
  EXPECT_EQ(PayloadLe(tx, 24, 2), 2u);
  EXPECT_EQ(PayloadLe(tx, 32, 2), 1000u);
  EXPECT_EQ(PayloadLe(tx, 34, 2), 200u);
  // Payload bytes 40 to 61 (frame bytes 46 to 67) must all be zero.
  EXPECT_TRUE(std::all_of(tx.frame.begin() + 6 + 40, tx.frame.begin() + 68, [](auto b) { return b == 0; }));
}

// The write sets the field at 4 to 9 and the one at 20 to 100. Fields left all ones, such as those
// at 6 and 34, keep their stored values, both in the write's own answer and in a later read.
TEST(LoaderClock, GivenFieldsUpdateAndAllOnesFieldsKeepTheirValue) {
  LoaderDriver driver;
  const auto write = ClockRequest(
      {{4, 0x09}, {5, 0x00}, {20, 0x64}, {21, 0}, {22, 0}, {23, 0}, {0, 0x00}, {12, 0x00}, {38, 0x00}});
  const Transmission written = OnlyAnswer(driver.Send(CommandFrame('j', 0, 2, write)));
  const Transmission read = OnlyAnswer(driver.Send(CommandFrame('j', 0, 2, ClockRequest({}))));
  for (const Transmission& tx : {written, read}) {
    EXPECT_EQ(PayloadLe(tx, 4, 2), 9u);
    EXPECT_EQ(PayloadLe(tx, 20, 4), 100u);
    EXPECT_EQ(PayloadLe(tx, 6, 2), 336u);
    EXPECT_EQ(PayloadLe(tx, 34, 2), 200u);
  }
}

// Only the upper half of the 4-byte field is zeroed, so its bytes are not all 0xFF and the field
// is stored as the value 0x0000FFFF.
TEST(LoaderClock, HclkOfAllOnesInOneHalfOnlyIsAValue) {
  LoaderDriver driver;
  const auto write = ClockRequest({{22, 0x00}, {23, 0x00}});
  const Transmission tx = OnlyAnswer(driver.Send(CommandFrame('j', 0, 2, write)));
  EXPECT_EQ(PayloadLe(tx, 20, 4), 0x0000FFFFu);
}

TEST(LoaderMode, GreetsInCp1251ThenAnnounces) {
  LoaderConfig config;
  config.announce = std::chrono::milliseconds{1000};
  LoaderDriver driver{config};
  const Transmission greeting = OnlyAnswer(driver.Greet());
  ASSERT_EQ(greeting.code, 'b');
  const std::array<std::uint8_t, 10> text{0xC7, 0xE0, 0xE3, 0xF0, 0xF3, 0xE7, 0xF7, 0xE8, 0xEA, 0x20};
  EXPECT_TRUE(std::equal(text.begin(), text.end(), greeting.frame.begin() + 6));
  // The greeting text is 21 bytes long, so its terminating zero sits at payload index 21.
  EXPECT_EQ(greeting.frame[6 + 21], 0);
  // With a 1000 ms announcement period, 3500 ms of running yield three 'B' announcements.
  EXPECT_EQ(Codes(driver.RunFor(std::chrono::milliseconds{3500})), "BBB");
}

TEST(LoaderMode, ExitAnswersOAndEndsAnnouncementsAndAnswers) {
  LoaderConfig config;
  config.announce = std::chrono::milliseconds{100};
  config.rerequest = std::chrono::milliseconds{100};
  LoaderDriver driver{config};
  driver.Greet();
  EXPECT_EQ(Codes(driver.Send(CommandFrame('x', 1, 128))), "O");
  EXPECT_FALSE(driver.GetLoader().InLoader());
  // After exit there are no announcements and no repeat requests. A later frame is still recorded,
  // as Ignored, but it gets no answer.
  EXPECT_EQ(Codes(driver.RunFor(std::chrono::seconds{2})), "");
  const Events late = driver.Send(CommandFrame('p', 1, 5));
  EXPECT_EQ(Codes(late), "");
  ASSERT_EQ(EventsOf<FrameReceived>(late).size(), 1u);
  EXPECT_EQ(EventsOf<FrameReceived>(late)[0].status, RxStatus::Ignored);
}

TEST(LoaderMode, AskStayRepeatsTheQuestionUntilStay) {
  LoaderConfig config;
  config.announce = std::chrono::milliseconds{100};
  config.askStay = true;
  LoaderDriver driver{config};
  // With askStay set, 'Y' follows the greeting and repeats every 100 ms until a stay command
  // arrives. After that the 'B' announcements take over.
  EXPECT_EQ(Codes(driver.Greet()), "bY");
  EXPECT_EQ(Codes(driver.RunFor(std::chrono::milliseconds{250})), "YY");
  EXPECT_EQ(Codes(driver.Send(CommandFrame('s', 1, 128))), "");
  EXPECT_EQ(Codes(driver.RunFor(std::chrono::milliseconds{250})), "BB");
}

// The echo event is the first one and holds every received byte, including the garbage "zz" in
// front of the frame.
TEST(LoaderMode, EchoComesBeforeTheAnswerAndCoversGarbage) {
  LoaderConfig config = QuietConfig();
  config.echo = true;
  LoaderDriver driver{config};
  std::vector<std::uint8_t> stream = BytesOf("zz");
  const Frame frame = CommandFrame('p', 1, 5);
  stream.insert(stream.end(), frame.begin(), frame.end());
  const Events events = driver.Send(stream);
  ASSERT_FALSE(events.empty());
  ASSERT_TRUE(std::holds_alternative<EchoBytes>(events.front()));
  EXPECT_EQ(std::get<EchoBytes>(events.front()).bytes, stream);
  EXPECT_EQ(Codes(events), "P");
}

}  // namespace
}  // namespace tavel::sim
