/*
 * Answers screen-size queries from the size a test set when both sides are positive, and otherwise
 * from the primary screen.
 */
#include "ui/widgets/screen.h"

#include <QGuiApplication>
#include <QScreen>

namespace tavel::ui {
namespace {

struct ScreenOverride {
  int width = 0;
  int height = 0;
};

ScreenOverride& Overridden() {
  static ScreenOverride screen;
  return screen;
}

}  // namespace

int GetSystemMetrics(int index) {
  const ScreenOverride& screen = Overridden();
  // Any index other than SM_CXSCREEN returns the height.
  if (screen.width > 0 && screen.height > 0) return index == SM_CXSCREEN ? screen.width : screen.height;
  const QScreen* primary = QGuiApplication::primaryScreen();
  // With no primary screen, both sizes are 0.
  if (primary == nullptr) return 0;
  const QSize size = primary->geometry().size();
  return index == SM_CXSCREEN ? size.width() : size.height();
}

void OverrideScreenSize(int width, int height) { Overridden() = {width, height}; }

}  // namespace tavel::ui
