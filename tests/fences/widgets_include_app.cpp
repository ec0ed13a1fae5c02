// The widget layer knows nothing of TForm1: built against tavel_widgets this
// must not find the window's header, and built against tavel_app it must.
#include "app/form1.h"
