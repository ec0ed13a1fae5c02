#include <io.h>
#include <stdio.h>
#include <windows.h>

#include "cli/terminal.h"

namespace tavel::cli {
namespace {

// A stream the shell did not redirect has no handle in a window program.
void ToConsole(DWORD stream, const char* mode, FILE* file) {
  if (GetFileType(GetStdHandle(stream)) == FILE_TYPE_UNKNOWN) freopen("CONOUT$", mode, file);
}

}  // namespace

void UseCallersConsole() {
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  ToConsole(STD_OUTPUT_HANDLE, "w", stdout);
  ToConsole(STD_ERROR_HANDLE, "w", stderr);
}

bool PrepareTerminalOnStandardError() {
  if (_isatty(_fileno(stderr)) == 0) return false;
  // The stream's own handle: a stream reopened on the console has no standard handle.
  const auto console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stderr)));
  DWORD mode = 0;
  if (!GetConsoleMode(console, &mode)) return false;
  return SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

int TerminalColumns() {
  if (_isatty(_fileno(stderr)) == 0) return 0;
  // The stream's own handle, as above. The window's width, not the buffer's:
  // a buffer wider than its window (older consoles) wraps later than that, and
  // a line cut to the window stays in sight.
  const auto console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stderr)));
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(console, &info)) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

}  // namespace tavel::cli
