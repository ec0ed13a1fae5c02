#include <windows.h>

#include <QWinEventNotifier>

#include "ui/widgets/line_wake.h"

namespace tavel::ui {
namespace {

// The notifier may go from inside its own signal (a tick that closes the
// port), so it is switched off and cut off at once and deleted later.
class EventWake final : public LineWake {
 public:
  EventWake(void* event, std::function<void()> onWake) : notifier_(new QWinEventNotifier) {
    notifier_->setHandle(event);
    QObject::connect(notifier_, &QWinEventNotifier::activated, std::move(onWake));
  }
  EventWake(const EventWake&) = delete;
  EventWake& operator=(const EventWake&) = delete;
  ~EventWake() override {
    notifier_->setEnabled(false);
    QObject::disconnect(notifier_, nullptr, nullptr, nullptr);
    notifier_->deleteLater();
  }
  void SetEnabled(bool enabled) override { notifier_->setEnabled(enabled); }
  bool Showing() const override { return WaitForSingleObject(notifier_->handle(), 0) == WAIT_OBJECT_0; }

 private:
  QWinEventNotifier* notifier_;
};

}  // namespace

std::unique_ptr<LineWake> WatchLine(const WakeSource& source, std::function<void()> onWake) {
  if (source.event == nullptr) return nullptr;
  return std::make_unique<EventWake>(source.event, std::move(onWake));
}

}  // namespace tavel::ui
