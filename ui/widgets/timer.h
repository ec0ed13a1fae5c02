#pragma once

#include <QObject>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "ui/widgets/line_wake.h"

class QTimer;

namespace tavel::ui {

// A message-driven timer. Setting Interval or Enabled to the value it holds
// changes nothing; a new interval on a running timer starts a new period.
// Its handler may open a modal box, and ticks go on inside that box's loop,
// which a plain QTimer does not do.
//
// Given the line's wake (a readable descriptor, or an event on Windows), the
// timer ticks when the line has input instead of on the clock, and not at all
// while it stays quiet. Ticks inside a box that a tick opened still come on
// the clock. A tick that finds nothing to do calls Rest(): the wake is then
// not listened to for one interval, so a line that keeps showing input with
// nothing to take is polled at the interval instead of spun on, and a quiet
// line stays without ticks after a tick that found nothing.
class TTimer : public QObject {
 public:
  explicit TTimer(int interval);
  ~TTimer() override;
  void SetInterval(int interval);
  int Interval() const { return interval_; }
  void SetEnabled(bool enabled);
  bool Enabled() const { return enabled_; }
  void SetWake(const WakeSource& source);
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
  std::unique_ptr<LineWake> wake_;
};

}  // namespace tavel::ui
