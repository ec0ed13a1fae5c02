#pragma once

#include <string>
#include <vector>

class QPlainTextEdit;
class QString;

namespace tavel::ui {

// Adds a line at the end of a log as the Windows memo does: the text and its
// line break, so an empty line counts as a line. The log always ends in an
// empty last line, as the memo does.
void AddLine(QPlainTextEdit& log, const QString& line);
// The lines added since the log was last cleared.
std::vector<std::string> Lines(const QPlainTextEdit& log);

}  // namespace tavel::ui
