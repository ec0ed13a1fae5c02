#pragma once

#include <string>
#include <vector>

class QComboBox;
class QPlainTextEdit;
class QTabWidget;
class QWidget;

namespace tavel::testing {

// What the operator sees of the window and does with it, in the terms the
// tests assert on.
std::vector<std::string> LogLines(const QPlainTextEdit& log);
bool Shown(const QWidget* widget);                // not hidden, whether or not the window is on screen
void ChooseAsOperator(QComboBox& box, int line);  // a click on a line of the drop-down list
int ShownTabCount(const QTabWidget& pages);
std::string TabCaption(const QTabWidget& pages, QWidget* page);

}  // namespace tavel::testing
