#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tavel {

constexpr std::uint32_t kSpdrpMfg = 11;
constexpr std::uint32_t kSpdrpFriendlyName = 12;

constexpr std::size_t kPropertyBufferSize = 260;
using PropertyBuffer = std::array<char, kPropertyBufferSize>;

// A port name counts only when it begins with the capital letters COM; any
// other is emptied.
inline bool KeepComPortName(std::string& name) {
  if (name.starts_with("COM")) return true;
  name.clear();
  return false;
}

// A present serial port as a platform backend finds it.
struct FoundPort {
  std::string portName;
  std::string friendlyName;
  std::string manufacturer;
};

// One device-information set of the system, walked one device at a time.
class CDevInfo {
 public:
  CDevInfo() = default;
  CDevInfo(const CDevInfo&) = delete;
  CDevInfo& operator=(const CDevInfo&) = delete;

  // Takes the system's present serial ports, whole (one file per platform).
  bool Open();
  bool EnumNext();
  // False, with `name` emptied, unless the current device's port name begins
  // with "COM".
  bool GetPortName(std::string& name);
  // The property as text with its terminator; false when the device lacks it
  // or it does not fit.
  bool GetProperty(std::uint32_t property, PropertyBuffer& buffer);

  bool Valid = false;
  std::int16_t Index = -1;

 private:
  std::vector<FoundPort> ports_;
};

}  // namespace tavel
