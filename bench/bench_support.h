#pragma once

// What the bench measures with: figures from the simulator's trace, the
// process's own use, and the table of results.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/sim_trace.h"

namespace tavel::bench {

using Bytes = std::vector<std::uint8_t>;
using testing::TraceFrame;

struct Spread {
  std::size_t count = 0;
  double median = 0;
  double p99 = 0;
  double max = 0;
};
Spread SpreadOf(std::vector<double> values);

// Milliseconds from the last byte of every answer the tool replies to
// ('G', 'N', 'T') to the first byte of the tool's next frame.
std::vector<double> TurnaroundsMs(const std::vector<TraceFrame>& trace);

// The span of one upload in a trace, from the first byte of the 'g' frame to
// the last byte of the 'Q' answer, with every byte on the line in between.
struct UploadWindow {
  bool found = false;
  double seconds = 0;
  std::size_t bytes = 0;
  std::size_t frames = 0;
  std::size_t answers = 0;
  double wireSeconds() const { return static_cast<double>(bytes) * 10.0 / 4800.0; }
};
UploadWindow FindUploadWindow(const std::vector<TraceFrame>& trace);

double CpuSeconds();                           // this process, user plus system
double WallSeconds();                          // monotonic
long StatusKiB(pid_t pid, const char* field);  // a "VmRSS:" style line of /proc/<pid>/status, -1 if absent

// Prints a figure and appends "figure<TAB>measured<TAB>target<TAB>met" to the
// results file, if any; a figure without a target has no verdict.
class Results {
 public:
  explicit Results(std::string path) : path_(std::move(path)) {}
  void Add(const std::string& figure, const std::string& measured, const std::string& target,
           std::optional<bool> met) const;

 private:
  std::string path_;
};

std::string Fixed(double value, int decimals);

}  // namespace tavel::bench
