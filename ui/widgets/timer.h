#pragma once

#include <QObject>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace tavel::ui {

// A message-driven timer. Setting Interval or Enabled to the value it holds
// changes nothing; a new interval on a running timer starts a new period.
// Its handler may open a modal box, and ticks go on inside that box's loop,
// which a plain QTimer does not do.
//
// Given a descriptor to wake on, the timer ticks when that turns readable
// instead of on the clock, and not at all while it stays quiet. Ticks inside
// a box that a tick opened still come on the clock. A tick that finds nothing
// to do calls Rest(): the next tick then waits for the clock too, so a
// descriptor that stays readable with nothing to read (a hung-up line) is
// polled at the interval instead of spun on.
class TTimer : public QObject {
 public:
  explicit TTimer(int interval);
  ~TTimer() override;
  void SetInterval(int interval);
  int Interval() const { return interval_; }
  void SetEnabled(bool enabled);
  bool Enabled() const { return enabled_; }
  void SetWakeDescriptor(std::optional<int> descriptor);
  void Rest();
  std::function<void()> OnTimer;

 private:
  QTimer& TimerAtDepth(std::size_t depth);
  void StopFrom(std::size_t depth);
  void Fire(std::size_t depth);
  bool WaitsForWake() const { return wake_ && !rested_; }
  void ArmBetweenTicks();

  int interval_;
  bool enabled_ = false;
  std::size_t depth_ = 0;  // handlers of this timer now running
  bool rested_ = false;    // the outermost tick found nothing to do
  std::vector<std::unique_ptr<QTimer>> timers_;
  std::unique_ptr<QSocketNotifier> wake_;
};

}  // namespace tavel::ui
