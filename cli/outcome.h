#pragma once

#include <optional>
#include <string_view>

#include "ui/widgets/box_reason.h"

namespace tavel::cli {

// The exit codes of the command line.
enum ExitCode : int {
  kDone = 0,
  kFailed = 1,  // a message the command line has no outcome for, or a port's process that did not report
  kUsage = 2,
  kPortNotOpened = 3,
  kNoLoader = 4,
  kLinkErrors = 5,
  kRepeatLimit = 6,
  kStalled = 7,
  kFileRefused = 8,
  kLineLost = 9,
  kNoEcho = 10,
  kInterrupted = 130,  // SIGINT, Ctrl+C
  kTerminated = 143,   // SIGTERM, Ctrl+Break, the console closed
};

// One word for the code in reports: "done", "port-not-opened", ...
std::string_view ResultWord(int code);

// The code that ends a command when the window shows a box for this reason;
// none for a reason the command line does not know, which fails it all the
// same.
std::optional<int> CodeForReason(ui::BoxReason reason);

// A stable key for the reason, for scripts and audit records.
std::string_view ErrorKey(ui::BoxReason reason);

}  // namespace tavel::cli
