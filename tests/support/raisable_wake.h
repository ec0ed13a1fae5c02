#pragma once

#include <optional>

namespace tavel::testing {

// What a port offers an event loop to learn of input, played by the test: a
// pipe's read end (POSIX) or an event (Windows), raised and lowered at will.
class RaisableWake {
 public:
  RaisableWake();
  ~RaisableWake();
  RaisableWake(const RaisableWake&) = delete;
  RaisableWake& operator=(const RaisableWake&) = delete;

  std::optional<int> Descriptor() const;  // POSIX
  void* Event() const;                    // Windows
  void Raise();
  void Lower();

 private:
  int fds_[2] = {-1, -1};
  void* event_ = nullptr;
};

}  // namespace tavel::testing
