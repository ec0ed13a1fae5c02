#pragma once

namespace tavel::cli {

// Whether standard error is a terminal that takes cursor movements; on a
// console that needs it, those are switched on.
bool PrepareTerminalOnStandardError();

// The width in columns of the terminal standard error is on, asked anew each
// time since the window may be resized; 0 when it is not a terminal.
int TerminalColumns();

// Where the program is built as a window program without a console, its
// output goes to the console of the shell that started it, unless redirected.
void UseCallersConsole();

}  // namespace tavel::cli
