#include <windows.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "serial/device/port_names.h"
#include "serial/device/receive_errors.h"
#include "serial/device/serial_port.h"

namespace tavel {
namespace {

static_assert(win32_error::kFileNotFound == ERROR_FILE_NOT_FOUND &&
              win32_error::kAccessDenied == ERROR_ACCESS_DENIED &&
              win32_error::kNotReady == ERROR_NOT_READY && win32_error::kBadCommand == ERROR_BAD_COMMAND &&
              win32_error::kGenFailure == ERROR_GEN_FAILURE &&
              win32_error::kBrokenPipe == ERROR_BROKEN_PIPE &&
              win32_error::kOperationAborted == ERROR_OPERATION_ABORTED &&
              win32_error::kDeviceNotConnected == ERROR_DEVICE_NOT_CONNECTED &&
              win32_error::kDeviceRemoved == ERROR_DEVICE_REMOVED);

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

std::string ReasonForError(DWORD error) {
  char text[256] = {};
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                      error, 0, text, sizeof text, nullptr);
  std::string reason(text, length);
  while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n')) reason.pop_back();
  return reason;
}

// Owns a kernel handle: the port or an event.
class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  OwnedHandle(OwnedHandle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  OwnedHandle& operator=(OwnedHandle&&) = delete;
  ~OwnedHandle() {
    if (IsOpen()) CloseHandle(handle_);
  }

  HANDLE Get() const { return handle_; }
  bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }

  // A failed CloseHandle leaves the handle open.
  bool Close() {
    if (!IsOpen() || !CloseHandle(handle_)) return false;
    handle_ = INVALID_HANDLE_VALUE;
    return true;
  }

 private:
  HANDLE handle_;
};

OwnedHandle ManualResetEvent() { return OwnedHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr)); }

LineFormat FormatOf(const DCB& dcb) {
  return {dcb.BaudRate, dcb.ByteSize, static_cast<Parity>(dcb.Parity), static_cast<StopBits>(dcb.StopBits)};
}

// Only the rate, the framing, the flow-control members and fAbortOnError
// change; every other member goes back to the port as it was read.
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
  // With it set, a framing or parity error (common where a half-duplex line
  // turns round) fails every call until ClearCommError.
  dcb.fAbortOnError = FALSE;
}

// No time-outs: a read waits for its whole count. The port reads only what
// the driver already holds, or one byte under a wait that it bounds itself
// (Wine applies no total time-out to overlapped reads).
COMMTIMEOUTS NoTimeouts() { return COMMTIMEOUTS{}; }

using Clock = std::chrono::steady_clock;

DWORD MsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<DWORD>(std::max<decltype(left)>(left, 0));
}

