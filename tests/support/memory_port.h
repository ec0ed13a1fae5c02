#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "serial/device/serial_port.h"

namespace tavel::testing {

// The modem-line calls a memory port was given; 0 is left for a test's own marks.
enum class LineControl : std::uint8_t { SetRts = 1, ClearRts, SetDtr, ClearDtr };

// The line a memory port stands for. The test owns it, so it outlives the
// port objects that the window opens and closes.
struct MemoryLine {
  struct Faults {
    bool readSettings = false;
    bool writeSettings = false;
    bool queryStatus = false;
    bool read = false;        // every read
    unsigned readNumber = 0;  // only read number n, counted from 1; 0 none
    bool close = false;
    // These fail on a live line: the adapter is still there.
    bool setRts = false;
    bool setDtr = false;
    bool write = false;  // nothing goes out
    // The adapter pulled out: the call fails as a removed device's does.
    bool queryGone = false;
    bool readGone = false;
  };
  Faults faults;
  std::deque<std::uint8_t> input;
  std::vector<std::uint8_t> written;
  std::vector<LineControl> escapes;
  LineFormat settings;
  int purges = 0;
  int statusQueries = 0;
  unsigned reads = 0;
  bool echo = false;
  std::vector<std::uint8_t> replyAfterWrite;  // arrives right after each write (and its echo)
  bool closed = false;
  // How long each written byte takes to leave; the transmit queue holds those
  // that have not. Zero: a write has left at once.
  std::chrono::microseconds byteTime{0};
  std::chrono::steady_clock::time_point sentBy{};  // when the last byte written will have left
  std::function<void()> onWrite;                   // as a write is handed over
  std::function<void()> onWaitForInput;  // while the tool waits for input: bytes may come, the adapter go

  std::uint32_t Unsent() const;
};

// A port living in memory; each operation can be made to fail.
class MemoryPort : public SerialPort {
 public:
  explicit MemoryPort(MemoryLine& line) : line_(line) {}
  bool ReadFormat(LineFormat& format) override;
  bool WriteFormat(const LineFormat& format) override;
  bool SetRts(bool on) override;
  bool SetDtr(bool on) override;
  bool PurgeReceive() override;
  bool QueryStatus(QueueStatus& status) override;
  bool Write(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t& written) override;
  bool Read(std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) override;
  void WaitForInput(std::uint32_t count, int timeoutMs) override;
  bool WaitUntilSent() override;
  std::optional<int> ReadableHandle() const override { return std::nullopt; }
  bool Close() override;
  bool HungUp() const override { return hungUp_; }

 private:
  // Only the queue query and the read tell whether the device is gone.
  bool Received(bool ok, bool gone);

  MemoryLine& line_;
  bool hungUp_ = false;
};

}  // namespace tavel::testing
