#pragma once

#include <cstdint>

// What a failed call of the Win32 port's receive path (the queue query, the
// read) says about the port, from the code GetLastError gave. Free of
// <windows.h>, so that every platform can test it.
namespace tavel {

// The codes by their Win32 names (winerror.h); the Win32 port checks them
// against the system's own.
namespace win32_error {
constexpr std::uint32_t kFileNotFound = 2;           // ERROR_FILE_NOT_FOUND
constexpr std::uint32_t kAccessDenied = 5;           // ERROR_ACCESS_DENIED
constexpr std::uint32_t kNotReady = 21;              // ERROR_NOT_READY
constexpr std::uint32_t kBadCommand = 22;            // ERROR_BAD_COMMAND
constexpr std::uint32_t kGenFailure = 31;            // ERROR_GEN_FAILURE
constexpr std::uint32_t kBrokenPipe = 109;           // ERROR_BROKEN_PIPE
constexpr std::uint32_t kOperationAborted = 995;     // ERROR_OPERATION_ABORTED
constexpr std::uint32_t kDeviceNotConnected = 1167;  // ERROR_DEVICE_NOT_CONNECTED
constexpr std::uint32_t kDeviceRemoved = 1617;       // ERROR_DEVICE_REMOVED
}  // namespace win32_error

enum class ReceiveFailure : std::uint8_t {
  DeviceGone,             // the adapter is gone: the port is hung up
  DeviceGoneIfConfirmed,  // gone only when a second status call fails too
  LineError,              // the device is there: clear the error, go on
};

// A removed USB adapter answers ERROR_DEVICE_REMOVED, ERROR_BAD_COMMAND or
// ERROR_DEVICE_NOT_CONNECTED. Some drivers answer ERROR_ACCESS_DENIED or
// ERROR_FILE_NOT_FOUND instead, and Wine answers a hung-up pseudo-terminal's
// queue query with ERROR_NOT_READY; a live port can give those three too, so
// they count only when a second call fails as well. Wine's read of a hung-up
// pseudo-terminal meets its end, ERROR_BROKEN_PIPE, which a serial port gives
// for nothing else. Everything else (ERROR_OPERATION_ABORTED after a framing or
// parity error under fAbortOnError, ERROR_GEN_FAILURE) leaves the port alive.
constexpr ReceiveFailure ReceiveFailureFor(std::uint32_t error) {
  switch (error) {
    case win32_error::kDeviceRemoved:
    case win32_error::kBadCommand:
    case win32_error::kDeviceNotConnected:
    case win32_error::kBrokenPipe: return ReceiveFailure::DeviceGone;
    case win32_error::kFileNotFound:
    case win32_error::kAccessDenied:
    case win32_error::kNotReady: return ReceiveFailure::DeviceGoneIfConfirmed;
    default: return ReceiveFailure::LineError;
  }
}

}  // namespace tavel
