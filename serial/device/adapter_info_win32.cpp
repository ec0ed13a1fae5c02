/*
 * Looks up the adapter on Windows. It walks the present devices of the Ports class and picks the
 * one whose PortName matches the opened path. Description and manufacturer come from that device's
 * properties, the vendor and product IDs from its hardware ID, and the serial number from its
 * instance ID. An empty record comes back when the set does not open or no device matches.
 */
#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>
#include <vector>

#include "serial/device/adapter_fields.h"
#include "serial/device/adapter_info.h"
#include "serial/device/setup_di_win32.h"
#include "serial/device/win32_text.h"

namespace tavel {
namespace {

// "\\.\COM12" names the port COM12; Windows reads port names regardless of case.
bool NamesPort(std::string_view devicePath, std::string_view portName) {
  // "\\.\COM12" compares as "COM12"; a bare "COM12" matches too. The empty check keeps a device
  // without a port name from ever matching.
  if (devicePath.starts_with("\\\\.\\")) devicePath.remove_prefix(4);
  return !portName.empty() &&
         std::equal(devicePath.begin(), devicePath.end(), portName.begin(), portName.end(),
                    [](unsigned char a, unsigned char b) { return std::toupper(a) == std::toupper(b); });
}

std::string InstanceIdOf(HDEVINFO set, SP_DEVINFO_DATA& device) {
  DWORD length = 0;
  // The call without a buffer only reports the needed length in characters; the buffer gets one
  // spare zero so the text stays terminated.
  SetupDiGetDeviceInstanceIdW(set, &device, nullptr, 0, &length);
  if (length == 0) return {};
  std::vector<wchar_t> id(length + 1, L'\0');
  if (!SetupDiGetDeviceInstanceIdW(set, &device, id.data(), length, nullptr)) return {};
  return Utf8FromWide(id.data());
}

AdapterInfo Describe(HDEVINFO set, SP_DEVINFO_DATA& device) {
  std::string hardwareId = Utf8FromWide(PropertyText(set, device, SPDRP_HARDWAREID));
  AdapterInfo info{
      .description = Utf8FromWide(PropertyText(set, device, SPDRP_FRIENDLYNAME)),
      .manufacturer = Utf8FromWide(PropertyText(set, device, SPDRP_MFG)),
      .vendorId = HardwareIdField(hardwareId, "VID_"),
      .productId = HardwareIdField(hardwareId, "PID_"),
      .serialNumber = {},
      .stableLink = {},
      .hardwareId = std::move(hardwareId),
  };
  // Only a device with a USB vendor ID has its instance ID read.
  if (!info.vendorId.empty()) info.serialNumber = SerialFromInstanceId(InstanceIdOf(set, device));
  return info;
}

}  // namespace

AdapterInfo DescribeAdapter(const std::string& devicePath) {
  const DeviceInfoSet set = PresentPorts();
  if (!set.IsOpen()) return {};
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  for (DWORD index = 0; SetupDiEnumDeviceInfo(set.Get(), index, &device); ++index) {
    if (NamesPort(devicePath, PortNameOf(set.Get(), device))) return Describe(set.Get(), device);
  }
  return {};
}

}  // namespace tavel
