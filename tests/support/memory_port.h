#pragma once

#include <cstdint>
#include <deque>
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
  void WaitForInput(std::uint32_t, int) override {}
  bool WaitUntilSent() override { return true; }
  std::optional<int> ReadableHandle() const override { return std::nullopt; }
  bool Close() override;

 private:
  MemoryLine& line_;
};

}  // namespace tavel::testing
