#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavel::testing {

// One line of the simulator's trace. Times are the simulator's monotonic
// microseconds: for "tx" (simulator to tool) first and last byte written,
// for "rx" (tool to simulator) first and last byte read.
struct TraceFrame {
  bool tx = false;
  char code = 0;
  std::int64_t firstUs = 0;
  std::int64_t lastUs = 0;
  std::size_t wireBytes = 0;  // frame bytes plus the noise written before it
  std::string status;
  std::string hex;  // the frame's bytes, without the noise

  std::vector<std::uint8_t> Bytes() const;
};

std::vector<TraceFrame> ReadTrace(const std::string& path);

// Bytes as the trace writes them: two lower-case hex digits each.
std::string Hex(const std::uint8_t* bytes, std::size_t count);

}  // namespace tavel::testing
