#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace tavel {

// A record of the serial line for a technician's bug report, one record per
// line: "<monotonic ms, 3 decimals> <kind> <detail>". The kind is TX or RX for
// bytes, which follow as hex with a short decoding after " | ", or the name of
// an event. The tool and the sensor simulator write the same records, so the
// two sides of one run can be laid side by side.
class LineTrace {
 public:
  using Clock = std::chrono::steady_clock;  // monotonic, the same for every process

  // Appends to the file at `path`; a file that does not open takes nothing.
  explicit LineTrace(const std::string& path);
  bool IsOpen() const { return file_ != nullptr; }

  // `at` is when the bytes went out or came in, if not now.
  void Sent(std::span<const std::uint8_t> bytes, Clock::time_point at = Clock::now());
  void Received(std::span<const std::uint8_t> bytes, Clock::time_point at = Clock::now());
  // Line breaks in `detail` are written as \n so that a record stays one line.
  void Event(std::string_view name, std::string_view detail = {});

 private:
  void Write(Clock::time_point at, std::string_view kind, std::string_view rest);

  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, FileCloser> file_;
};

// The parts of a record, apart for tests.
std::string TraceTimestamp(std::chrono::steady_clock::time_point at);
std::string HexBytes(std::span<const std::uint8_t> bytes);
// A command frame (140 bytes) or response frame (71 bytes) by its length:
// code, number and length of a command, and whether the checksum holds.
std::string DescribeFrame(std::span<const std::uint8_t> bytes);

// The tool's trace, kept in the file that TAVEL_TRACE names. StartToolTrace
// reads the variable (again); without it every call below returns at once.
void StartToolTrace();
bool ToolTraceOn();
void TraceSent(std::span<const std::uint8_t> bytes);
void TraceReceived(std::span<const std::uint8_t> bytes);
void TraceEvent(std::string_view name, std::string_view detail = {});

}  // namespace tavel
