// Hosts the real window offscreen against the simulator process; each mode
// is a file of its own: "figures" (the line figures), "soak" (uploads under
// recoverable faults), "undetected" (corruption the frame checksum lets
// through) and "idle" (the idle load alone).

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/modes.h"
#include "tests/support/offscreen_window.h"

namespace tavel::bench {
namespace {

// Mode words may appear anywhere and the last one wins; value() advances i and yields an empty
// string when the option is last, so a trailing "--runs" gives atoi("") = 0 and fails the final
// check.
bool Parse(int argc, char** argv, Settings& settings) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (arg == "figures" || arg == "soak" || arg == "undetected" || arg == "idle")
      settings.mode = arg;
    else if (arg == "--sim-arg")
      settings.simArgs.push_back(value());
    else if (arg == "--sim")
      settings.simPath = value();
    else if (arg == "--results")
      settings.results = value();
    else if (arg == "--no-paced")
      settings.paced = false;
    else if (arg == "--keep")
      settings.keep = true;
    else if (arg == "--idle-seconds")
      settings.idleSeconds = std::atoi(value().c_str());
    else if (arg == "--runs")
      settings.runs = std::atoi(value().c_str());
    else if (arg == "--seed")
      settings.seed = static_cast<std::uint32_t>(std::strtoul(value().c_str(), nullptr, 10));
    else if (arg == "--uploads-per-kind")
      settings.uploadsPerKind = std::atoi(value().c_str());
    else if (arg == "--corrupt-rate")
      settings.corruptRate = std::atof(value().c_str());
    else
      return false;
  }
  // Only these three counts are range-checked; the seed, rate and paths are taken as parsed.
  return settings.runs > 0 && settings.idleSeconds > 0 && settings.uploadsPerKind > 0;
}

}  // namespace
}  // namespace tavel::bench

int main(int argc, char** argv) {
  using namespace tavel::bench;
  Settings settings;
  if (!Parse(argc, argv, settings)) {
    std::fprintf(stderr,
                 "usage: tavel-upload-bench [figures|soak|undetected|idle] [--sim PATH] [--results FILE] "
                 "[--no-paced] [--keep]\n"
                 "       [--idle-seconds N] [--runs N] [--seed N] [--uploads-per-kind N] [--corrupt-rate R]\n"
                 "       [--sim-arg ARG]...\n");
    return 2;
  }
  // Created only after parsing succeeds, so a usage error starts no application; it gets the full
  // argv, bench options included.
  tavel::testing::OffscreenApp app(argc, argv);
  // One Results is built and handed to whichever mode runs.
  const Results results(settings.results);
  if (settings.mode == "soak") return Soak(settings, results);
  if (settings.mode == "undetected") return Undetected(settings, results);
  if (settings.mode == "idle") return Idle(settings, results);
  // Any other mode, the default "figures" included, runs Figures.
  return Figures(settings, results);
}
