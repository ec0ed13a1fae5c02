/*
 * Counts IN_OPEN events from inotify on a non-blocking descriptor. Each call drains whatever has
 * queued and adds it to a running total.
 */
#include "tests/support/open_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace tavel::testing {

OpenWatch::OpenWatch(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  if (fd_ >= 0) watch_ = inotify_add_watch(fd_, path.c_str(), IN_OPEN);
}

OpenWatch::~OpenWatch() {
  if (fd_ >= 0) close(fd_);
}

int OpenWatch::Opens() {
  alignas(inotify_event) std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t got = read(fd_, buffer.data(), buffer.size());
    if (got <= 0) return opens_;
    for (ssize_t at = 0; at < got;) {
      inotify_event event{};
      std::memcpy(&event, buffer.data() + at, sizeof event);
      if ((event.mask & IN_OPEN) != 0) ++opens_;
      // Each event is followed by its name of `len` bytes, so the next event starts after both.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
    }
  }
}

}  // namespace tavel::testing
