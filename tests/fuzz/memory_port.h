/*
 * A serial port that lives entirely in memory. Line holds the bytes waiting to be read, every byte
 * written, and the echo and failure switches. Each MemoryPort only refers to a Line, so ports
 * opened and closed in turn all share one line state. Writes go to written, and with echo on they
 * go to input as well. Reads take bytes from the front of input.
 */
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "serial/device/serial_port.h"

namespace tavel::fuzz {

// A port living in memory. The harness owns the line state, so it survives
// the port objects that the window opens and closes.
struct Line {
  std::deque<std::uint8_t> input;
  std::vector<std::uint8_t> written;
  bool echo = false;
  bool failClose = false;
  // Read number `failRead` (counted from 1) fails; 0 never.
  unsigned failRead = 0;
  unsigned reads = 0;
};

class MemoryPort : public SerialPort {
 public:
  explicit MemoryPort(Line& line) : line_(line) {}
  bool ReadFormat(LineFormat&) override { return true; }
  bool WriteFormat(const LineFormat&) override { return true; }
  bool SetRts(bool) override { return true; }
  bool SetDtr(bool) override { return true; }
  bool PurgeReceive() override {
    line_.input.clear();
    return true;
  }
  bool QueryStatus(QueueStatus& status) override {
    // Only the length of input is reported; the output queue is always 0 because Write finishes at
    // once.
    status.cbInQue = static_cast<std::uint32_t>(line_.input.size());
    status.cbOutQue = 0;
    return true;
  }
  bool Write(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t& written) override {
    line_.written.insert(line_.written.end(), bytes, bytes + count);
    if (line_.echo) line_.input.insert(line_.input.end(), bytes, bytes + count);
    written = count;
    return true;
  }
  bool Read(std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) override {
    // reads counts every call, including the one that fails. With failRead 2, the second call
    // returns false and leaves buffer and got untouched. Because reads keeps rising, that number
    // fails only once unless reads is reset.
    if (++line_.reads == line_.failRead) return false;
    got = 0;
    // An empty input gives true with got 0, so a read never waits for bytes.
    while (got < count && !line_.input.empty()) {
      buffer[got++] = line_.input.front();
      line_.input.pop_front();
    }
    return true;
  }
  void WaitForInput(std::uint32_t, int) override {}
  bool WaitUntilSent() override { return true; }
  std::optional<int> ReadableHandle() const override { return std::nullopt; }
  // Close reports failClose and changes nothing in the line.
  bool Close() override { return !line_.failClose; }

 private:
  Line& line_;
};

}  // namespace tavel::fuzz
