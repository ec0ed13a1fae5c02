#pragma once

#include <string>
#include <vector>

#include "cli/arguments.h"

namespace tavel::cli {

// Environment variable that marks a process started for one port of a list:
// it writes its status as lines the parent reads.
inline constexpr const char* kChildVariable = "TAVEL_CLI_CHILD";

// Runs the program again for each port of the list, all at once, shows one
// status line per port and returns the highest exit code.
int RunOnSeveralPorts(const std::vector<std::string>& args, const Invocation& invocation);

}  // namespace tavel::cli
