/*
 * Gives POSIX its WatchLine, which watches a descriptor for readability with a QSocketNotifier.
 * Showing polls the descriptor and returns at once. A source without a descriptor gets no watcher.
 */
#include <poll.h>

#include <QSocketNotifier>

#include "ui/widgets/line_wake.h"

namespace tavel::ui {
namespace {

// Qt allows a socket notifier to be deleted from its own signal.
class DescriptorWake final : public LineWake {
 public:
  DescriptorWake(int descriptor, std::function<void()> onWake)
      : descriptor_(descriptor), notifier_(descriptor, QSocketNotifier::Read) {
    // A QSocketNotifier starts enabled, but a LineWake must stay off until SetEnabled(true).
    notifier_.setEnabled(false);
    QObject::connect(&notifier_, &QSocketNotifier::activated, std::move(onWake));
  }
  void SetEnabled(bool enabled) override { notifier_.setEnabled(enabled); }
  bool Showing() const override {
    pollfd watch{descriptor_, POLLIN, 0};
    // A zero timeout returns at once, and a poll error (-1) counts as no input.
    return poll(&watch, 1, 0) > 0;
  }

 private:
  int descriptor_;
  QSocketNotifier notifier_;
};

}  // namespace

std::unique_ptr<LineWake> WatchLine(const WakeSource& source, std::function<void()> onWake) {
  if (!source.descriptor) return nullptr;
  return std::make_unique<DescriptorWake>(*source.descriptor, std::move(onWake));
}

}  // namespace tavel::ui
