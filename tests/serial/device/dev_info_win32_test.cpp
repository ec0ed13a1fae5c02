// Port discovery and the system's text on Windows, run under Wine, whose
// Ports class is empty: the ports come from SERIALCOMM values the tests write
// in the prefix.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "serial/device/enum_serial.h"
#include "serial/device/win32_text.h"

namespace tavel {
namespace {

// Writes text values into a registry key and takes them out again.
class ScopedValues {
 public:
  ScopedValues(HKEY root, const wchar_t* path) {
    EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr),
              ERROR_SUCCESS);
  }
  ScopedValues(const ScopedValues&) = delete;
  ScopedValues& operator=(const ScopedValues&) = delete;
  ~ScopedValues() {
    for (const std::wstring& name : names_) RegDeleteValueW(key_, name.c_str());
    RegCloseKey(key_);
  }

  void Set(const std::wstring& name, const std::wstring& text) {
    const auto size = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    ASSERT_EQ(
        RegSetValueExW(key_, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), size),
        ERROR_SUCCESS);
    names_.push_back(name);
  }

  HKEY Get() const { return key_; }

 private:
  HKEY key_ = nullptr;
  std::vector<std::wstring> names_;
};

std::vector<std::string> ListedNamed(const CEnumSerial& table, const std::string& name) {
  std::vector<std::string> lines;
  for (std::int32_t i = 0; i < table.PortCount; ++i) {
    if (table.Ports[i].PortName == name) lines.push_back(ListEntry(table.Ports[i]));
  }
  return lines;
}

TEST(PortDiscoveryOnWindows, PortsEnteredOnlyInSerialCommAreListedOnce) {
  ScopedValues serialComm(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM");
  serialComm.Set(L"\\Device\\TavelVirtual0", L"COM37");
  serialComm.Set(L"\\Device\\TavelVirtual1", L"COM38");
  serialComm.Set(L"\\Device\\TavelUsbAlias", L"COM37");  // one port entered by two drivers
  serialComm.Set(L"\\Device\\TavelPrinter", L"LPT9");    // not a COM port

  CEnumSerial table;
  table.Enumerate();
  EXPECT_EQ(ListedNamed(table, "COM37"), std::vector<std::string>{"COM37  "});
  EXPECT_EQ(ListedNamed(table, "COM38"), std::vector<std::string>{"COM38  "});
  EXPECT_TRUE(ListedNamed(table, "LPT9").empty());
  for (std::int32_t i = 1; i < table.PortCount; ++i) {
    EXPECT_LE(table.Ports[i - 1].PortNumber, table.Ports[i].PortNumber);
  }
}

// Names that SetupDi and the registry give are UTF-16; on a Russian Windows
// the ANSI functions would give them in code page 1251.
TEST(SystemText, RegistryTextArrivesAsUtf8) {
  ScopedValues values(HKEY_CURRENT_USER, L"Software\\TavelToolTests");
  values.Set(L"FriendlyName",
             L"\u041f\u043e\u0441\u043b\u0435\u0434\u043e\u0432\u0430\u0442\u0435\u043b\u044c"
             L"\u043d\u044b\u0439 \u043f\u043e\u0440\u0442 (COM1)");
  values.Set(L"Empty", L"");
  EXPECT_EQ(RegistryText(values.Get(), L"FriendlyName"), "Последовательный порт (COM1)");
  EXPECT_EQ(RegistryText(values.Get(), L"Empty"), "");
  EXPECT_EQ(RegistryText(values.Get(), L"Missing"), "");
  EXPECT_EQ(Utf8FromWide(L"Prolific \u00ae"), "Prolific ®");
}

}  // namespace
}  // namespace tavel
