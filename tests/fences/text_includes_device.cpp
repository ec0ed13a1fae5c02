// tavel_text links nothing: built against it this must not find the serial
// device's header, and built against tavel_serial_device it must.
#include "serial/device/serial_port.h"
