#include <QSocketNotifier>

#include "ui/widgets/line_wake.h"

namespace tavel::ui {
namespace {

// Qt allows a socket notifier to be deleted from its own signal.
class DescriptorWake final : public LineWake {
 public:
  DescriptorWake(int descriptor, std::function<void()> onWake)
      : notifier_(descriptor, QSocketNotifier::Read) {
    notifier_.setEnabled(false);
    QObject::connect(&notifier_, &QSocketNotifier::activated, std::move(onWake));
  }
  void SetEnabled(bool enabled) override { notifier_.setEnabled(enabled); }

 private:
  QSocketNotifier notifier_;
};

}  // namespace

std::unique_ptr<LineWake> WatchLine(const WakeSource& source, std::function<void()> onWake) {
  if (!source.descriptor) return nullptr;
  return std::make_unique<DescriptorWake>(*source.descriptor, std::move(onWake));
}

}  // namespace tavel::ui
