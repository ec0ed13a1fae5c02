/*
 * Walks the ports that Open captured. EnumNext moves Index on from -1 and sets Valid, and the
 * getters read the current entry only while Valid holds.
 */
#include "serial/device/dev_info.h"

#include <algorithm>

namespace tavel {

bool CDevInfo::EnumNext() {
  Index = static_cast<std::int16_t>(Index + 1);
  Valid = Index >= 0 && static_cast<std::size_t>(Index) < ports_.size();
  return Valid;
}

bool CDevInfo::GetPortName(std::string& name) {
  name = Valid ? ports_[Index].portName : std::string();
  return KeepComPortName(name);
}

bool CDevInfo::GetProperty(std::uint32_t property, PropertyBuffer& buffer) {
  if (!Valid) return false;
  const FoundPort& port = ports_[Index];
  const std::string* text = property == kSpdrpFriendlyName ? &port.friendlyName
                            : property == kSpdrpMfg        ? &port.manufacturer
                                                           : nullptr;
  // The text must fit with its terminator: 259 characters fit the 260-byte buffer, 260 do not.
  if (!text || text->empty() || text->size() >= buffer.size()) return false;
  std::copy(text->begin(), text->end(), buffer.begin());
  buffer[text->size()] = '\0';
  return true;
}

}  // namespace tavel
