/*
 * Checks and decodes 140-byte command frames and builds 71-byte response frames, using the offsets
 * from frames.h. Both checksums are 16-bit byte sums that wrap modulo 65536; they differ only in
 * which bytes are summed and the starting value.
 */
#include "core/frames.h"

#include "core/wire.h"

#include <algorithm>
#include <numeric>

namespace tavel::sim {
namespace {

constexpr std::array<std::uint8_t, 4> kMarker{'H', 'E', 'A', 'D'};
constexpr std::size_t kSummedFirst = command_at::kCode;
constexpr std::size_t kSummedEnd = command_at::kChecksum - 1;  // excludes the last data byte

// Adds in 16 bits, so overflow wraps: 0xFFFF plus 2 gives 1.
std::uint16_t Sum16(std::span<const std::uint8_t> bytes, std::uint16_t start) {
  return std::accumulate(bytes.begin(), bytes.end(), start, [](std::uint16_t sum, std::uint8_t byte) {
    return static_cast<std::uint16_t>(sum + byte);
  });
}

bool AllZero(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t byte) { return byte == 0; });
}

}  // namespace

std::string_view ToString(FrameFault fault) {
  switch (fault) {
    case FrameFault::BadStart: return "bad start";
    case FrameFault::BadChecksum: return "bad checksum";
    case FrameFault::NonZeroReserved: return "reserved bytes not zero";
    case FrameFault::NonZeroTrailer: return "trailer bytes not zero";
  }
  // Reached only for a value outside the four enumerators, since every named case returns.
  return "unknown fault";
}

std::uint16_t CommandChecksum(const CommandBytes& frame) {
  const std::span<const std::uint8_t> summed{frame.begin() + kSummedFirst, frame.begin() + kSummedEnd};
  return Sum16(summed, 0);
}

std::uint16_t PayloadChecksum(const Payload& payload) { return Sum16(payload, 0x55); }

// Checks run in the order start, checksum, reserved, trailer, and only the first failure is
// reported. Fields are read only after all checks pass, so a Command always comes from a frame
// whose checksum matched.
std::variant<Command, FrameFault> DecodeCommand(const CommandBytes& frame) {
  const std::span<const std::uint8_t> bytes{frame};
  if (frame[command_at::kStart] != kCommandStart) {
    return FrameFault::BadStart;
  }
  if (ReadU16Le(bytes, command_at::kChecksum) != CommandChecksum(frame)) {
    return FrameFault::BadChecksum;
  }
  if (!AllZero(bytes.subspan(command_at::kReserved, 2))) {
    return FrameFault::NonZeroReserved;
  }
  if (!AllZero(bytes.subspan(command_at::kTrailer, 2))) {
    return FrameFault::NonZeroTrailer;
  }
  Command command;
  command.code = static_cast<char>(frame[command_at::kCode]);
  command.number = ReadU16Le(bytes, command_at::kNumber);
  command.length = ReadU16Le(bytes, command_at::kLength);
  std::copy_n(frame.begin() + command_at::kData, kCommandDataSize, command.data.begin());
  return command;
}

// Takes the sum as given rather than computing it, so a frame whose sum disagrees with its payload
// can be built; the two-argument form below supplies PayloadChecksum. The sum is stored at 68 with
// WriteU16Be, unlike the command checksum, which is read with ReadU16Le.
ResponseBytes EncodeResponse(char code, const Payload& payload, std::uint16_t payloadSum) {
  ResponseBytes frame{};
  frame[response_at::kStart] = kResponseStart;
  std::copy(kMarker.begin(), kMarker.end(), frame.begin() + response_at::kMarker);
  frame[response_at::kCode] = static_cast<std::uint8_t>(code);
  std::copy(payload.begin(), payload.end(), frame.begin() + response_at::kPayload);
  WriteU16Be(frame, response_at::kPayloadSum, payloadSum);
  frame[response_at::kEnd] = kResponseEnd;
  return frame;
}

ResponseBytes EncodeResponse(char code, const Payload& payload) {
  return EncodeResponse(code, payload, PayloadChecksum(payload));
}

}  // namespace tavel::sim
