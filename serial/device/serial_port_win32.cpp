#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "serial/device/port_names.h"
#include "serial/device/serial_port.h"

namespace tavel {
namespace {

OpenFailure FailureForError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME: return OpenFailure::NoSuchDevice;
    // A port held by another program is refused with "access denied".
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return OpenFailure::Busy;
    case ERROR_INVALID_FUNCTION: return OpenFailure::NotASerialPort;
    default: return OpenFailure::Other;
  }
}

// What calls on a port answer once its USB adapter is gone.
bool IsHangUp(DWORD error) {
  switch (error) {
    case ERROR_BAD_COMMAND:
    case ERROR_DEVICE_REMOVED:
    case ERROR_ACCESS_DENIED:
    case ERROR_GEN_FAILURE:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_OPERATION_ABORTED: return true;
    default: return false;
  }
}

std::string ReasonForError(DWORD error) {
  char text[256] = {};
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                      error, 0, text, sizeof text, nullptr);
  std::string reason(text, length);
  while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n')) reason.pop_back();
  return reason;
}

class PortHandle {
 public:
  explicit PortHandle(HANDLE handle) : handle_(handle) {}
  PortHandle(PortHandle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  PortHandle& operator=(PortHandle&&) = delete;
  ~PortHandle() {
    if (IsOpen()) CloseHandle(handle_);
  }

  HANDLE Get() const { return handle_; }
  bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }

  // A failed CloseHandle leaves the port open.
  bool Close() {
    if (!IsOpen() || !CloseHandle(handle_)) return false;
    handle_ = INVALID_HANDLE_VALUE;
    return true;
  }

 private:
  HANDLE handle_;
};

LineFormat FormatOf(const DCB& dcb) {
  return {dcb.BaudRate, dcb.ByteSize, static_cast<Parity>(dcb.Parity), static_cast<StopBits>(dcb.StopBits)};
}

// Only the rate, the framing and the flow-control members change; every other
// member goes back to the port as it was read.
void ApplyFormat(const LineFormat& format, DCB& dcb) {
  dcb.BaudRate = format.baudRate;
  dcb.ByteSize = format.dataBits;
  dcb.Parity = static_cast<BYTE>(format.parity);
  dcb.StopBits = static_cast<BYTE>(format.stopBits);
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
}

// ReadFile returns what is waiting at once and otherwise waits for the first
// byte at most kReadSilenceMs; Read repeats it, so a read ends short only
// after that long a silence. Writes wait until every byte is out.
COMMTIMEOUTS ReadBoundTimeouts() {
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;
  timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
  timeouts.ReadTotalTimeoutConstant = kReadSilenceMs;
  timeouts.WriteTotalTimeoutMultiplier = 0;
  timeouts.WriteTotalTimeoutConstant = 0;
  return timeouts;
}

class Win32SerialPort final : public SerialPort {
 public:
  explicit Win32SerialPort(PortHandle handle) : handle_(std::move(handle)) {}

  bool ReadFormat(LineFormat& format) override {
    DCB dcb{};
    if (!ReadState(dcb)) return false;
    format = FormatOf(dcb);
    return true;
  }

  bool WriteFormat(const LineFormat& format) override {
    DCB dcb{};
    if (!ReadState(dcb)) return false;
    ApplyFormat(format, dcb);
    return Checked(SetCommState(handle_.Get(), &dcb));
  }

  bool SetRts(bool on) override { return Escape(on ? SETRTS : CLRRTS); }
  bool SetDtr(bool on) override { return Escape(on ? SETDTR : CLRDTR); }

  bool PurgeReceive() override { return Checked(PurgeComm(handle_.Get(), PURGE_RXCLEAR)); }

  bool QueryStatus(QueueStatus& status) override {
    DWORD errors = 0;
    COMSTAT comStat{};
    if (!Checked(ClearCommError(handle_.Get(), &errors, &comStat))) return false;
    status.cbInQue = comStat.cbInQue;
    status.cbOutQue = comStat.cbOutQue;
    return true;
  }

  bool Write(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t& written) override {
    DWORD done = 0;
    const bool ok = Checked(WriteFile(handle_.Get(), bytes, count, &done, nullptr));
    written = done;
    return ok;
  }

  bool Read(std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) override {
    got = 0;
    while (got < count) {
      DWORD done = 0;
      if (!Checked(ReadFile(handle_.Get(), buffer + got, count - got, &done, nullptr))) return false;
      if (done == 0) return true;
      got += done;
    }
    return true;
  }

  // A synchronous handle offers no wait for input; a short sleep still lets
  // a waiting loop yield.
  void WaitForInput(std::uint32_t, int timeoutMs) override {
    Sleep(static_cast<DWORD>(std::clamp(timeoutMs, 0, 1)));
  }

  // On a port, flushing waits until the transmit queue has gone out.
  bool WaitUntilSent() override { return FlushFileBuffers(handle_.Get()) != FALSE; }

  // Event loops watch sockets, not port handles: the poll timer stays.
  std::optional<int> ReadableHandle() const override { return std::nullopt; }

  bool Close() override { return handle_.Close(); }

  bool HungUp() const override { return hungUp_; }

 private:
  bool ReadState(DCB& dcb) {
    dcb.DCBlength = sizeof(DCB);
    return Checked(GetCommState(handle_.Get(), &dcb));
  }

  bool Escape(DWORD function) { return Checked(EscapeCommFunction(handle_.Get(), function)); }

  // Every call's result passes through here while GetLastError is still its own.
  bool Checked(BOOL ok) {
    if (!ok && IsHangUp(GetLastError())) hungUp_ = true;
    return ok != FALSE;
  }

  PortHandle handle_;
  bool hungUp_ = false;
};

}  // namespace

OpenResult OpenSerialPort(const std::string& name) {
  OpenResult result;
  result.devicePath = DevicePathForPortName(name);
  PortHandle handle(CreateFileA(result.devicePath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr));
  COMMTIMEOUTS timeouts = ReadBoundTimeouts();
  if (!handle.IsOpen() || !SetCommTimeouts(handle.Get(), &timeouts)) {
    const DWORD error = GetLastError();
    result.failure = FailureForError(error);
    result.reason = ReasonForError(error);
    return result;
  }
  result.port = std::make_unique<Win32SerialPort>(std::move(handle));
  return result;
}

}  // namespace tavel
