/*
 * Reads the simulator's JSON-lines trace without a JSON parser, pulling each field out by key
 * text. ReadTrace fills one TraceFrame per line, mapping the times by direction. Bytes and Hex
 * convert between raw bytes and the trace's lower-case hex.
 */
#include "tests/support/sim_trace.h"

#include <fstream>

namespace tavel::testing {

namespace {

// The first `"name":` in the line wins, and a missing key gives an empty string.
std::string Field(const std::string& line, const std::string& name) {
  const std::string key = "\"" + name + "\":";
  const auto at = line.find(key);
  if (at == std::string::npos) return {};
  auto from = at + key.size();
  if (from < line.size() && line[from] == '"') {
    ++from;
    auto to = from;
    while (to < line.size() && line[to] != '"') to += line[to] == '\\' ? 2 : 1;
    return line.substr(from, to - from);
  }
  auto to = from;
  while (to < line.size() && line[to] != ',' && line[to] != '}') ++to;
  // Bare values run to the next comma or closing brace: `"t_us":12}` gives "12".
  return line.substr(from, to - from);
}

// A missing field reads as 0; text that is not a number makes stoll throw.
std::int64_t Number(const std::string& text) { return text.empty() ? 0 : std::stoll(text); }

char Code(const std::string& text) {
  if (text.size() == 6 && text.rfind("\\u00", 0) == 0)
    return static_cast<char>(std::stoi(text.substr(4), nullptr, 16));
  if (text.size() == 2 && text[0] == '\\') return text[1];
  return text.empty() ? 0 : text[0];
}

}  // namespace

std::vector<std::uint8_t> TraceFrame::Bytes() const {
  std::vector<std::uint8_t> bytes;
  // Takes two hex digits at a time, and an odd trailing digit is ignored.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

std::vector<TraceFrame> ReadTrace(const std::string& path) {
  std::vector<TraceFrame> frames;
  std::ifstream in(path);
  std::string line;
  // A missing file gives no lines and so an empty list.
  while (std::getline(in, line)) {
    TraceFrame frame;
    frame.tx = Field(line, "dir") == "tx";
    frame.code = Code(Field(line, "code"));
    frame.hex = Field(line, "hex");
    frame.wireBytes = frame.hex.size() / 2;
    frame.status = Field(line, "status");
    if (frame.tx) {
      // For tx, t_us is the first byte written and noise bytes count toward wireBytes; for rx,
      // t_us is the last byte read.
      frame.firstUs = Number(Field(line, "t_us"));
      frame.lastUs = Number(Field(line, "t_last_us"));
      frame.wireBytes += static_cast<std::size_t>(Number(Field(line, "noise")));
    } else {
      frame.firstUs = Number(Field(line, "t_first_us"));
      frame.lastUs = Number(Field(line, "t_us"));
    }
    frames.push_back(frame);
  }
  return frames;
}

std::string Hex(const std::uint8_t* bytes, std::size_t count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    // High nibble first: 0x3A gives "3a".
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

}  // namespace tavel::testing
