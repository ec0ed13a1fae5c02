#pragma once

// Linux only: owners of udev's objects and its properties as text.
#include <libudev.h>

#include <memory>
#include <string>
#include <string_view>

#include "serial/device/adapter_fields.h"

namespace tavel {

using Udev = std::unique_ptr<udev, decltype(&udev_unref)>;
using UdevEnumeration = std::unique_ptr<udev_enumerate, decltype(&udev_enumerate_unref)>;
using UdevDevice = std::unique_ptr<udev_device, decltype(&udev_device_unref)>;

// udev gives null for what it does not have.
inline std::string_view UdevText(const char* value) {
  return value ? std::string_view(value) : std::string_view();
}

inline std::string_view UdevProperty(udev_device* device, const char* name) {
  return UdevText(udev_device_get_property_value(device, name));
}

// A product or vendor name: the hardware database's, otherwise the device's own.
inline std::string DescriptionOf(udev_device* device, const char* fromDatabase, const char* fromDevice) {
  return ChooseName(UdevProperty(device, fromDatabase), UdevProperty(device, fromDevice));
}

}  // namespace tavel
