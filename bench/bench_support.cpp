/*
 * Helpers the bench measures with. They sum up a sample, find turnaround and upload spans in
 * simulator trace frames, read this process's CPU and a monotonic clock, read a memory figure from
 * /proc, and print result lines that can also be appended to a file.
 */
#include "bench/bench_support.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace tavel::bench {

// The values are taken by copy so that sorting leaves the caller's vector alone. On empty input
// the count is 0 and every figure stays 0. p99 is nearest-rank: rank = ceil(0.99·n) and the index
// is rank−1, clamped. With n=100 the rank is 99, giving index 98; with n=1 the index is 0. An even
// n averages the two middle values, so n=4 averages indices 1 and 2.
Spread SpreadOf(std::vector<double> values) {
  Spread spread;
  spread.count = values.size();
  if (values.empty()) return spread;
  std::sort(values.begin(), values.end());
  const auto at = [&](double q) {
    const auto rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(values.size())));
    return values[std::min(values.size() - 1, rank == 0 ? 0 : rank - 1)];
  };
  spread.median = values.size() % 2 == 1 ? values[values.size() / 2]
                                         : (values[values.size() / 2 - 1] + values[values.size() / 2]) / 2;
  spread.p99 = at(0.99);
  spread.max = values.back();
  return spread;
}

// Each tx frame coded 'G', 'N' or 'T' is paired with the first later non-tx frame, skipping other
// tx frames. A tx frame with no later non-tx frame adds no gap. Microseconds are divided by 1000.
std::vector<double> TurnaroundsMs(const std::vector<TraceFrame>& trace) {
  std::vector<double> gaps;
  for (std::size_t i = 0; i < trace.size(); ++i) {
    const TraceFrame& answer = trace[i];
    if (!answer.tx || (answer.code != 'G' && answer.code != 'N' && answer.code != 'T')) continue;
    for (std::size_t j = i + 1; j < trace.size(); ++j) {
      if (trace[j].tx) continue;
      gaps.push_back(static_cast<double>(trace[j].firstUs - answer.lastUs) / 1000.0);
      break;
    }
  }
  return gaps;
}

// The begin index is the last non-tx 'g' frame, since the loop does not stop early. The end index
// is the first tx 'Q' at or after it. If either is absent, found stays false. The counts include
// both ends, and answers counts the tx frames.
UploadWindow FindUploadWindow(const std::vector<TraceFrame>& trace) {
  UploadWindow window;
  std::size_t begin = trace.size();
  for (std::size_t i = 0; i < trace.size(); ++i) {
    if (!trace[i].tx && trace[i].code == 'g') begin = i;
  }
  std::size_t end = trace.size();
  for (std::size_t i = begin; i < trace.size(); ++i) {
    if (trace[i].tx && trace[i].code == 'Q') {
      end = i;
      break;
    }
  }
  if (begin == trace.size() || end == trace.size()) return window;
  window.found = true;
  window.seconds = static_cast<double>(trace[end].lastUs - trace[begin].firstUs) / 1e6;
  for (std::size_t i = begin; i <= end; ++i) {
    window.bytes += trace[i].wireBytes;
    ++window.frames;
    window.answers += trace[i].tx ? 1 : 0;
  }
  return window;
}

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The value is the steady clock since its own epoch, so only differences between calls mean
// anything.
double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The rfind(key, 0) == 0 test checks for a prefix. stol skips the spaces after the colon and stops
// before the unit. A missing file or field gives −1.
long StatusKiB(pid_t pid, const char* field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
  }
  return -1;
}

void Results::Add(const std::string& figure, const std::string& measured, const std::string& target,
                  std::optional<bool> met) const {
  // nullopt gives "-", true gives "yes", false gives "NO".
  const char* verdict = !met ? "-" : *met ? "yes" : "NO";
  std::printf("  %-44s %-28s target %-14s %s\n", figure.c_str(), measured.c_str(), target.c_str(), verdict);
  std::fflush(stdout);
  if (path_.empty()) return;
  // The file is reopened in append mode for each line, so earlier runs' lines stay.
  std::ofstream(path_, std::ios::app)
      << figure << '\t' << measured << '\t' << target << '\t' << verdict << '\n';
}

std::string Fixed(double value, int decimals) {
  std::ostringstream text;
  text.setf(std::ios::fixed);
  text.precision(decimals);
  text << value;
  return text.str();
}

}  // namespace tavel::bench
