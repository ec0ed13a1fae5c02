#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tavel {

enum class Parity : std::uint8_t { None, Odd, Even, Mark, Space };
enum class StopBits : std::uint8_t { One, OneAndAHalf, Two };

// How characters are framed on the line. Setting a format also turns every
// kind of flow control off; the tool drives the modem lines itself.
struct LineFormat {
  std::uint32_t baudRate = 0;
  std::uint8_t dataBits = 8;
  Parity parity = Parity::None;
  StopBits stopBits = StopBits::One;
};

// A line that stays silent this long ends a read short.
constexpr std::uint32_t kReadSilenceMs = 1000;

struct QueueStatus {
  std::uint32_t cbInQue = 0;   // bytes waiting to be read
  std::uint32_t cbOutQue = 0;  // bytes not yet sent
};

// Why an open failed, mapped once per platform from errno / GetLastError.
enum class OpenFailure {
  None,
  NoSuchDevice,
  Busy,
  PermissionDenied,
  NotASerialPort,
  Other,
};

// An open serial port: exclusive, synchronous reads and writes. Every call
// reports success as a bool; an object always owns its device and releases it
// when destroyed.
class SerialPort {
 public:
  virtual ~SerialPort() = default;
  virtual bool ReadFormat(LineFormat& format) = 0;
  // False when the line did not take the whole format.
  virtual bool WriteFormat(const LineFormat& format) = 0;
  // Raises (true) or drops (false) a modem control line.
  virtual bool SetRts(bool on) = 0;
  virtual bool SetDtr(bool on) = 0;
  virtual bool PurgeReceive() = 0;
  virtual bool QueryStatus(QueueStatus& status) = 0;
  virtual bool Write(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t& written) = 0;
  // Reads exactly `count` bytes unless the line stays silent for
  // kReadSilenceMs; `got` tells how many arrived.
  virtual bool Read(std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) = 0;
  // Sleeps until at least `count` bytes wait to be read or `timeoutMs` has
  // passed, so a wait for input needs no wake-ups of its own.
  virtual void WaitForInput(std::uint32_t count, int timeoutMs) = 0;
  // Sleeps until everything written has left the port; false when the wait
  // itself failed.
  virtual bool WaitUntilSent() = 0;
  // A descriptor that turns readable when input arrives, for an event loop
  // to watch; none where the platform has no such handle.
  virtual std::optional<int> ReadableHandle() const = 0;
  // An event (a Win32 HANDLE) that is set while input waits, for an event
  // loop to watch; none where the platform has no such handle.
  virtual void* WakeEvent() const { return nullptr; }
  // Closes the device; false leaves it open.
  virtual bool Close() = 0;
  // True when the last queue query or read failed because the device went
  // away (an adapter unplugged, a pseudo-terminal's master closed). Only those
  // two calls decide it: a modem-line change or a write can fail on a live line.
  virtual bool HungUp() const { return false; }
};

struct OpenResult {
  std::unique_ptr<SerialPort> port;
  OpenFailure failure = OpenFailure::None;
  std::string devicePath;  // what the name resolved to
  std::string reason;      // the system's own words
};

// Opens the port named "\\.\COM<n>" (the name the window builds) for
// exclusive reading and writing.
OpenResult OpenSerialPort(const std::string& name);

std::string DescribeFailure(OpenFailure failure);

}  // namespace tavel
