/*
 * Starts the line trace, then returns the command line's exit code.
 */
#include "cli/command_line.h"
#include "protocol/trace/line_trace.h"

int main(int argc, char** argv) {
  tavel::StartToolTrace();
  return tavel::cli::RunCommandLine(argc, argv);
}
