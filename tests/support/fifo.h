#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace tavel::testing {

// False where the platform has no FIFOs (Windows).
bool FifosAvailable();
bool MakeFifo(const std::string& path);

// Plays a writer at a FIFO and notes whether anyone ever held it open for
// reading: only then does an open for writing without blocking succeed, and
// it also releases a reader that waits in its open.
class FifoWatch {
 public:
  explicit FifoWatch(std::string path);
  ~FifoWatch();
  FifoWatch(const FifoWatch&) = delete;
  FifoWatch& operator=(const FifoWatch&) = delete;
  bool ReaderSeen() const { return seen_; }

 private:
  void Run();

  std::string path_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> seen_{false};
  std::thread thread_;
};

}  // namespace tavel::testing
