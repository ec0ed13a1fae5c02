/*
 * Byte-order helpers over spans: little-endian reads and writes of one to four bytes at an offset,
 * a 16-bit little-endian read and a 16-bit big-endian write. No call checks bounds, so callers
 * keep at + width within the span.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tavel::sim {

constexpr std::uint32_t ReadLe(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t width) {
  std::uint32_t value = 0;
  // The loop starts from the highest byte, so {0x34, 0x12} at width 2 gives 0x1234.
  for (std::size_t i = width; i > 0; --i) {
    value = value << 8 | bytes[at + i - 1];
  }
  return value;
}

constexpr void WriteLe(std::span<std::uint8_t> bytes, std::size_t at, std::size_t width,
                       std::uint32_t value) {
  for (std::size_t i = 0; i < width; ++i) {
    bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

constexpr std::uint16_t ReadU16Le(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(ReadLe(bytes, at, 2));
}

// Big-endian, unlike the rest: 0x1234 goes out as 0x12 then 0x34.
constexpr void WriteU16Be(std::span<std::uint8_t> bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<std::uint8_t>(value >> 8);
  bytes[at + 1] = static_cast<std::uint8_t>(value);
}

}  // namespace tavel::sim
