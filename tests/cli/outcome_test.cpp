/*
 * Checks the mapping from each message-box reason to the command's exit code and error key, one
 * table row per reason. Several reasons share a code, and HandlerFailed has no code at all. A loop
 * over every reason then proves that none maps to kDone and that each has a key. ResultWord is
 * checked to give a word for every code.
 */
#include "cli/outcome.h"

#include <gtest/gtest.h>

namespace tavel::cli {
namespace {

using ui::BoxReason;

struct ReasonCase {
  BoxReason reason;
  // std::nullopt means the reason gives no code of its own; only the HandlerFailed row uses it.
  std::optional<int> code;
  std::string_view key;
};

class ReasonOutcomes : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(ReasonOutcomes, EndTheCommandWithTheirCode) {
  EXPECT_EQ(CodeForReason(GetParam().reason), GetParam().code);
  EXPECT_EQ(ErrorKey(GetParam().reason), GetParam().key);
}

// Keys need not repeat the enumerator's name: DeviceIdLength reports device-id-refused and
// HandlerFailed reports unexpected-message.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReasonOutcomes,
    ::testing::Values(ReasonCase{BoxReason::PortOpenFailed, kPortNotOpened, "port-open-failed"},
                      ReasonCase{BoxReason::PortSettingsRefused, kPortNotOpened, "port-settings-refused"},
                      ReasonCase{BoxReason::NotInLoader, kNoLoader, "not-in-loader"},
                      ReasonCase{BoxReason::LinkTestErrors, kLinkErrors, "link-test-errors"},
                      ReasonCase{BoxReason::RepeatLimit, kRepeatLimit, "repeat-limit"},
                      ReasonCase{BoxReason::ImageEmpty, kFileRefused, "image-empty"},
                      ReasonCase{BoxReason::ImageTooLarge, kFileRefused, "image-too-large"},
                      ReasonCase{BoxReason::LineGone, kLineLost, "line-gone"},
                      ReasonCase{BoxReason::ReadFailed, kLineLost, "read-failed"},
                      ReasonCase{BoxReason::NoEcho, kNoEcho, "no-echo"},
                      ReasonCase{BoxReason::DeviceIdLength, kUsage, "device-id-refused"},
                      ReasonCase{BoxReason::HandlerFailed, std::nullopt, "unexpected-message"}));

// A box can never let a command end as done: each reason has a failing code,
// or none, which the command line turns into a failure.
TEST(ReasonOutcomes, NoneIsDone) {
  // Walks the enumeration as integers from 0 to HandlerFailed, so it reaches every reason only
  // while they are numbered without gaps and HandlerFailed stays last.
  for (int reason = 0; reason <= static_cast<int>(BoxReason::HandlerFailed); ++reason) {
    const std::optional<int> code = CodeForReason(static_cast<BoxReason>(reason));
    if (code) {
      EXPECT_NE(*code, kDone) << reason;
    }
    EXPECT_FALSE(ErrorKey(static_cast<BoxReason>(reason)).empty()) << reason;
  }
}

TEST(ResultWords, NameEveryCode) {
  for (int code : {kDone, kFailed, kUsage, kPortNotOpened, kNoLoader, kLinkErrors, kRepeatLimit, kStalled,
                   kFileRefused, kLineLost, kNoEcho, kInterrupted, kTerminated}) {
    EXPECT_FALSE(ResultWord(code).empty()) << code;
  }
  EXPECT_EQ(ResultWord(kInterrupted), "interrupted");
  // kTerminated shares the word of kInterrupted.
  EXPECT_EQ(ResultWord(kTerminated), "interrupted");
  EXPECT_EQ(ResultWord(kFailed), "failed");
}

}  // namespace
}  // namespace tavel::cli
