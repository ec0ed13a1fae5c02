#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavel::testing {

// One record of a line trace, as the tool (TAVEL_TRACE) and the simulator
// (--trace) write it: a timestamp in ms, a kind (TX, RX or an event) and the
// rest of the line.
struct LineRecord {
  std::string time;
  std::string kind;
  std::string rest;
};

std::vector<LineRecord> ReadLineRecords(const std::string& path);
double Milliseconds(const LineRecord& record);
// The bytes of a TX or RX record, read back from its hex, and its decoding.
std::vector<std::uint8_t> RecordBytes(const LineRecord& record);
std::string Decoding(const LineRecord& record);

}  // namespace tavel::testing
