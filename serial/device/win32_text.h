#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace tavel {

// The system's UTF-16 text as the UTF-8 the rest of the program uses.
std::string Utf8FromWide(std::wstring_view text);

// A text value of a registry key in UTF-8; empty when the key lacks it or it
// is not text.
std::string RegistryText(HKEY key, const wchar_t* name);

}  // namespace tavel
