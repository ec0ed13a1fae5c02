#pragma once

class QWidget;

namespace tavel::ui {

// Gives the window's native title exactly as set, an empty one included: Qt's
// Windows platform shows the program's name in place of an empty title.
void KeepGivenTitle(QWidget& window);

}  // namespace tavel::ui
