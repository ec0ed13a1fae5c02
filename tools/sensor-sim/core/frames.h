/*
 * Defines the byte layout of two frame kinds, a 140-byte command frame and a 71-byte response
 * frame, as offsets, sizes, marker bytes and fixed-size array types. It also defines the decoded
 * Command and the faults that stop decoding. The static_asserts tie neighbouring offsets together,
 * so changing one size or offset without its neighbours fails to compile.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <variant>

namespace tavel::sim {

inline constexpr std::size_t kCommandFrameSize = 140;
inline constexpr std::size_t kCommandDataSize = 128;

namespace command_at {
// Command layout: '*' at 0, code at 1, number 2..3, length 4..5, reserved zero bytes 6..7, 128
// data bytes 8..135, checksum 136..137 and zero trailer bytes 138..139.
inline constexpr std::size_t kStart = 0;
inline constexpr std::size_t kCode = 1;
inline constexpr std::size_t kNumber = 2;
inline constexpr std::size_t kLength = 4;
inline constexpr std::size_t kReserved = 6;
inline constexpr std::size_t kData = 8;
inline constexpr std::size_t kChecksum = 136;
inline constexpr std::size_t kTrailer = 138;
}  // namespace command_at

static_assert(command_at::kReserved + 2 == command_at::kData);
static_assert(command_at::kData + kCommandDataSize == command_at::kChecksum);
static_assert(command_at::kTrailer + 2 == kCommandFrameSize);

inline constexpr std::size_t kResponseFrameSize = 71;
inline constexpr std::size_t kPayloadSize = 62;

namespace response_at {
// Response layout: '~' at 0, four marker bytes 1..4, code at 5, 62 payload bytes 6..67, payload
// sum 68..69 and 0x0D at 70.
inline constexpr std::size_t kStart = 0;
inline constexpr std::size_t kMarker = 1;
inline constexpr std::size_t kCode = 5;
inline constexpr std::size_t kPayload = 6;
inline constexpr std::size_t kPayloadSum = 68;
inline constexpr std::size_t kEnd = 70;
}  // namespace response_at

static_assert(response_at::kMarker + 4 == response_at::kCode);
static_assert(response_at::kPayload + kPayloadSize == response_at::kPayloadSum);
static_assert(response_at::kEnd + 1 == kResponseFrameSize);

inline constexpr std::uint8_t kCommandStart = '*';
inline constexpr std::uint8_t kResponseStart = '~';
inline constexpr std::uint8_t kResponseEnd = 0x0D;

using CommandBytes = std::array<std::uint8_t, kCommandFrameSize>;
using CommandData = std::array<std::uint8_t, kCommandDataSize>;
using ResponseBytes = std::array<std::uint8_t, kResponseFrameSize>;
using Payload = std::array<std::uint8_t, kPayloadSize>;

struct Command {
  char code = 0;
  // Number and length are kept as read; DecodeCommand does not check them, and Describe flags
  // values outside its per-code table.
  std::uint16_t number = 0;
  std::uint16_t length = 0;
  CommandData data{};
};

enum class FrameFault { BadStart, BadChecksum, NonZeroReserved, NonZeroTrailer };

std::string_view ToString(FrameFault fault);

// Sum of bytes 1..134: neither the start byte nor the last data byte is summed.
std::uint16_t CommandChecksum(const CommandBytes& frame);

// 0x55 plus the payload bytes.
std::uint16_t PayloadChecksum(const Payload& payload);

std::variant<Command, FrameFault> DecodeCommand(const CommandBytes& frame);

ResponseBytes EncodeResponse(char code, const Payload& payload, std::uint16_t payloadSum);
ResponseBytes EncodeResponse(char code, const Payload& payload);

}  // namespace tavel::sim
