#include <unistd.h>

#include "cli/terminal.h"

namespace tavel::cli {

bool PrepareTerminalOnStandardError() { return isatty(STDERR_FILENO) == 1; }

// A POSIX program always writes to the standard streams it was given.
void UseCallersConsole() {}

}  // namespace tavel::cli
