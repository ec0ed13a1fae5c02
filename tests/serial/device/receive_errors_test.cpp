// The Win32 port's judgement of a failed queue query or read, by the code the
// system gave: a pure table, so it runs on every platform.
#include <gtest/gtest.h>

#include "serial/device/receive_errors.h"

namespace tavel {
namespace {

struct Case {
  const char* name;
  std::uint32_t error;
  ReceiveFailure expected;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ReceiveErrors : public ::testing::TestWithParam<Case> {};

TEST_P(ReceiveErrors, SayWhetherTheAdapterIsGone) {
  EXPECT_EQ(ReceiveFailureFor(GetParam().error), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Codes, ReceiveErrors,
                         ::testing::Values(
                             // What a removed USB adapter answers.
                             Case{"DeviceRemoved", 1617, ReceiveFailure::DeviceGone},
                             Case{"BadCommand", 22, ReceiveFailure::DeviceGone},
                             Case{"DeviceNotConnected", 1167, ReceiveFailure::DeviceGone},
                             // Wine's read of a hung-up pseudo-terminal.
                             Case{"BrokenPipe", 109, ReceiveFailure::DeviceGone},
                             // Also answered by a port that is still there.
                             Case{"FileNotFound", 2, ReceiveFailure::DeviceGoneIfConfirmed},
                             Case{"AccessDenied", 5, ReceiveFailure::DeviceGoneIfConfirmed},
                             Case{"NotReady", 21, ReceiveFailure::DeviceGoneIfConfirmed},
                             // A line error under fAbortOnError, an adapter refusing a request.
                             Case{"OperationAborted", 995, ReceiveFailure::LineError},
                             Case{"GenFailure", 31, ReceiveFailure::LineError},
                             Case{"InvalidParameter", 87, ReceiveFailure::LineError},
                             Case{"Success", 0, ReceiveFailure::LineError}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavel
