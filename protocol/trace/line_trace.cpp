/*
 * Writes the serial-line trace and formats its records. Helpers build the timestamp and the hex
 * dump, and they decode frames by their length. A function-local static holds the tool's trace.
 * StartToolTrace creates it from the TAVEL_TRACE variable. The Trace functions do nothing while
 * the slot is empty.
 */
#include "protocol/trace/line_trace.h"

#include <array>
#include <cstdlib>

#include "protocol/codec/frames.h"

namespace tavel {
namespace {

constexpr std::array<char, 16> kHexDigits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                             '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};

std::string Hex16(std::uint16_t value) {
  // Always four uppercase digits: 0x1A3 gives "01A3".
  std::string text(4, '0');
  for (int i = 3; i >= 0; --i, value = static_cast<std::uint16_t>(value >> 4)) {
    text[static_cast<std::size_t>(i)] = kHexDigits[value & 0xF];
  }
  return text;
}

std::string CodeText(std::uint8_t code) {
  // Printable ASCII other than space shows as the character itself. Anything else shows as "0x"
  // and two hex digits, for example "0x0D".
  if (code >= 0x21 && code < 0x7F) return std::string(1, static_cast<char>(code));
  return "0x" + Hex16(code).substr(2);
}

std::string DescribeCommand(std::span<const std::uint8_t> bytes) {
  CommandFrame frame;
  // The bytes are copied into a fresh frame, and only the copy is sealed. The checksum it carried
  // is compared with the one computed, and the caller's bytes stay as they are.
  std::copy(bytes.begin(), bytes.end(), frame.Bytes.begin());
  const std::uint16_t carried = frame.Checksum();
  const bool good = SealCommandFrame(frame) == carried;
  return CodeText(frame.Bytes[cmdframe::kCode]) + " number " + std::to_string(frame.Number()) + " length " +
         std::to_string(frame.Length()) + " checksum " + Hex16(carried) + (good ? " good" : " bad");
}

std::string DescribeResponse(std::span<const std::uint8_t> bytes) {
  // DescribeFrame only calls this with exactly 71 bytes.
  const auto frame = bytes.first<rspframe::kSize>();
  const std::uint16_t carried =
      static_cast<std::uint16_t>(frame[rspframe::kSumHigh] << 8 | frame[rspframe::kSumLow]);
  return CodeText(frame[rspframe::kCode]) + " checksum " + Hex16(carried) +
         (CheckPayloadSum(frame) == 0 ? " good" : " bad");
}

// Backslashes and line breaks escaped: one record, one line.
std::string OneLine(std::string_view text) {
  std::string line;
  line.reserve(text.size());
  for (char c : text) {
    if (c == '\\') {
      line += "\\\\";
    } else if (c == '\n') {
      line += "\\n";
    } else if (c == '\r') {
      line += "\\r";
    } else {
      line += c;
    }
  }
  return line;
}

std::unique_ptr<LineTrace>& ToolTraceSlot() {
  // Created on the first call and kept for the life of the program.
  static std::unique_ptr<LineTrace> trace;
  return trace;
}

}  // namespace

// "ab" appends to the file, and binary mode keeps '\n' untranslated.
LineTrace::LineTrace(const std::string& path) : file_(std::fopen(path.c_str(), "ab")) {}

void LineTrace::Sent(std::span<const std::uint8_t> bytes, Clock::time_point at) {
  Write(at, "TX", HexBytes(bytes) + " | " + DescribeFrame(bytes));
}

void LineTrace::Received(std::span<const std::uint8_t> bytes, Clock::time_point at) {
  Write(at, "RX", HexBytes(bytes) + " | " + DescribeFrame(bytes));
}

void LineTrace::Event(std::string_view name, std::string_view detail) {
  Write(Clock::now(), name, OneLine(detail));
}

// One write and a flush per record: a trace is read after a crash as well.
void LineTrace::Write(Clock::time_point at, std::string_view kind, std::string_view rest) {
  // When the file did not open, records are dropped.
  if (!file_) return;
  std::string record = TraceTimestamp(at);
  record += ' ';
  record += kind;
  if (!rest.empty()) {
    record += ' ';
    record += rest;
  }
  record += '\n';
  std::fwrite(record.data(), 1, record.size(), file_.get());
  std::fflush(file_.get());
}

std::string TraceTimestamp(std::chrono::steady_clock::time_point at) {
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count();
  // Adding 1000 keeps leading zeros: 1234567 µs gives "1234.567", and 5 µs gives "0.005".
  const std::string fraction = std::to_string(1000 + micros % 1000).substr(1);
  return std::to_string(micros / 1000) + "." + fraction;
}

std::string HexBytes(std::span<const std::uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size() * 3);
  for (std::uint8_t byte : bytes) {
    // Bytes are separated by single spaces, with none before the first byte or after the last.
    if (!text.empty()) text += ' ';
    text += kHexDigits[byte >> 4];
    text += kHexDigits[byte & 0xF];
  }
  return text;
}

std::string DescribeFrame(std::span<const std::uint8_t> bytes) {
  // The length alone decides the frame kind. Any other length gives a count, such as "1 byte, no
  // frame".
  if (bytes.size() == cmdframe::kSize) return DescribeCommand(bytes);
  if (bytes.size() == rspframe::kSize) return DescribeResponse(bytes);
  return std::to_string(bytes.size()) + (bytes.size() == 1 ? " byte, no frame" : " bytes, no frame");
}

void StartToolTrace() {
  const char* path = std::getenv("TAVEL_TRACE");
  if (path == nullptr || *path == '\0') {
    // An unset or empty variable turns the trace off and closes any trace already open.
    ToolTraceSlot().reset();
    return;
  }
  // Replacing the slot closes the previous file.
  ToolTraceSlot() = std::make_unique<LineTrace>(path);
}

bool ToolTraceOn() { return ToolTraceSlot() != nullptr; }

void TraceSent(std::span<const std::uint8_t> bytes) {
  if (ToolTraceOn()) ToolTraceSlot()->Sent(bytes);
}

void TraceReceived(std::span<const std::uint8_t> bytes) {
  if (ToolTraceOn()) ToolTraceSlot()->Received(bytes);
}

void TraceEvent(std::string_view name, std::string_view detail) {
  if (ToolTraceOn()) ToolTraceSlot()->Event(name, detail);
}

}  // namespace tavel
