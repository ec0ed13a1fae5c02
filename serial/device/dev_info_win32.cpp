// setupapi.h needs the types of windows.h.
#include <windows.h>

#include <setupapi.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "serial/device/dev_info.h"
#include "serial/device/win32_text.h"

namespace tavel {
namespace {

// The Ports device set-up class.
constexpr GUID kPortsClass = {0x4D36E978, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

// Every serial driver enters its ports here; virtual and some USB ports are
// entered only here and not in the Ports class.
constexpr wchar_t kSerialCommKey[] = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";

class RegistryKey {
 public:
  explicit RegistryKey(HKEY key) : key_(key) {}
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  ~RegistryKey() {
    if (IsOpen()) RegCloseKey(key_);
  }

  HKEY Get() const { return key_; }
  bool IsOpen() const { return key_ != nullptr && key_ != reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE); }

 private:
  HKEY key_;
};

class DeviceInfoSet {
 public:
  explicit DeviceInfoSet(HDEVINFO set) : set_(set) {}
  DeviceInfoSet(const DeviceInfoSet&) = delete;
  DeviceInfoSet& operator=(const DeviceInfoSet&) = delete;
  ~DeviceInfoSet() {
    if (IsOpen()) SetupDiDestroyDeviceInfoList(set_);
  }

  HDEVINFO Get() const { return set_; }
  bool IsOpen() const { return set_ != INVALID_HANDLE_VALUE; }

 private:
  HDEVINFO set_;
};

std::string PortNameOf(HDEVINFO set, SP_DEVINFO_DATA& device) {
  const RegistryKey key(SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ));
  return key.IsOpen() ? RegistryText(key.Get(), L"PortName") : std::string();
}

// The property as UTF-8; empty when the device lacks it or it is longer than
// the text the list keeps.
std::string PropertyOf(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
  wchar_t text[kPropertyBufferSize] = {};
  if (!SetupDiGetDeviceRegistryPropertyW(set, &device, property, nullptr, reinterpret_cast<BYTE*>(text),
                                         sizeof text - sizeof(wchar_t), nullptr)) {
    return {};
  }
  return Utf8FromWide(text);
}

bool AddSetupPorts(std::vector<FoundPort>& ports) {
  const DeviceInfoSet set(
      SetupDiGetClassDevsW(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_PROFILE));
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
