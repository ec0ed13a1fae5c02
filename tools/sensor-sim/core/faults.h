#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <vector>

namespace tavel::sim {

struct FaultPlan {
  double badSum = 0;              // 'T' answers with a wrong payload sum
  double repeat = 0;              // 'R' instead of the answer
  double noise = 0;               // stray bytes before a frame
  double drop = 0;                // per outgoing byte
  std::optional<char> stallCode;  // the first answer with this code stops halfway, once
};

// Each kind of fault draws from its own generator, so enabling one kind does not
// shift the decisions of another for the same seed.
class FaultInjector {
 public:
  FaultInjector(const FaultPlan& plan, std::uint32_t seed);

  bool CorruptSum();
  bool ReplaceWithRepeat();
  std::vector<std::uint8_t> Noise();
  bool Stall(char code);
  std::vector<std::uint8_t> Drop(std::span<const std::uint8_t> bytes);

 private:
  FaultPlan plan_;
  std::mt19937 sumRng_;
  std::mt19937 repeatRng_;
  std::mt19937 noiseRng_;
  std::mt19937 dropRng_;
  bool stalled_ = false;
};

}  // namespace tavel::sim
