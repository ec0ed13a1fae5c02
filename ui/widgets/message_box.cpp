/*
 * Sends every message box through Show, which traces it when tool tracing is on. A responder, if
 * set, then answers; otherwise a modal QMessageBox is shown. The responder is a function-local
 * static set by SetBoxResponder, and an empty one means real boxes. The low nibble of the flags
 * picks the buttons and the next nibble picks the icon.
 */
#include "ui/widgets/message_box.h"

#include <QMessageBox>
#include <QString>

#include "protocol/trace/line_trace.h"
#include "ui/widgets/window_title.h"

namespace tavel::ui {
namespace {

BoxResponder& Responder() {
  static BoxResponder responder;
  return responder;
}

QMessageBox::Icon IconOf(unsigned flags) {
  // For example, MB_ICONERROR | MB_OK masks to 0x10 and gives Critical, while MB_YESNO alone masks
  // to 0 and gives NoIcon.
  switch (flags & 0xF0) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

int ShowModal(const BoxRequest& request) {
  // Any button setting other than MB_YESNO gives a single OK button.
  const bool yesNo = (request.flags & 0x0F) == MB_YESNO;
  QMessageBox box(IconOf(request.flags), QString::fromStdString(request.caption),
                  QString::fromStdString(request.text),
                  yesNo ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  // Called just before exec, with the title already set by the constructor.
  KeepGivenTitle(box);
  const int pressed = box.exec();
  // A box without yes/no always reports IDOK, however it was closed.
  if (!yesNo) return IDOK;
  return pressed == QMessageBox::Yes ? IDYES : IDNO;
}

int Show(BoxOwner owner, BoxReason reason, const std::string& text, const std::string& caption,
         unsigned flags) {
  const BoxRequest request{owner, text, caption, flags, reason};
  if (ToolTraceOn()) TraceEvent("BOX", "\"" + caption + "\" " + text);
  // A set responder replaces the window entirely, and its return value is the result.
  if (Responder()) return Responder()(request);
  return ShowModal(request);
}

}  // namespace

void SetBoxResponder(BoxResponder responder) { Responder() = std::move(responder); }

int ApplicationMessageBox(BoxReason reason, const std::string& text, const std::string& caption,
                          unsigned flags) {
  return Show(BoxOwner::Application, reason, text, caption, flags);
}

int SystemMessageBox(BoxReason reason, const std::string& text, const std::string& caption, unsigned flags) {
  return Show(BoxOwner::System, reason, text, caption, flags);
}

}  // namespace tavel::ui
