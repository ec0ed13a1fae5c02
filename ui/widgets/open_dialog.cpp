/*
 * Runs the open-file dialog, or asks the test responder instead when one is set, passing it the
 * filter in its pipe-separated form. When the dialog is cancelled, FileName keeps its earlier
 * value.
 */
#include "ui/widgets/open_dialog.h"

#include <QFileDialog>
#include <QStringList>

namespace tavel::ui {
namespace {

OpenDialogResponder& DialogResponder() {
  static OpenDialogResponder responder;
  return responder;
}

// "Name|*.ext|Name|*.*" to Qt's "Name (*.ext);;Name (*.*)".
QString QtFilterOf(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split('|');
  QStringList choices;
  // Parts are taken two at a time, and an odd part left at the end is dropped. For example,
  // "All|*.*" gives "All (*.*)".
  for (int i = 0; i + 1 < parts.size(); i += 2) choices << parts[i] + " (" + parts[i + 1] + ")";
  return choices.join(";;");
}

}  // namespace

void SetOpenDialogResponder(OpenDialogResponder responder) { DialogResponder() = std::move(responder); }

bool OpenFileDialog::Execute() {
  std::optional<std::string> chosen;
  if (DialogResponder()) {
    chosen = DialogResponder()(filter_);
  } else {
    const QString path = QFileDialog::getOpenFileName(nullptr, QString(), QString(), QtFilterOf(filter_));
    // An empty path means the dialog was cancelled.
    if (!path.isEmpty()) chosen = path.toStdString();
  }
  // A responder that returns nullopt counts as a cancel, but an empty string from it is accepted.
  if (!chosen) return false;
  fileName_ = *chosen;
  return true;
}

}  // namespace tavel::ui
