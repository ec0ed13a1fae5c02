/*
 * Windows opens the port name as given, unchanged.
 */
#include "serial/device/port_names.h"

namespace tavel {

std::string DevicePathForPortName(const std::string& name) { return name; }

}  // namespace tavel
