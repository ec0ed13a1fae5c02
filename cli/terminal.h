#pragma once

namespace tavel::cli {

// Whether standard error is a terminal that takes cursor movements; on a
// console that needs it, those are switched on.
bool PrepareTerminalOnStandardError();

// Where the program is built as a window program without a console, its
// output goes to the console of the shell that started it, unless redirected.
void UseCallersConsole();

}  // namespace tavel::cli
