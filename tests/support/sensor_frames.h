#pragma once

// Response frames as the sensor sends them and command frames as the tool
// writes them, with checksum code of the test's own so that a fault in the
// tool's codec cannot cancel out.

#include <cstdint>
#include <vector>

namespace tavel::testing {

using Bytes = std::vector<std::uint8_t>;

// A response frame with a correct payload sum unless `badSum`.
Bytes Response(char code, const Bytes& payload = {}, bool badSum = false);
Bytes TextPayload(const Bytes& cp1251Text);

struct CommandView {
  Bytes bytes;
  char Code() const { return static_cast<char>(bytes.at(1)); }
  std::uint16_t Number() const { return static_cast<std::uint16_t>(bytes.at(2) | bytes.at(3) << 8); }
  std::uint16_t Length() const { return static_cast<std::uint16_t>(bytes.at(4) | bytes.at(5) << 8); }
  std::uint8_t Data(std::size_t i) const { return bytes.at(8 + i); }
  Bytes DataRange(std::size_t from, std::size_t count) const {
    return Bytes(bytes.begin() + 8 + static_cast<long>(from),
                 bytes.begin() + 8 + static_cast<long>(from + count));
  }
  bool ChecksumOk() const;
};

}  // namespace tavel::testing
