/*
 * FIFO helpers on POSIX: mkfifo makes the FIFO, and the watch's thread keeps trying to open it for
 * writing without blocking, to notice a reader.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "tests/support/fifo.h"

namespace tavel::testing {

bool FifosAvailable() { return true; }

bool MakeFifo(const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }

void FifoWatch::Run() {
  while (!stop_) {
    // With O_NONBLOCK, open for writing fails while no reader holds the FIFO, so a descriptor here
    // means a reader was present.
    const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      seen_ = true;
      ::close(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace tavel::testing
