/*
 * Decides each fault by a draw from one of four generators, all seeded from the same seed with
 * stream numbers 1 to 4. Noise yields either nothing or a burst of one to eight bytes, Drop
 * filters outgoing bytes with one draw per byte, and Stall fires at most once.
 */
#include "core/faults.h"

namespace tavel::sim {
namespace {

constexpr std::uint8_t kResponseStartByte = '~';
constexpr std::uint32_t kMaxNoiseBurst = 8;

std::mt19937 MakeRng(std::uint32_t seed, std::uint32_t stream) {
  std::seed_seq sequence{seed, stream};
  return std::mt19937{sequence};
}

// Compares raw 32-bit draws so that the decisions do not depend on a library's distributions.
bool Chance(std::mt19937& rng, double rate) {
  if (rate <= 0) {
    return false;
  }
  if (rate >= 1) {
    return true;
  }
  // A rate of 0.25 gives the threshold 2^32/4 = 1073741824, so a quarter of draws pass. Rates of 0
  // or less and 1 or more return without drawing.
  return rng() < static_cast<std::uint64_t>(rate * 4294967296.0);
}

std::uint8_t StrayByte(std::mt19937& rng) {
  // Draws 0..254 and shifts values from '~' upward by one, so the result covers every byte except
  // '~'; for example 126 becomes 127 and 254 becomes 255.
  auto byte = static_cast<std::uint32_t>(rng() % 255);
  if (byte >= kResponseStartByte) {
    ++byte;
  }
  return static_cast<std::uint8_t>(byte);
}

}  // namespace

FaultInjector::FaultInjector(const FaultPlan& plan, std::uint32_t seed)
    : plan_(plan),
      sumRng_(MakeRng(seed, 1)),
      repeatRng_(MakeRng(seed, 2)),
      noiseRng_(MakeRng(seed, 3)),
      dropRng_(MakeRng(seed, 4)) {}

bool FaultInjector::CorruptSum() { return Chance(sumRng_, plan_.badSum); }

bool FaultInjector::ReplaceWithRepeat() { return Chance(repeatRng_, plan_.repeat); }

std::vector<std::uint8_t> FaultInjector::Noise() {
  std::vector<std::uint8_t> bytes;
  if (Chance(noiseRng_, plan_.noise)) {
    const std::uint32_t count = 1 + noiseRng_() % kMaxNoiseBurst;
    for (std::uint32_t i = 0; i < count; ++i) {
      bytes.push_back(StrayByte(noiseRng_));
    }
  }
  return bytes;
}

bool FaultInjector::Stall(char code) {
  if (stalled_ || plan_.stallCode != code) {
    return false;
  }
  stalled_ = true;
  return true;
}

std::vector<std::uint8_t> FaultInjector::Drop(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> kept;
  for (const std::uint8_t byte : bytes) {
    if (!Chance(dropRng_, plan_.drop)) {
      kept.push_back(byte);
    }
  }
  return kept;
}

}  // namespace tavel::sim
