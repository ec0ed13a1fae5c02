/*
 * Gives tests the operator's side of the main window: the log read as the window itself reads it,
 * whether a widget is hidden, a drop-down choice made the way a click makes it, and how many tabs
 * show and what they are captioned.
 */
#include "tests/support/window_actions.h"

#include <QComboBox>
#include <QTabWidget>

#include "ui/widgets/log_lines.h"

namespace tavel::testing {

// The window's own reading of its log, which tavel-cli reports from too.
std::vector<std::string> LogLines(const QPlainTextEdit& log) { return ui::Lines(log); }

bool Shown(const QWidget* widget) { return !widget->isHidden(); }

void ChooseAsOperator(QComboBox& box, int line) {
  box.setCurrentIndex(line);
  // setCurrentIndex alone emits currentIndexChanged but not activated, which Qt emits only for a
  // user's choice, so this emit makes slots bound to activated run as they would for the operator.
  emit box.activated(line);
}

int ShownTabCount(const QTabWidget& pages) {
  int shown = 0;
  for (int i = 0; i < pages.count(); ++i) shown += pages.isTabVisible(i) ? 1 : 0;
  return shown;
}

std::string TabCaption(const QTabWidget& pages, QWidget* page) {
  return pages.tabText(pages.indexOf(page)).toStdString();
}

}  // namespace tavel::testing
