#pragma once

#include <optional>
#include <string>

#include "cli/arguments.h"

namespace tavel::cli {

// `tavel-tool --help` without a command, `tavel-tool COMMAND --help` with one.
std::string HelpText(std::optional<Command> command);

}  // namespace tavel::cli