// An open port, opened for overlapped I/O so that a one-byte read can stay
// pending between calls: its event, the wake event, is set when a byte has
// come. The port keeps that event true to the line after every call that
// takes input - set while input waits, otherwise reset with the read pending -
// so that an event loop may watch it. The byte the read took waits in `ahead_`
// with any others the port took from the driver, ahead of the driver's queue.
class Win32SerialPort final : public SerialPort {
 public:
  Win32SerialPort(OwnedHandle port, OwnedHandle wake, OwnedHandle io)
      : port_(std::move(port)), wake_(std::move(wake)), io_(std::move(io)) {
    Settle();
  }
  // The system writes into the pending read's record until it ends.
  ~Win32SerialPort() override { StopLookAhead(); }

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
    return SetCommState(port_.Get(), &dcb) != FALSE;
  }

  bool SetRts(bool on) override { return EscapeCommFunction(port_.Get(), on ? SETRTS : CLRRTS) != FALSE; }
  bool SetDtr(bool on) override { return EscapeCommFunction(port_.Get(), on ? SETDTR : CLRDTR) != FALSE; }

  // A byte the pending read has taken goes with the rest; a pending read that
  // has taken none goes on waiting, for bytes that come after the purge.
  bool PurgeReceive() override {
    NoteOutsideReceive(Collect());
    ahead_.clear();
    const bool purged = PurgeComm(port_.Get(), PURGE_RXCLEAR) != FALSE;
    Settle();
    return purged;
  }

  bool QueryStatus(QueueStatus& status) override {
    DWORD error = std::exchange(deferred_, 0);
    if (error == 0) error = Collect();
    COMSTAT comStat{};
    if (error == 0) error = DriverStatus(comStat);
    if (error != 0) return ReceiveFailed(error);
    status.cbInQue = comStat.cbInQue + static_cast<std::uint32_t>(ahead_.size());
    status.cbOutQue = comStat.cbOutQue;
    return Received();
  }

  bool Write(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t& written) override {
    DWORD done = 0;
    const DWORD error = RunToEnd(WriteFile(port_.Get(), bytes, count, nullptr, FreshIo()), done);
    written = done;
    return error == 0;
  }

  // A line error met on the way is cleared once and the read goes on.
  bool Read(std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) override {
    got = 0;
    bool cleared = false;
    DWORD error = std::exchange(deferred_, 0);
    while (got < count) {
      if (error == 0) got += GiveAhead(buffer + got, count - got);
      if (got == count) break;
      bool silent = false;
      if (error == 0) error = Fetch(count - got, kReadSilenceMs, silent);
      if (error != 0) {
        if (cleared || ReceiveFailureFor(error) != ReceiveFailure::LineError) return ReceiveFailed(error);
        ClearLineError();
        cleared = true;
        error = 0;
      } else if (silent) {
        break;
      }
    }
    return Received();
  }

  // A failure met here is kept for the next queue query or read to judge,
  // and the wait sleeps out its time rather than return to be called again.
  void WaitForInput(std::uint32_t count, int timeoutMs) override {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    while (deferred_ == 0 && ahead_.size() < count) {
      const DWORD left = MsUntil(deadline);
      if (left == 0) break;
      bool silent = false;
      NoteOutsideReceive(Fetch(count - static_cast<std::uint32_t>(ahead_.size()), left, silent));
      if (silent) break;
    }
    if (deferred_ != 0) Sleep(MsUntil(deadline));
    Settle();
  }

  // On a port, flushing waits until the transmit queue has gone out.
  bool WaitUntilSent() override { return FlushFileBuffers(port_.Get()) != FALSE; }

  std::optional<int> ReadableHandle() const override { return std::nullopt; }
  void* WakeEvent() const override { return wake_.Get(); }

  bool Close() override {
    StopLookAhead();
    if (port_.Close()) return true;
    Settle();
    return false;
  }

  bool HungUp() const override { return hungUp_; }

 private:
  bool ReadState(DCB& dcb) {
    dcb.DCBlength = sizeof(DCB);
    return GetCommState(port_.Get(), &dcb) != FALSE;
  }

  OVERLAPPED* FreshIo() {
    io_record_ = OVERLAPPED{};
    io_record_.hEvent = io_.Get();
    return &io_record_;
  }

  // Waits out an overlapped call that `started` began on the I/O record; 0 or
  // the error it ended with, taken while it is still the call's own.
  DWORD RunToEnd(BOOL started, DWORD& done) {
    done = 0;
    if (!started) {
      const DWORD error = GetLastError();
      if (error != ERROR_IO_PENDING) return error;
    }
    return GetOverlappedResult(port_.Get(), &io_record_, &done, TRUE) ? 0 : GetLastError();
  }

  // ClearCommError is the queue query; it also clears a line error.
  DWORD DriverStatus(COMSTAT& comStat) {
    DWORD errors = 0;
    return ClearCommError(port_.Get(), &errors, &comStat) ? 0 : GetLastError();
  }
  void ClearLineError() {
    COMSTAT comStat{};
    DriverStatus(comStat);
  }

  // The one place that decides the hang-up: from the error of a call of the
  // receive path, and for a doubtful code from a second status call.
  bool ReceiveFailed(DWORD error) {
    switch (ReceiveFailureFor(error)) {
      case ReceiveFailure::DeviceGone: hungUp_ = true; break;
      case ReceiveFailure::DeviceGoneIfConfirmed: {
        COMSTAT comStat{};
        hungUp_ = DriverStatus(comStat) != 0;
        break;
      }
      case ReceiveFailure::LineError:
        hungUp_ = false;
        ClearLineError();
        break;
    }
    Settle();
    return false;
  }

  bool Received() {
    hungUp_ = false;
    Settle();
    return true;
  }

  void NoteOutsideReceive(DWORD error) {
    if (deferred_ == 0) deferred_ = error;
  }

  std::uint32_t GiveAhead(std::uint8_t* buffer, std::uint32_t count) {
    const auto given = static_cast<std::uint32_t>(std::min<std::size_t>(count, ahead_.size()));
    std::copy_n(ahead_.begin(), given, buffer);
    ahead_.erase(ahead_.begin(), ahead_.begin() + given);
    return given;
  }

  // Moves input into `ahead_`: what the driver holds, up to `wanted` bytes,
  // or else the first byte to come within `waitMs`; `silent` when none came.
  DWORD Fetch(std::uint32_t wanted, DWORD waitMs, bool& silent) {
    silent = false;
    const std::size_t before = ahead_.size();
    if (const DWORD error = StopLookAhead(); error != 0 || ahead_.size() > before) return error;
    COMSTAT comStat{};
    if (const DWORD error = DriverStatus(comStat); error != 0) return error;
    if (comStat.cbInQue > 0) return TakeWaiting(std::min<DWORD>(comStat.cbInQue, wanted));
    if (const DWORD error = StartLookAhead(); error != 0) return error;
    WaitForSingleObject(wake_.Get(), waitMs);
    const DWORD error = StopLookAhead();
    silent = ahead_.size() == before;
    return error;
  }

  // The driver holds `count` bytes, so the read ends at once.
  DWORD TakeWaiting(DWORD count) {
    std::vector<std::uint8_t> bytes(count);
    DWORD done = 0;
    const DWORD error = RunToEnd(ReadFile(port_.Get(), bytes.data(), count, nullptr, FreshIo()), done);
    ahead_.insert(ahead_.end(), bytes.begin(), bytes.begin() + done);
    return error;
  }

  // ReadFile resets the event as the read begins.
  DWORD StartLookAhead() {
    lookAhead_ = OVERLAPPED{};
    lookAhead_.hEvent = wake_.Get();
    cancelled_ = false;
    pended_ = !ReadFile(port_.Get(), &lookAheadByte_, 1, nullptr, &lookAhead_);
    if (pended_) {
      const DWORD error = GetLastError();
      if (error != ERROR_IO_PENDING) return error;
    }
    pending_ = true;
    signalled_ = false;
    return 0;
  }

  // Takes the pending read's result once it has ended: its byte into
  // `ahead_`, or its error. Our own cancellation is no error.
  DWORD Collect(bool wait = false) {
    if (!pending_ || (!wait && !HasOverlappedIoCompleted(&lookAhead_))) return 0;
    DWORD done = 0;
    const BOOL ended = GetOverlappedResult(port_.Get(), &lookAhead_, &done, wait ? TRUE : FALSE);
    const DWORD error = ended ? 0 : GetLastError();
    pending_ = false;
    signalled_ = pended_;  // the system sets the event as a pending read ends
    if (ended && done == 1) ahead_.push_back(lookAheadByte_);
    return error == ERROR_OPERATION_ABORTED && cancelled_ ? 0 : error;
  }

  DWORD StopLookAhead() {
    if (pending_ && !HasOverlappedIoCompleted(&lookAhead_)) {
      cancelled_ = true;
      CancelIoEx(port_.Get(), &lookAhead_);
    }
    return Collect(true);
  }

  // Makes the wake event tell the truth: set while input (or a failure to
  // report) waits, otherwise reset with the one-byte read pending. Only the
  // event's changes and the read's start reach Wine's server; the queue
  // query does not, so it is asked first.
  void Settle() {
    NoteOutsideReceive(Collect());
    bool waiting = !ahead_.empty() || deferred_ != 0 || hungUp_;
    if (!waiting && !pending_) {
      COMSTAT comStat{};
      NoteOutsideReceive(DriverStatus(comStat));
      if (deferred_ == 0 && comStat.cbInQue == 0) {
        NoteOutsideReceive(StartLookAhead());
        NoteOutsideReceive(Collect());
      }
      waiting = !ahead_.empty() || deferred_ != 0 || comStat.cbInQue > 0;
    }
    if (waiting && !signalled_) {
      SetEvent(wake_.Get());
      signalled_ = true;
    }
  }

  OwnedHandle port_;
  OwnedHandle wake_;  // the pending read's event
  OwnedHandle io_;    // every other overlapped call's event
  OVERLAPPED io_record_{};
  OVERLAPPED lookAhead_{};
  std::uint8_t lookAheadByte_ = 0;
  bool pending_ = false;
  bool cancelled_ = false;
  bool pended_ = false;     // the read did not end at once
  bool signalled_ = false;  // the wake event is known to be set
  std::deque<std::uint8_t> ahead_;
  DWORD deferred_ = 0;  // a failure met outside a receive call, for the next one
  bool hungUp_ = false;
};

