#include <algorithm>
#include <string>
#include <vector>

#include "serial/device/dev_info.h"
#include "serial/device/setup_di_win32.h"
#include "serial/device/win32_text.h"

namespace tavel {
namespace {

// Every serial driver enters its ports here; virtual and some USB ports are
// entered only here and not in the Ports class.
constexpr wchar_t kSerialCommKey[] = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";

// The property as UTF-8; empty when the device lacks it or it is longer than
// the text the list keeps.
std::string PropertyOf(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
  const std::wstring text = PropertyText(set, device, property);
  return text.size() + 1 < kPropertyBufferSize ? Utf8FromWide(text) : std::string();
}

bool AddSetupPorts(std::vector<FoundPort>& ports) {
  const DeviceInfoSet set = PresentPorts();
  if (!set.IsOpen()) return false;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  for (DWORD index = 0; SetupDiEnumDeviceInfo(set.Get(), index, &device); ++index) {
    ports.push_back({PortNameOf(set.Get(), device), PropertyOf(set.Get(), device, SPDRP_FRIENDLYNAME),
                     PropertyOf(set.Get(), device, SPDRP_MFG)});
  }
  return true;
}

bool Listed(const std::vector<FoundPort>& ports, const std::string& name) {
  return std::any_of(ports.begin(), ports.end(),
                     [&](const FoundPort& port) { return port.portName == name; });
}

void AddSerialCommPorts(std::vector<FoundPort>& ports) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSerialCommKey, 0, KEY_READ, &opened) != ERROR_SUCCESS) return;
  const RegistryKey key(opened);
  wchar_t valueName[16384];
  for (DWORD index = 0;; ++index) {
    DWORD length = sizeof valueName / sizeof valueName[0];
    if (RegEnumValueW(key.Get(), index, valueName, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      return;
    }
    std::string name = RegistryText(key.Get(), valueName);
    if (!name.empty() && !Listed(ports, name)) ports.push_back({std::move(name), {}, {}});
  }
}

}  // namespace

// The set is taken whole when it is opened: the Ports class first, then the
// names the serial drivers entered that the class did not give.
bool CDevInfo::Open() {
  std::vector<FoundPort> ports;
  if (!AddSetupPorts(ports)) return false;
  AddSerialCommPorts(ports);
  ports_ = std::move(ports);
  return true;
}

}  // namespace tavel
