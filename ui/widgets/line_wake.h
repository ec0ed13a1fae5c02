#pragma once

#include <functional>
#include <memory>
#include <optional>

namespace tavel::ui {

// What tells the event loop that the line has input: a descriptor that turns
// readable where the platform has those (POSIX), an event that is set where
// it has those (Windows, a HANDLE). Each platform watches its own kind only.
struct WakeSource {
  std::optional<int> descriptor;
  void* event = nullptr;
};

// Watches a wake source for the event loop; off until enabled.
class LineWake {
 public:
  virtual ~LineWake() = default;
  virtual void SetEnabled(bool enabled) = 0;
  // Whether the source shows input now, asked without the event loop.
  virtual bool Showing() const = 0;
};

// Runs `onWake` while enabled and the source shows input; none when the
// source holds nothing this platform watches. Defined once per platform.
std::unique_ptr<LineWake> WatchLine(const WakeSource& source, std::function<void()> onWake);

}  // namespace tavel::ui
