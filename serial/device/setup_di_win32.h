#pragma once

// Windows only: the Ports class through SetupDi, shared by the port list and
// the adapter description.
#include <windows.h>

#include <setupapi.h>

#include <string>

namespace tavel {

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

// The present devices of the Ports class.
DeviceInfoSet PresentPorts();

// The device's PortName ("COM12") in UTF-8; empty when it has none.
std::string PortNameOf(HDEVINFO set, SP_DEVINFO_DATA& device);

// The device's registry property up to its first terminator (of a multi-string,
// the first string); empty when the device lacks it.
std::wstring PropertyText(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property);

}  // namespace tavel
