/*
 * Runs handlers so that any exception ends in an error box. ShowException adds a closing full stop
 * to a non-empty message, so "Bad value" shows as "Bad value.".
 */
#include "ui/widgets/handler.h"

#include <exception>

#include "ui/widgets/conversion.h"
#include "ui/widgets/message_box.h"

namespace tavel::ui {

void ShowException(const std::string& message) {
  std::string text = message;
  if (!text.empty() && text.back() != '.') text += '.';
  ApplicationMessageBox(BoxReason::HandlerFailed, text, "Tavel Tool", MB_ICONERROR | MB_OK);
}

void RunHandler(const std::function<void()>& handler) {
  if (!handler) return;
  try {
    handler();
  } catch (const Exception& e) {
    ShowException(e.Message());
  } catch (const std::exception& e) {
    ShowException(e.what());
  } catch (...) {
    // An unknown exception shows an empty message, with no full stop added.
    ShowException("");
  }
}

}  // namespace tavel::ui
