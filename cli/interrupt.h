#pragma once

#include <cstdint>

namespace tavel::cli {

// Catches what asks the program to stop - SIGINT and SIGTERM; on Windows
// Ctrl+C, Ctrl+Break and the console closing - for the rest of the run, so
// that a command can stop sending, close its port and report.
void CatchInterrupts();

// The exit code the interruption asks for (130 for SIGINT / Ctrl+C, 143 for
// the others); 0 while none came.
int InterruptCode();

// Passes an interruption that came with `code` on to a child process.
void PassInterruptOn(std::int64_t processId, int code);

}  // namespace tavel::cli
