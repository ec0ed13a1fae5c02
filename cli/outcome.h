#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavel::cli {

// The exit codes of the command line.
enum ExitCode : int {
  kDone = 0,
  kUsage = 2,
  kPortNotOpened = 3,
  kNoLoader = 4,
  kLinkErrors = 5,
  kRepeatLimit = 6,
  kStalled = 7,
  kFileRefused = 8,
  kLineLost = 9,
};

// One word for the code in reports: "done", "port-not-opened", ...
std::string_view ResultWord(int code);

// The code that ends a command when the window shows a box with this text;
// none for the boxes after which the command goes on. A question the
// operator answered Yes to never ends it.
std::optional<int> CodeForBox(const std::string& text);

}  // namespace tavel::cli
