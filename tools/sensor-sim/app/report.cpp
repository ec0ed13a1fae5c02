/*
 * Turns received frames and transmissions into up to three outputs: a readable log line (stdout
 * unless quiet, plus the log file), one JSON object per line for the frames file, and raw bytes
 * for the line trace. Reporter::Open opens each optional output in turn and returns the first
 * failure. Outputs that were not requested stay null, and every write checks for that. Each text
 * line is flushed as soon as it is written.
 */
#include "app/report.h"

#include "app/sys_error.h"
#include "core/wire.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace tavel::sim {
namespace {

// Lowercase hex, two digits per byte with no separators; for example {0x1F, 0xA0} gives "1fa0".
std::string Hex(std::span<const std::uint8_t> bytes) {
  static constexpr std::string_view kDigits = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const std::uint8_t byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

bool Printable(std::uint8_t byte) { return byte >= 0x20 && byte < 0x7F; }

std::string JsonCode(std::uint8_t code) {
  if (Printable(code) && code != '"' && code != '\\') {
    return std::string{'"', static_cast<char>(code), '"'};
  }
  return "\"\\u00" + Hex(std::span{&code, 1}) + "\"";
}

// Escapes only the quote, the backslash and bytes below 0x20; bytes from 0x7F up are copied
// unchanged.
std::string JsonString(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte < 0x20) {
      quoted += "\\u00" + Hex(std::span{&byte, 1});
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

// The log form of a code: the character itself when printable, otherwise "0x" followed by two hex
// digits, such as "0x05".
std::string LogCode(std::uint8_t code) {
  return Printable(code) ? std::string{static_cast<char>(code)} : "0x" + Hex(std::span{&code, 1});
}

struct Header {
  std::uint8_t code = 0;
  std::uint16_t number = 0;
  std::uint16_t length = 0;
};

// Each field is read only if raw is long enough to hold it, so a short frame leaves the missing
// fields at zero and nothing is read past its end.
Header HeaderOf(std::span<const std::uint8_t> raw) {
  Header header;
  if (raw.size() > command_at::kCode) {
    header.code = raw[command_at::kCode];
  }
  if (raw.size() >= command_at::kNumber + 2) {
    header.number = ReadU16Le(raw, command_at::kNumber);
  }
  if (raw.size() >= command_at::kLength + 2) {
    header.length = ReadU16Le(raw, command_at::kLength);
  }
  return header;
}

std::string RxLogLine(const FrameReceived& frame) {
  // An incomplete frame is logged only by its size, since its header may not be there.
  if (frame.status == RxStatus::Incomplete) {
    return "rx incomplete frame, " + std::to_string(frame.raw.size()) + " bytes discarded";
  }
  const Header header = HeaderOf(frame.raw);
  std::string line = "rx " + LogCode(header.code) + " #" + std::to_string(header.number) + " len " +
                     std::to_string(header.length) + " " + std::string(ToString(frame.status));
  if (!frame.note.empty()) {
    line += ": " + frame.note;
  }
  return line;
}

// Unlike the log line, this is written for incomplete frames too, with whatever header fields are
// present. t_us is the time of the last byte, and t_first_us is the time of the first.
std::string RxTraceLine(const FrameReceived& frame) {
  const Header header = HeaderOf(frame.raw);
  return "{\"t_us\":" + std::to_string(frame.lastByte.count()) +
         ",\"t_first_us\":" + std::to_string(frame.firstByte.count()) +
         ",\"dir\":\"rx\",\"code\":" + JsonCode(header.code) +
         ",\"number\":" + std::to_string(header.number) + ",\"length\":" + std::to_string(header.length) +
         ",\"status\":" + JsonString(ToString(frame.status)) + ",\"hex\":\"" + Hex(frame.raw) + "\"}";
}

std::string Joined(const std::vector<std::string>& items, std::string_view separator) {
  std::string text;
  for (const std::string& item : items) {
    text += (text.empty() ? "" : std::string(separator)) + item;
  }
  return text;
}

std::string TxLogLine(const Transmission& tx) {
  std::string line = "tx " + LogCode(static_cast<std::uint8_t>(tx.code));
  // Marks a transmission whose wire bytes differ in count from its frame, as in "(3 of 10 bytes)".
  if (tx.wire.size() != tx.frame.size()) {
    line += " (" + std::to_string(tx.wire.size()) + " of " + std::to_string(tx.frame.size()) + " bytes)";
  }
  if (!tx.faults.empty()) {
    line += " [" + Joined(tx.faults, ", ") + "]";
  }
  if (!tx.noise.empty()) {
    line += " after " + std::to_string(tx.noise.size()) + " noise bytes";
  }
  return line;
}

// The timestamps come from the writer: t_us is the first byte written and t_last_us the last, the
// opposite of the rx record, where t_us is the last byte.
std::string TxTraceLine(const Transmission& tx, const WrittenItem& written) {
  std::vector<std::string> faults;
  for (const std::string& fault : tx.faults) {
    faults.push_back(JsonString(fault));
  }
  return "{\"t_us\":" + std::to_string(written.firstByte.count()) +
         ",\"t_last_us\":" + std::to_string(written.lastByte.count()) +
         ",\"dir\":\"tx\",\"code\":" + JsonCode(static_cast<std::uint8_t>(tx.code)) + ",\"hex\":\"" +
         Hex(tx.wire) + "\",\"fault\":[" + Joined(faults, ",") +
         "],\"noise\":" + std::to_string(tx.noise.size()) + "}";
}

// A missing path gives a null FILE*, which is not an error; File then holds null and every write
// tests for it.
std::variant<std::FILE*, std::string> OpenForWriting(const std::optional<std::string>& path) {
  if (!path) {
    return static_cast<std::FILE*>(nullptr);
  }
  std::FILE* file = std::fopen(path->c_str(), "w");
  if (file == nullptr) {
    return ErrnoError("cannot open " + *path).Message();
  }
  return file;
}

// The simulator's times are the monotonic clock that the line trace reads.
LineTrace::Clock::time_point TraceTime(Micros at) {
  return LineTrace::Clock::time_point(std::chrono::duration_cast<LineTrace::Clock::duration>(at));
}

// A missing path gives a null trace; otherwise the trace opens the file in its constructor and
// IsOpen reports whether that worked.
std::variant<std::unique_ptr<LineTrace>, std::string> OpenLineTrace(const std::optional<std::string>& path) {
  if (!path) {
    return std::unique_ptr<LineTrace>{};
  }
  auto trace = std::make_unique<LineTrace>(*path);
  if (!trace->IsOpen()) {
    return ErrnoError("cannot open " + *path).Message();
  }
  return trace;
}

void WriteLine(std::FILE* file, std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), file);
  std::fputc('\n', file);
  std::fflush(file);
}

}  // namespace

