/*
 * Appends text lines to a plain-text log and reads them back as one string per text block.
 */
#include "ui/widgets/log_lines.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>

namespace tavel::ui {

void AddLine(QPlainTextEdit& log, const QString& line) {
  QTextCursor end(log.document());
  end.movePosition(QTextCursor::End);
  // Inserts through a fresh cursor at the document's end. The view's cursor is then moved there so
  // the log scrolls to the new line.
  end.insertText(line + '\n');
  log.setTextCursor(end);
  log.ensureCursorVisible();
}

std::vector<std::string> Lines(const QPlainTextEdit& log) {
  std::vector<std::string> lines;
  for (QTextBlock block = log.document()->begin(); block.isValid(); block = block.next()) {
    lines.push_back(block.text().toStdString());
  }
  // A document always has at least one block, so there is always one to drop. A log with nothing
  // added gives an empty result.
  lines.pop_back();  // the empty line after the last one added
  return lines;
}

}  // namespace tavel::ui