// The tool writes back the DCB it read; a port left with fAbortOnError set
// would stop at the first line error, so it is cleared before anything else.
DWORD PrepareOpenedPort(HANDLE port) {
  COMMTIMEOUTS timeouts = NoTimeouts();
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!SetCommTimeouts(port, &timeouts) || !GetCommState(port, &dcb)) return GetLastError();
  if (!dcb.fAbortOnError) return 0;
  dcb.fAbortOnError = FALSE;
  return SetCommState(port, &dcb) ? 0 : GetLastError();
}

}  // namespace

OpenResult OpenSerialPort(const std::string& name) {
  OpenResult result;
  result.devicePath = DevicePathForPortName(name);
  OwnedHandle port(CreateFileA(result.devicePath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
  OwnedHandle wake = ManualResetEvent();
  OwnedHandle io = ManualResetEvent();
  DWORD error = port.IsOpen() ? 0 : GetLastError();
  if (error == 0 && (!wake.IsOpen() || !io.IsOpen())) error = GetLastError();
  if (error == 0) error = PrepareOpenedPort(port.Get());
  if (error != 0) {
    result.failure = FailureForError(error);
    result.reason = ReasonForError(error);
    return result;
  }
  result.port = std::make_unique<Win32SerialPort>(std::move(port), std::move(wake), std::move(io));
  return result;
}

}  // namespace tavel
