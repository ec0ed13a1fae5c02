#include <unistd.h>

#include "cli/terminal.h"

namespace tavel::cli {

bool PrepareTerminalOnStandardError() { return isatty(STDERR_FILENO) == 1; }

}  // namespace tavel::cli
