#pragma once

#include "core/frames.h"
#include "core/line_timing.h"

#include <cstdint>
#include <deque>
#include <span>
#include <variant>
#include <vector>

namespace tavel::sim {

// A 140-byte candidate that began with '*', whatever its checksum says.
struct ReceivedFrame {
  CommandBytes bytes{};
  Micros firstByte{};
  Micros lastByte{};
  std::variant<Command, FrameFault> decoded;
};

struct PartialFrame {
  std::vector<std::uint8_t> bytes;
  Micros firstByte{};
  Micros lastByte{};
};

// Cuts the incoming byte stream into command frames: hunts for '*', takes 140 bytes,
// and after a faulty candidate resumes the hunt one byte past its start.
class CommandFramer {
 public:
  std::vector<ReceivedFrame> Push(std::span<const std::uint8_t> bytes, Micros now);

  bool HasPartial() const { return !pending_.empty(); }
  Micros PartialLastByte() const { return pending_.back().at; }
  PartialFrame TakePartial();

 private:
  struct StampedByte {
    std::uint8_t value;
    Micros at;
  };

  void DropUntilStart();
  ReceivedFrame TakeCandidate();

  std::deque<StampedByte> pending_;
};

}  // namespace tavel::sim
