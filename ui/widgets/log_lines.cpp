#include "ui/widgets/log_lines.h"

#include <QPlainTextEdit>
#include <QTextCursor>

namespace tavel::ui {

void AddLine(QPlainTextEdit& log, const QString& line) {
  QTextCursor end(log.document());
  end.movePosition(QTextCursor::End);
  end.insertText(line + '\n');
  log.setTextCursor(end);
  log.ensureCursorVisible();
}

}  // namespace tavel::ui
