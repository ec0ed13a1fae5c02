// The codec does not link the trace: built against tavel_codec this must not
// find the trace's header, and built against tavel_trace it must.
#include "protocol/trace/line_trace.h"
