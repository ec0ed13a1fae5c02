#include "ui/widgets/timer.h"

#include <QTimer>

#include "ui/widgets/handler.h"

namespace tavel::ui {

TTimer::TTimer(int interval) : interval_(interval) {}
TTimer::~TTimer() = default;

QTimer& TTimer::TimerAtDepth(std::size_t depth) {
  while (timers_.size() <= depth) {
    const std::size_t level = timers_.size();
    auto timer = std::make_unique<QTimer>();
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer.get(), &QTimer::timeout, [this, level] { Fire(level); });
    timers_.push_back(std::move(timer));
  }
  return *timers_[depth];
}

void TTimer::StopFrom(std::size_t depth) {
  for (std::size_t i = depth; i < timers_.size(); ++i) timers_[i]->stop();
}

// Between ticks the outermost level waits on the wake where there is one,
// else on the clock; resting, it waits one interval on the clock first.
void TTimer::ArmBetweenTicks() {
  QTimer& clock = TimerAtDepth(0);
  if (wake_) wake_->SetEnabled(enabled_ && WaitsForWake());
  if (!enabled_ || WaitsForWake()) {
    clock.stop();
  } else if (!clock.isActive()) {
    clock.start(interval_);
  }
}

// Qt does not re-enter a timer whose tick is still running, so a tick that
// opens a modal box lets a timer one level deeper carry on ticking inside it.
// The wake waits while the outermost tick runs, so it never starts a second.
void TTimer::Fire(std::size_t depth) {
  if (!enabled_ || depth != depth_) return;
  // The rest is over: a line that still shows input gets its tick now, as the
  // wake would bring it a moment later; a quiet one is waited for again.
  if (depth == 0 && wake_ && rested_) {
    rested_ = false;
    if (!wake_->Showing()) {
      ArmBetweenTicks();
      return;
    }
  }
  if (depth == 0) {
    rested_ = false;
    if (wake_) wake_->SetEnabled(false);
  }
  ++depth_;
  TimerAtDepth(depth_).start(interval_);
  RunHandler(OnTimer);
  StopFrom(depth_);
  --depth_;
  if (depth_ == 0) {
    ArmBetweenTicks();
  } else if (enabled_ && !TimerAtDepth(depth_).isActive()) {
    TimerAtDepth(depth_).start(interval_);
  }
}

void TTimer::Rest() {
  if (depth_ == 1) rested_ = true;
}

void TTimer::SetInterval(int interval) {
  if (interval == interval_) return;
  interval_ = interval;
  if (!enabled_ || (depth_ == 0 && WaitsForWake())) return;
  TimerAtDepth(depth_).start(interval_);
}

void TTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (!enabled_) {
    StopFrom(0);
    if (wake_) wake_->SetEnabled(false);
  } else if (depth_ == 0) {
    ArmBetweenTicks();
  } else {
    TimerAtDepth(depth_).start(interval_);
  }
}

// The old wake is switched off before it goes, so nothing watches a handle
// about to be closed; it may go from inside its own signal.
void TTimer::SetWake(const WakeSource& source) {
  if (wake_) wake_->SetEnabled(false);
  wake_ = WatchLine(source, [this] { Fire(0); });
  rested_ = false;
  if (depth_ == 0) ArmBetweenTicks();
}

}  // namespace tavel::ui
