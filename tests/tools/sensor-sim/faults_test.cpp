/*
 * Checks the seeded fault injector and its effect on the loader's answers. Each fault kind's rate
 * lives in a FaultPlan whose fields run bad sum, repeat, noise, drop and stall code. The tests pin
 * down several properties: equal seeds give equal bytes, one kind's draws leave another's sequence
 * alone, rates of 0 and 1 mean never and always, and each fault changes only the answers it is
 * meant for.
 */
#include "core/faults.h"
#include "core/loader.h"
#include "sim_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tavel::sim {
namespace {

using namespace fixtures;

// Sends twelve 128-byte link-test commands, each filled with a different byte. For every answer it
// records the noise followed by the wire bytes, which is the byte stream as the host would receive
// it.
std::vector<std::vector<std::uint8_t>> LinkTestWire(const FaultPlan& plan, std::uint32_t seed) {
  LoaderDriver driver{QuietConfig(), plan, seed};
  std::vector<std::vector<std::uint8_t>> wire;
  for (std::uint16_t index = 0; index < 12; ++index) {
    std::vector<std::uint8_t> data(128, static_cast<std::uint8_t>(index * 13));
    for (const Transmission& tx : Transmissions(driver.Send(CommandFrame('t', index, 128, data)))) {
      std::vector<std::uint8_t> bytes = tx.noise;
      bytes.insert(bytes.end(), tx.wire.begin(), tx.wire.end());
      wire.push_back(bytes);
    }
  }
  return wire;
}

// Drop runs at a tenth of the other rates, and the stall hits the link-test answer 'T'.
FaultPlan EveryFault(double rate) { return FaultPlan{rate, rate, rate, rate / 10, 'T'}; }

TEST(FaultDeterminism, SameSeedSameBytesOtherSeedOtherBytes) {
  const auto first = LinkTestWire(EveryFault(0.5), 7);
  EXPECT_EQ(first, LinkTestWire(EveryFault(0.5), 7));
  EXPECT_NE(first, LinkTestWire(EveryFault(0.5), 8));
}

// Both injectors share seed 3 and the same bad-sum rate, and only the second also draws noise.
// Equal CorruptSum results on every round show that each kind draws from a sequence of its own.
TEST(FaultDeterminism, OneKindDoesNotShiftAnother) {
  FaultInjector sumsOnly{FaultPlan{0.5, 0, 0, 0, {}}, 3};
  FaultInjector withNoise{FaultPlan{0.5, 0, 1, 0, {}}, 3};
  for (int i = 0; i < 64; ++i) {
    withNoise.Noise();
    EXPECT_EQ(sumsOnly.CorruptSum(), withNoise.CorruptSum());
  }
}

// A default FaultPlan has every rate at zero. Noise is left out of the "always" checks because its
// output at rate 1 is covered by the next test.
TEST(FaultRates, ZeroNeverAndOneAlways) {
  FaultInjector never{FaultPlan{}, 1};
  FaultInjector always{FaultPlan{1, 1, 1, 1, {}}, 1};
  const std::vector<std::uint8_t> bytes(71, 0x41);
  for (int i = 0; i < 100; ++i) {
    EXPECT_FALSE(never.CorruptSum());
    EXPECT_FALSE(never.ReplaceWithRepeat());
    EXPECT_TRUE(never.Noise().empty());
    EXPECT_EQ(never.Drop(bytes), bytes);
    EXPECT_TRUE(always.CorruptSum());
    EXPECT_TRUE(always.ReplaceWithRepeat());
    EXPECT_TRUE(always.Drop(bytes).empty());
  }
}

TEST(FaultRates, NoiseIsShortAndNeverAResponseStart) {
  FaultInjector injector{FaultPlan{0, 0, 1, 0, {}}, 11};
  for (int i = 0; i < 500; ++i) {
    const std::vector<std::uint8_t> noise = injector.Noise();
    ASSERT_FALSE(noise.empty());
    ASSERT_LE(noise.size(), 8u);
    // '~' starts every response frame, so noise must not contain it, or the host could mistake it
    // for the start of an answer.
    ASSERT_EQ(std::count(noise.begin(), noise.end(), '~'), 0);
  }
}

// Even at rate 1, only the link-test answer carries a wrong payload sum and the note "bad-sum".
// The settings answer keeps a correct one.
TEST(LoaderFaults, BadSumBreaksOnlyTheLinkTestSum) {
  LoaderDriver driver{QuietConfig(), FaultPlan{1, 0, 0, 0, {}}};
  const auto testAnswer = Transmissions(driver.Send(CommandFrame('t', 0, 128)));
  ASSERT_EQ(testAnswer.size(), 1u);
  EXPECT_NE(PayloadSumField(testAnswer[0].frame), ExpectedPayloadSum(testAnswer[0].frame));
  EXPECT_EQ(testAnswer[0].faults, std::vector<std::string>{"bad-sum"});
  const auto settingsAnswer = Transmissions(driver.Send(CommandFrame('p', 1, 5)));
  ASSERT_EQ(settingsAnswer.size(), 1u);
  EXPECT_EQ(PayloadSumField(settingsAnswer[0].frame), ExpectedPayloadSum(settingsAnswer[0].frame));
}

// With repeat at rate 1, both the begin and block commands get 'R' instead of their answers. A
// later stay command still gets no answer at all, as it never does.
TEST(LoaderFaults, RepeatReplacesTheAnswerAndTheBlockIsNotKept) {
  LoaderDriver driver{QuietConfig(), FaultPlan{0, 1, 0, 0, {}}};
  EXPECT_EQ(Codes(driver.Send(CommandFrame('g', 0, 0))), "R");
  EXPECT_EQ(Codes(driver.Send(CommandFrame('n', 0, 128))), "R");
  EXPECT_EQ(Codes(driver.Send(CommandFrame('s', 1, 128))), "");
}

// Stalling on 'N' sends only the first 35 of the block answer's 71 bytes, as an exact prefix of
// the frame. After 300 ms of silence the loader asks again with 'R', and the resent block is then
// answered in full.
TEST(LoaderFaults, StallCutsTheFirstBlockAnswerOnlyAndRerequestRecovers) {
  LoaderConfig config = QuietConfig();
  config.rerequest = std::chrono::milliseconds{300};
  LoaderDriver driver{config, FaultPlan{0, 0, 0, 0, 'N'}};
  driver.Send(CommandFrame('g', 0, 0));
  const auto stalled = Transmissions(driver.Send(CommandFrame('n', 0, 128)));
  ASSERT_EQ(stalled.size(), 1u);
  EXPECT_EQ(stalled[0].wire.size(), 35u);
  EXPECT_TRUE(std::equal(stalled[0].wire.begin(), stalled[0].wire.end(), stalled[0].frame.begin()));
  EXPECT_EQ(Codes(driver.Advance(std::chrono::milliseconds{300})), "R");
  const auto again = Transmissions(driver.Send(CommandFrame('n', 0, 128)));
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].wire.size(), 71u);
}

TEST(LoaderFaults, DroppedBytesAreCountedInTheFaultNote) {
  LoaderDriver driver{QuietConfig(), FaultPlan{0, 0, 0, 0.5, {}}, 5};
  const auto sent = Transmissions(driver.Send(CommandFrame('p', 1, 5)));
  ASSERT_EQ(sent.size(), 1u);
  // A response frame is 71 bytes long, so whatever the wire lacks was dropped, and the note must
  // report that same count.
  const std::size_t dropped = 71 - sent[0].wire.size();
  ASSERT_GT(dropped, 0u);
  EXPECT_EQ(sent[0].faults, std::vector<std::string>{"drop:" + std::to_string(dropped)});
}

}  // namespace
}  // namespace tavel::sim
