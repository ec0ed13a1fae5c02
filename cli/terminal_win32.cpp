#include <io.h>
#include <stdio.h>
#include <windows.h>

#include "cli/terminal.h"

namespace tavel::cli {

bool PrepareTerminalOnStandardError() {
  if (_isatty(_fileno(stderr)) == 0) return false;
  const HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (!GetConsoleMode(console, &mode)) return false;
  return SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

}  // namespace tavel::cli
