/*
 * Parses a trace file line by line into time, kind and rest, split at the first two blanks. It
 * then reads a TX or RX record's hex and decoding back out of the rest, which " | " divides.
 */
#include "tests/support/line_records.h"

#include <fstream>

namespace tavel::testing {

std::vector<LineRecord> ReadLineRecords(const std::string& path) {
  std::vector<LineRecord> records;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t kindAt = line.find(' ');
    const std::size_t restAt = line.find(' ', kindAt + 1);
    // A line with only one blank gives an empty rest: "1.5 OPEN" gives time "1.5" and kind "OPEN",
    // because substr clamps the oversized count at the end.
    records.push_back({line.substr(0, kindAt), line.substr(kindAt + 1, restAt - kindAt - 1),
                       restAt == std::string::npos ? "" : line.substr(restAt + 1)});
  }
  return records;
}

double Milliseconds(const LineRecord& record) { return std::stod(record.time); }

std::vector<std::uint8_t> RecordBytes(const LineRecord& record) {
  std::vector<std::uint8_t> bytes;
  const std::string hex = record.rest.substr(0, record.rest.find(" | "));
  // Hex pairs sit three characters apart, so "0A 1B" gives 0x0A and 0x1B; a lone trailing digit is
  // skipped.
  for (std::size_t at = 0; at + 1 < hex.size(); at += 3) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(at, 2), nullptr, 16)));
  }
  return bytes;
}

std::string Decoding(const LineRecord& record) { return record.rest.substr(record.rest.find(" | ") + 3); }

}  // namespace tavel::testing
