#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/bench_support.h"

namespace tavel::bench {

struct Settings {
  std::string mode = "figures";
  std::string simPath = TAVEL_SIM_PATH;
  std::string results;
  bool paced = true;
  bool keep = false;
  int idleSeconds = 30;
  int runs = 100;
  std::uint32_t seed = 1;
  int uploadsPerKind = 4;
  double corruptRate = 0.01;
  std::vector<std::string> simArgs;  // mode "idle" only
};

// The line figures: turnaround, unpaced and paced upload, CPU.
int Figures(const Settings& settings, const Results& results);
// Uploads under recoverable faults, with the bench's memory watched.
int Soak(const Settings& settings, const Results& results);
// Corruption the frame checksum lets through.
int Undetected(const Settings& settings, const Results& results);
// The idle load alone, against a simulator with extra arguments.
int Idle(const Settings& settings, const Results& results);

}  // namespace tavel::bench
