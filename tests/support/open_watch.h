#pragma once

#include <string>

namespace tavel::testing {

// Counts the opens of one file (a device, a link's target) from the moment
// it is made: a test shows that nothing opened a port. POSIX only (inotify).
class OpenWatch {
 public:
  explicit OpenWatch(const std::string& path);
  ~OpenWatch();
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;

  bool Watching() const { return watch_ >= 0; }
  // The opens seen so far.
  int Opens();

 private:
  int fd_ = -1;
  int watch_ = -1;
  int opens_ = 0;
};

}  // namespace tavel::testing
