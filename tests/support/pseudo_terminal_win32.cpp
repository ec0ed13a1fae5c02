#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

#include "tests/support/pseudo_terminal.h"

namespace tavel::testing {
namespace {

using Clock = std::chrono::steady_clock;

const std::string kToolSide = "\\\\.\\COM" + std::to_string(kNullModemToolSide);
const char kSensorSide[] = "\\\\.\\COM11";

// Entered as a virtual port's driver enters its port, so that a port scan
// lists the tool's side while a sensor plays on the line.
const wchar_t kSerialComm[] = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";
const wchar_t kEntryName[] = L"\\Device\\TavelNullModem";

// The null modem's folder, seen from Windows: Wine shows the Unix root as Z:.
std::optional<std::string> NullModemFolder() {
  const char* folder = std::getenv("TAVEL_NULL_MODEM");
  if (folder == nullptr || *folder == '\0') return std::nullopt;
  std::string path = std::string("Z:") + folder;
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool AwaitPresence(const std::string& path, bool present, int ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (Exists(path) != present) {
    if (Clock::now() > deadline) return false;
    Sleep(20);
  }
  return true;
}

HANDLE Far(void* farEnd) { return static_cast<HANDLE>(farEnd); }

// 4800 8N1 without flow control, and nothing left on the cable by an earlier
// test on either side.
bool PrepareLine(HANDLE sensor) {
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(sensor, &dcb)) return false;
  dcb.BaudRate = 4800;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = TRUE;
  dcb.fOutxCtsFlow = dcb.fOutxDsrFlow = dcb.fDsrSensitivity = dcb.fOutX = dcb.fInX = FALSE;
  if (!SetCommState(sensor, &dcb)) return false;
  // Wine lets the tool's side be opened beside the tool.
  const HANDLE tool =
      CreateFileA(kToolSide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (tool != INVALID_HANDLE_VALUE) {
    PurgeComm(tool, PURGE_RXCLEAR | PURGE_TXCLEAR);
    CloseHandle(tool);
  }
  return PurgeComm(sensor, PURGE_RXCLEAR | PURGE_TXCLEAR) != FALSE;
}

void EnterToolSide(bool entered) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSerialComm, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    return;
  }
  if (entered) {
    const std::wstring name(kToolSide.begin() + 4, kToolSide.end());  // "COM10"
    RegSetValueExW(key, kEntryName, 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                   static_cast<DWORD>((name.size() + 1) * sizeof(wchar_t)));
  } else {
    RegDeleteValueW(key, kEntryName);
  }
  RegCloseKey(key);
}

}  // namespace

bool PseudoTerminalsAvailable() {
  const std::optional<std::string> folder = NullModemFolder();
  return folder && AwaitPresence(*folder + "\\up", true, 10000);
}

bool SecondOpenRefused() { return false; }

PseudoTerminal::PseudoTerminal() {
  if (!PseudoTerminalsAvailable()) return;
  const HANDLE sensor =
      CreateFileA(kSensorSide, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (sensor != INVALID_HANDLE_VALUE) farEnd_ = sensor;
}

PseudoTerminal::~PseudoTerminal() {
  if (farEnd_ == nullptr) return;
  CloseHandle(Far(farEnd_));
  EnterToolSide(false);
}

bool PseudoTerminal::MakeRawAndHoldSlave() {
  if (farEnd_ == nullptr || !PrepareLine(Far(farEnd_))) return false;
  EnterToolSide(true);
  return true;
}

// The script stops socat, which hangs up both ends, and says so by removing
// the request.
void PseudoTerminal::CloseMaster() {
  if (farEnd_ == nullptr) return;
  CloseHandle(Far(farEnd_));
  farEnd_ = nullptr;
  EnterToolSide(false);
  const std::string request = *NullModemFolder() + "\\hangup";
  const HANDLE file = CreateFileA(request.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot ask the null modem to hang up");
  CloseHandle(file);
  if (!AwaitPresence(request, false, 10000)) throw std::runtime_error("the null modem did not hang up");
}

// A write to a master lands in the slave's queue at once; here socat carries
// the bytes over, so the send waits until it has taken them.
bool PseudoTerminal::Send(const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (farEnd_ != nullptr && done < bytes.size()) {
    DWORD written = 0;
    if (!WriteFile(Far(farEnd_), bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written,
                   nullptr) ||
        written == 0) {
      return false;
    }
    done += written;
  }
  return done == bytes.size() && FlushFileBuffers(Far(farEnd_));
}

std::vector<std::uint8_t> PseudoTerminal::Receive(std::size_t count, int ms) {
  std::vector<std::uint8_t> got;
  if (farEnd_ == nullptr) return got;
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (got.size() < count) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    // Whatever waits at once, else the first byte within the time left.
    COMMTIMEOUTS timeouts{MAXDWORD, MAXDWORD, static_cast<DWORD>(left), 0, 0};
    SetCommTimeouts(Far(farEnd_), &timeouts);
    std::uint8_t buffer[512];
    DWORD done = 0;
    const auto wanted = static_cast<DWORD>(std::min(sizeof buffer, count - got.size()));
    if (!ReadFile(Far(farEnd_), buffer, wanted, &done, nullptr) || done == 0) break;
    got.insert(got.end(), buffer, buffer + done);
  }
  return got;
}

}  // namespace tavel::testing
