#pragma once

namespace tavel::cli {

// The program started with arguments: runs the command they name and
// returns its exit code. The window is never shown.
int RunCommandLine(int argc, char** argv);

}  // namespace tavel::cli
