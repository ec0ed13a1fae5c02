#include "tests/support/window_actions.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextBlock>

namespace tavel::testing {

// The log ends in the empty line after the last line added, as the memo does.
std::vector<std::string> LogLines(const QPlainTextEdit& log) {
  std::vector<std::string> lines;
  for (QTextBlock block = log.document()->begin(); block.isValid(); block = block.next()) {
    lines.push_back(block.text().toStdString());
  }
  lines.pop_back();
  return lines;
}

bool Shown(const QWidget* widget) { return !widget->isHidden(); }

void ChooseAsOperator(QComboBox& box, int line) {
  box.setCurrentIndex(line);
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
