/*
 * Records SIGINT and SIGTERM in a flag that the run polls through InterruptCode, and passes a stop
 * on to a child process by id. The handler only stores the signal number.
 */
#include <signal.h>

#include <csignal>

#include "cli/interrupt.h"
#include "cli/outcome.h"

namespace tavel::cli {
namespace {

volatile std::sig_atomic_t caught = 0;

void Catch(int signal) { caught = signal; }

void CatchSignal(int signal) {
  struct sigaction action {};
  action.sa_handler = Catch;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

}  // namespace

void CatchInterrupts() {
  caught = 0;
  CatchSignal(SIGINT);
  CatchSignal(SIGTERM);
}

int InterruptCode() {
  switch (caught) {
    case 0: return 0;
    case SIGINT: return kInterrupted;
    default: return kTerminated;
  }
}

void PassInterruptOn(std::int64_t processId, int code) {
  // Ids of zero or below are skipped, since kill would then signal a whole process group.
  if (processId > 0) kill(static_cast<pid_t>(processId), code == kInterrupted ? SIGINT : SIGTERM);
}

}  // namespace tavel::cli
