/*
 * Reads the Ports device class through SetupDi: it lists the present ports, reads a device's
 * PortName from its device registry key, and reads a device registry property as text.
 */
#include "serial/device/setup_di_win32.h"

#include <vector>

#include "serial/device/win32_text.h"

namespace tavel {
namespace {

// The Ports device set-up class.
constexpr GUID kPortsClass = {0x4D36E978, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

}  // namespace

DeviceInfoSet PresentPorts() {
  return DeviceInfoSet(SetupDiGetClassDevsW(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_PROFILE));
}

std::string PortNameOf(HDEVINFO set, SP_DEVINFO_DATA& device) {
  const RegistryKey key(SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ));
  return key.IsOpen() ? RegistryText(key.Get(), L"PortName") : std::string();
}

std::wstring PropertyText(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
  DWORD size = 0;
  // This call passes no buffer, only to learn the property's size in bytes; a size of zero means
  // the property is absent.
  SetupDiGetDeviceRegistryPropertyW(set, &device, property, nullptr, nullptr, 0, &size);
  if (size == 0) return {};
  // The extra elements end a value stored without its terminator.
  std::vector<wchar_t> value(size / sizeof(wchar_t) + 2, L'\0');
  // Only `size` bytes are offered, so the two extra zeroed elements always stay as terminators.
  if (!SetupDiGetDeviceRegistryPropertyW(set, &device, property, nullptr,
                                         reinterpret_cast<BYTE*>(value.data()), size, nullptr)) {
    return {};
  }
  return value.data();
}

}  // namespace tavel
