#pragma once

namespace tavel::cli {

// The command line (tavel-cli): runs the command its arguments name and
// returns its exit code. The window is worked headless, never shown.
int RunCommandLine(int argc, char** argv);

}  // namespace tavel::cli
