#include <signal.h>

#include <csignal>

#include "cli/interrupt.h"
#include "cli/outcome.h"

namespace tavel::cli {
namespace {

volatile std::sig_atomic_t caught = 0;

void Catch(int signal) { caught = signal; }

void Handle(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

}  // namespace

void CatchInterrupts() {
  caught = 0;
  Handle(SIGINT, Catch);
  Handle(SIGTERM, Catch);
}

void ReleaseInterrupts() {
  Handle(SIGINT, SIG_DFL);
  Handle(SIGTERM, SIG_DFL);
}

int InterruptCode() {
  switch (caught) {
    case 0: return 0;
    case SIGINT: return kInterrupted;
    default: return kTerminated;
  }
}

void PassInterruptOn(std::int64_t processId, int code) {
  if (processId > 0) kill(static_cast<pid_t>(processId), code == kInterrupted ? SIGINT : SIGTERM);
}

}  // namespace tavel::cli
