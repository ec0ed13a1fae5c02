/*
 * Gives Windows its KeepGivenTitle, which writes the widget's title straight to the native window.
 */
#include <windows.h>

#include <QWidget>
#include <string>

#include "ui/widgets/window_title.h"

namespace tavel::ui {

void KeepGivenTitle(QWidget& window) {
  const std::wstring title = window.windowTitle().toStdWString();
  // winId() creates the native window if there is none yet, so this also works before the box is
  // shown.
  SetWindowTextW(reinterpret_cast<HWND>(window.winId()), title.c_str());
}

}  // namespace tavel::ui
