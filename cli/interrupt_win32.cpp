#include <windows.h>

#include <atomic>

#include "cli/interrupt.h"
#include "cli/outcome.h"

namespace tavel::cli {
namespace {

std::atomic<int> caught{0};

// Runs on a thread of its own. The system ends the process once the handler
// of a closing console returns, so that one waits for the command to report.
BOOL WINAPI Catch(DWORD event) {
  caught = event == CTRL_C_EVENT ? kInterrupted : kTerminated;
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) Sleep(5000);
  return TRUE;
}

}  // namespace

void CatchInterrupts() {
  caught = 0;
  SetConsoleCtrlHandler(Catch, TRUE);
}

int InterruptCode() { return caught; }

// The children share the console, so its Ctrl+C and closing reach each of
// them without help.
void PassInterruptOn(std::int64_t, int) {}

}  // namespace tavel::cli
