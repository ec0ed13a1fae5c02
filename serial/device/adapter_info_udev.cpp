/*
 * Looks up the adapter behind a Linux serial device. The path is resolved through its links, the
 * tty of that name is found in udev, and its properties become AdapterInfo fields through the
 * shared parsing helpers. Any failure on the way gives an all-empty record.
 */
#include <filesystem>
#include <system_error>

#include "serial/device/adapter_fields.h"
#include "serial/device/adapter_info.h"
#include "serial/device/udev_device.h"

namespace tavel {

AdapterInfo DescribeAdapter(const std::string& devicePath) {
  std::error_code error;
  // canonical follows every link, so a ports-directory entry or by-id link reaches the real node;
  // a dangling link or missing file sets error.
  const std::filesystem::path resolved = std::filesystem::canonical(devicePath, error);
  if (error) return {};
  const Udev context(udev_new(), &udev_unref);
  if (!context) return {};
  // Only the file name is looked up, so the devnode check below is what ties it back to the path.
  const UdevDevice found(
      udev_device_new_from_subsystem_sysname(context.get(), "tty", resolved.filename().c_str()),
      &udev_device_unref);
  // A file elsewhere that merely bears a terminal's name is not that terminal.
  if (!found || UdevText(udev_device_get_devnode(found.get())) != resolved.native()) return {};
  udev_device* device = found.get();
  return {
      .description = DescriptionOf(device, "ID_MODEL_FROM_DATABASE", "ID_MODEL"),
      .manufacturer = DescriptionOf(device, "ID_VENDOR_FROM_DATABASE", "ID_VENDOR"),
      .vendorId = UsbId(UdevProperty(device, "ID_VENDOR_ID")),
      .productId = UsbId(UdevProperty(device, "ID_MODEL_ID")),
      .serialNumber = std::string(UdevProperty(device, "ID_SERIAL_SHORT")),
      .stableLink = ByIdLink(UdevProperty(device, "DEVLINKS")),
      .hardwareId = {},
  };
}

}  // namespace tavel
