/*
 * Holds the port table and the way it is filled. EnumerateWith opens a device source and keeps
 * only devices whose name GetPortName accepts. It reads each one's friendly name and manufacturer
 * through a fixed buffer, and hands all records to StoreLowestNumbers, which sorts them and cuts
 * them down into Ports.
 */
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "serial/device/dev_info.h"

namespace tavel {

struct _SSerInfo {
  std::string PortName;
  std::string FriendlyName;
  std::string Manufacturer;
  // The number read from PortName, by which the table is sorted.
  std::int32_t PortNumber = 0;
};

// The line of the port list that shows one port.
std::string ListEntry(const _SSerInfo& port);

class CEnumSerial {
 public:
  static constexpr std::size_t kCapacity = 20;

  // Only the first PortCount entries belong to the last enumeration.
  std::array<_SSerInfo, kCapacity> Ports;
  std::int32_t PortCount = 0;

  void Enumerate();
  // Any device source with the operations of CDevInfo.
  template <class DevInfo>
  void EnumerateWith(DevInfo& info);
  void SortByPortNumber();

 private:
  template <class DevInfo>
  static std::string PropertyText(DevInfo& info, std::uint32_t property);
  static _SSerInfo MakeRecord(std::string portName, std::string friendlyName, std::string manufacturer);
  void StoreLowestNumbers(std::vector<_SSerInfo> found);
};

template <class DevInfo>
void CEnumSerial::EnumerateWith(DevInfo& info) {
  // A source that fails to open leaves the table as it was.
  if (!info.Open()) return;
  std::vector<_SSerInfo> found;
  while (info.EnumNext()) {
    std::string portName;
    if (!info.GetPortName(portName)) continue;
    std::string friendlyName = PropertyText(info, kSpdrpFriendlyName);
    std::string manufacturer = PropertyText(info, kSpdrpMfg);
    found.push_back(MakeRecord(std::move(portName), std::move(friendlyName), std::move(manufacturer)));
  }
  StoreLowestNumbers(std::move(found));
}

template <class DevInfo>
std::string CEnumSerial::PropertyText(DevInfo& info, std::uint32_t property) {
  PropertyBuffer buffer{};
  if (!info.GetProperty(property, buffer)) return {};
  // The text ends at the first zero, or at the buffer's end when there is none.
  return std::string(buffer.data(), std::find(buffer.begin(), buffer.end(), '\0'));
}

}  // namespace tavel
