#pragma once

#include <string>
#include <vector>

#include "cli/arguments.h"

namespace tavel::cli {

// Runs the program's one-port entry for each port of the list, all at once,
// shows one status line per port and returns the highest exit code. An
// interruption is passed on to every port, which reports it itself.
int RunOnSeveralPorts(const std::vector<std::string>& args, const Invocation& invocation);

}  // namespace tavel::cli
