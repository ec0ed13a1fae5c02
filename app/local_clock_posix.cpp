#include <chrono>

#include "app/local_clock.h"

namespace tavel {

// The clock the echo wait times its wake-ups by. std::time() may read a
// coarser one: glibc's still shows the previous second for up to a scheduler
// tick after the boundary, just where the wait wakes.
std::tm LocalClockNow() {
  using namespace std::chrono;
  const std::time_t now = floor<seconds>(system_clock::now()).time_since_epoch().count();
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

}  // namespace tavel
