/*
 * Converts the Windows API's UTF-16 text, and REG_SZ registry values read through it, into UTF-8
 * strings.
 */
#include "serial/device/win32_text.h"

#include <vector>

namespace tavel {

std::string Utf8FromWide(std::wstring_view text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  // The first call has no output buffer, so it returns only the byte count the UTF-8 form needs;
  // the second call fills a string of exactly that size.
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), length, utf8.data(), size, nullptr, nullptr);
  return utf8;
}

std::string RegistryText(HKEY key, const wchar_t* name) {
  DWORD type = 0;
  DWORD size = 0;
  // Only REG_SZ counts as text, so REG_EXPAND_SZ or REG_MULTI_SZ values give an empty string, just
  // as a missing value does.
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ)
    return {};
  std::vector<wchar_t> value(size / sizeof(wchar_t) + 1, L'\0');
  if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(value.data()), &size) !=
      ERROR_SUCCESS) {
    return {};
  }
  // The extra element ends a value stored without its terminator.
  return Utf8FromWide(value.data());
}

}  // namespace tavel