// Outputs open in the order log file, frames file, trace. If a later one fails, the File objects
// already opened close their files as they go out of scope. --quiet turns off stdout only.
std::variant<Reporter, std::string> Reporter::Open(const Options& options) {
  auto logFile = OpenForWriting(options.logFile);
  if (auto* error = std::get_if<std::string>(&logFile)) {
    return *error;
  }
  File log{std::get<std::FILE*>(logFile)};
  auto framesJsonFile = OpenForWriting(options.framesJson);
  if (auto* error = std::get_if<std::string>(&framesJsonFile)) {
    return *error;
  }
  File framesJson{std::get<std::FILE*>(framesJsonFile)};
  auto trace = OpenLineTrace(options.trace);
  if (auto* error = std::get_if<std::string>(&trace)) {
    return *error;
  }
  return Reporter{!options.quiet, std::move(log), std::move(framesJson),
                  std::move(std::get<std::unique_ptr<LineTrace>>(trace))};
}

Reporter::Reporter(bool toStdout, File logFile, File framesJson, std::unique_ptr<LineTrace> trace)
    : toStdout_(toStdout),
      logFile_(std::move(logFile)),
      framesJson_(std::move(framesJson)),
      trace_(std::move(trace)) {}

void Reporter::Note(std::string_view line) {
  if (toStdout_) {
    WriteLine(stdout, line);
  }
  if (logFile_) {
    WriteLine(logFile_.get(), line);
  }
}

void Reporter::Opened(const std::string& linePath) {
  if (trace_) {
    trace_->Event("OPEN", linePath);
  }
}

// A received frame goes to all three outputs, and the trace records its raw bytes at the time of
// the last byte.
void Reporter::Received(const FrameReceived& frame) {
  Note(RxLogLine(frame));
  FramesJsonLine(RxTraceLine(frame));
  if (trace_) {
    trace_->Received(frame.raw, TraceTime(frame.lastByte));
  }
}

// The log and the frames file see only the transmission. The trace gets the noise bytes first and
// then the wire bytes, both stamped with the time the first byte was written.
void Reporter::Sent(const Transmission& tx, const WrittenItem& written) {
  Note(TxLogLine(tx));
  FramesJsonLine(TxTraceLine(tx, written));
  if (!trace_) {
    return;
  }
  if (!tx.noise.empty()) {
    trace_->Sent(tx.noise, TraceTime(written.firstByte));
  }
  trace_->Sent(tx.wire, TraceTime(written.firstByte));
}

void Reporter::FramesJsonLine(const std::string& json) {
  if (framesJson_) {
    WriteLine(framesJson_.get(), json);
  }
}

}  // namespace tavel::sim
