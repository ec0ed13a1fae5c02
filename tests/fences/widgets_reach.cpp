// Built against tavel_widgets: its own headers and those of every library it
// reaches through its links, down to tavel_text, and Qt's.
#include <QWidget>

#include "protocol/codec/frames.h"
#include "protocol/trace/line_trace.h"
#include "text/text.h"
#include "ui/widgets/log_lines.h"
