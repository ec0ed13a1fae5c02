/*
 * Turns descriptions of USB serial adapters into display fields. A name comes from the database,
 * or from the device with underscores made spaces. A USB id is four hex digits in lowercase. A
 * link is picked from a space-separated list. An id field is found after a key in a hardware id. A
 * serial number is taken from an instance id that starts with "USB\" or "FTDIBUS\". Each helper
 * returns an empty string when its input does not fit.
 */
#include "serial/device/adapter_fields.h"

#include <algorithm>
#include <cctype>

namespace tavel {
namespace {

// Only links under this directory qualify.
constexpr std::string_view kByIdDirectory = "/dev/serial/by-id/";
constexpr std::size_t kUsbIdDigits = 4;

// ASCII only: the enumerator and key names are.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(),
                                                    [](char a, char b) { return Lower(a) == Lower(b); });
}

std::size_t FindIgnoringCase(std::string_view text, std::string_view key) {
  // Tries every position in turn. An empty key matches at position 0.
  for (std::size_t at = 0; at + key.size() <= text.size(); ++at) {
    if (StartsWithIgnoringCase(text.substr(at), key)) return at;
  }
  return std::string_view::npos;
}

}  // namespace

std::string ChooseName(std::string_view fromDatabase, std::string_view fromDevice) {
  if (!fromDatabase.empty()) return std::string(fromDatabase);
  std::string own(fromDevice);
  // "USB_Serial" becomes "USB Serial".
  std::replace(own.begin(), own.end(), '_', ' ');
  return own;
}

std::string UsbId(std::string_view id) {
  // The id must be exactly four hex digits: "6A01" gives "6a01", and anything else gives an empty
  // string.
  if (id.size() != kUsbIdDigits || !std::all_of(id.begin(), id.end(), [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c));
      })) {
    return {};
  }
  std::string lower(id);
  std::transform(lower.begin(), lower.end(), lower.begin(), Lower);
  return lower;
}

std::string ByIdLink(std::string_view devlinks) {
  while (!devlinks.empty()) {
    // When there is no space left, the whole remainder is the last link.
    const std::size_t end = std::min(devlinks.find(' '), devlinks.size());
    const std::string_view link = devlinks.substr(0, end);
    // A link must be longer than the directory name itself.
    if (link.size() > kByIdDirectory.size() && link.starts_with(kByIdDirectory)) return std::string(link);
    // Steps past the link and its space. The min keeps the step inside the view at the end.
    devlinks.remove_prefix(std::min(end + 1, devlinks.size()));
  }
  return {};
}

std::string HardwareIdField(std::string_view hardwareId, std::string_view key) {
  const std::size_t at = FindIgnoringCase(hardwareId, key);
  if (at == std::string_view::npos) return {};
  // Takes the four characters right after the key: key "VID_" in "USB\VID_0403&PID_6001" gives
  // "0403".
  return UsbId(hardwareId.substr(at + key.size(), kUsbIdDigits));
}

std::string SerialFromInstanceId(std::string_view instanceId) {
  if (StartsWithIgnoringCase(instanceId, "USB\\")) {
    // The last backslash-separated part is the serial, unless it holds '&'.
    // "USB\VID_0403&PID_6001\A1B2C3" gives "A1B2C3".
    const std::string_view last = instanceId.substr(instanceId.rfind('\\') + 1);
    return last.find('&') == std::string_view::npos ? std::string(last) : std::string();
  }
  if (StartsWithIgnoringCase(instanceId, "FTDIBUS\\")) {
    // Takes the second component, the text after its second '+', and drops its last character.
    // "FTDIBUS\VID_0403+PID_6001+A1B2C3DA\0000" gives "A1B2C3D". One character or none after the
    // second '+' gives an empty string.
    std::string_view device = instanceId.substr(instanceId.find('\\') + 1);
    device = device.substr(0, device.find('\\'));
    const std::size_t first = device.find('+');
    const std::size_t second = first == std::string_view::npos ? first : device.find('+', first + 1);
    if (second == std::string_view::npos) return {};
    const std::string_view withLetter = device.substr(second + 1);
    return withLetter.size() > 1 ? std::string(withLetter.substr(0, withLetter.size() - 1)) : std::string();
  }
  return {};
}

}  // namespace tavel
