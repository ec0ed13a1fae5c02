/*
 * Wakes a poller through a pipe: Raise writes one byte to the write end, and Lower drains the read
 * end until it is empty.
 */
#include <fcntl.h>
#include <unistd.h>

#include "tests/support/raisable_wake.h"

namespace tavel::testing {

RaisableWake::RaisableWake() {
  // The read end is non-blocking so that Lower's drain stops on an empty pipe instead of blocking;
  // if pipe fails, both ends stay -1.
  if (pipe(fds_) == 0) fcntl(fds_[0], F_SETFL, O_NONBLOCK);
}

RaisableWake::~RaisableWake() {
  for (const int fd : fds_) {
    // Skips ends a failed pipe left at -1.
    if (fd >= 0) close(fd);
  }
}

std::optional<int> RaisableWake::Descriptor() const { return fds_[0]; }
void* RaisableWake::Event() const { return nullptr; }

void RaisableWake::Raise() {
  const char byte = 1;
  // The write's result is ignored, and a failed write leaves the wake lowered.
  static_cast<void>(write(fds_[1], &byte, 1));
}

void RaisableWake::Lower() {
  char bytes[64];
  // Reads until read returns 0 or -1, the latter on an empty non-blocking pipe.
  while (read(fds_[0], bytes, sizeof bytes) > 0) {
  }
}

}  // namespace tavel::testing
