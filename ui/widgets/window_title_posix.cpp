#include "ui/widgets/window_title.h"

namespace tavel::ui {

// Only the Windows platform replaces an empty title here.
void KeepGivenTitle(QWidget&) {}

}  // namespace tavel::ui
