#include <sys/ioctl.h>
#include <unistd.h>

#include "cli/terminal.h"

namespace tavel::cli {

bool PrepareTerminalOnStandardError() { return isatty(STDERR_FILENO) == 1; }

// A terminal that reports no width (a pseudo-terminal nobody sized) counts as
// none: lines could not be cut to fit it.
int TerminalColumns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

// A POSIX program always writes to the standard streams it was given.
void UseCallersConsole() {}

}  // namespace tavel::cli
