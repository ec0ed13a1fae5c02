// Mode "soak": uploads of random sizes under recoverable faults, one
// simulator each, with the bench's resident memory after every upload.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>

#include "bench/bench_window.h"
#include "bench/modes.h"
#include "tests/support/byte_files.h"

namespace tavel::bench {

// Each run draws a size, builds a seeded random image, starts a simulator with fixed fault
// options, uploads, sorts the outcome into the tallies and then samples the bench's own VmRSS; the
// tallies become result rows only after the last run.
int Soak(const Settings& settings, const Results& results) {
  Bench bench(settings.simPath, settings.keep);
  // Seeded from settings.seed, so the same seed repeats the same sequence of image sizes.
  std::mt19937 sizes(settings.seed);
  int completed = 0;
  int exact = 0;
  int limited = 0;
  int stuck = 0;
  int mostErrors = 0;
  int linkBoxes = 0;
  std::vector<long> rss;
  const double started = WallSeconds();
  std::printf(
      "soak: %d uploads, seeded faults: --repeat 0.01 --bad-sum 0.05 --noise 0.05 --stall-once --rerequest "
      "700\n",
      settings.runs);
  for (int run = 0; run < settings.runs; ++run) {
    // Uniform over 1..kFullImage inclusive, so every run uploads at least one byte.
    const std::size_t size = std::uniform_int_distribution<std::size_t>(1, kFullImage)(sizes);
    // The image seed mixes the bench seed and the run number: seed 1, run 3 gives 1 * 7919 + 3 =
    // 7922; unsigned arithmetic wraps instead of overflowing.
    const Bytes image = testing::RandomImage(size, settings.seed * 7919u + static_cast<std::uint32_t>(run));
    // Seed 1, run 3 gives simulator seed 1003; it is printed with each run so that run's faults
    // can be replayed.
    const std::uint32_t simSeed = settings.seed * 1000u + static_cast<std::uint32_t>(run);
    const double began = WallSeconds();
    // Taking a snapshot of boxCount lets this run's boxes be counted as a difference.
    const int boxesBefore = bench.boxCount;
    // Stays Stuck when the simulator does not start or the loader does not open it, so such runs
    // land in the stuck tally.
    Outcome outcome = Outcome::Stuck;
    if (bench.StartSim({"--seed", std::to_string(simSeed), "--repeat", "0.01", "--bad-sum", "0.05", "--noise",
                        "0.05", "--stall-once", "--rerequest", "700", "--image-size",
                        std::to_string(size)}) &&
        bench.OpenInLoader()) {
      outcome = bench.Upload(image, 180000, 10000);
    }
    bool same = false;
    if (outcome == Outcome::Done) {
      ++completed;
      // Only completed uploads are compared with the sent image.
      same = testing::ReadFile(bench.Out()) == image;
      exact += same ? 1 : 0;
    }
    if (outcome == Outcome::RepeatLimit) ++limited;
    // A run that never started counts as stuck too.
    if (outcome == Outcome::Stuck || outcome == Outcome::NotStarted) ++stuck;
    const int errors = bench.form->ErrorCount;
    mostErrors = std::max(mostErrors, errors);
    // A stop at the repeat limit brings one box of its own, which is kept out of this count: 3 new
    // boxes with RepeatLimit add 2.
    linkBoxes += bench.boxCount - boxesBefore - (outcome == Outcome::RepeatLimit ? 1 : 0);
    bench.ClosePort();
    bench.sim.reset();
    // Sampled after the port is closed and the simulator reset, so each reading is taken between
    // uploads.
    rss.push_back(StatusKiB(getpid(), "VmRSS"));
    std::printf(
        "  run %3d  seed %6u  %5zu bytes  %-12s exact %-3s errors %2d  boxes %d  %5.2f s  RSS %ld KiB\n",
        run + 1, simSeed, size, Name(outcome), outcome == Outcome::Done ? (same ? "yes" : "NO") : "-", errors,
        bench.boxCount - boxesBefore, WallSeconds() - began, rss.back());
    // Flushing shows each run at once when stdout is a file or a pipe.
    std::fflush(stdout);
  }
  // rss holds one sample per run; Parse rejects runs below 1, so front and back exist.
  const long first = rss.front();
  const long last = rss.back();
  const long peak = *std::max_element(rss.begin(), rss.end());
  // With 100 runs this is index 50, the 51st sample; the growth row uses last minus this.
  const long middle = rss[rss.size() / 2];
  std::printf("  %.0f s in all; highest error count %d (the limit is 20); %d link-test boxes answered Yes\n",
              WallSeconds() - started, mostErrors, linkBoxes);
  results.Add("6. soak: completed uploads",
              std::to_string(completed) + " of " + std::to_string(settings.runs), "-", std::nullopt);
  results.Add("6. soak: byte-exact of completed", std::to_string(exact) + " of " + std::to_string(completed),
              "all", exact == completed);
  results.Add("6. soak: stopped at the repeat limit", std::to_string(limited), "-", std::nullopt);
  // Passes only when no run was stuck or failed to start.
  results.Add("6. soak: stuck (10 s without progress)", std::to_string(stuck), "0", stuck == 0);
  results.Add("6. soak: bench RSS first / last / max",
              std::to_string(first) + " / " + std::to_string(last) + " / " + std::to_string(peak) + " KiB",
              "-", std::nullopt);
  // The first uploads settle the allocator; a leak per upload keeps growing after them.
  results.Add("6. soak: bench RSS growth over the second half", std::to_string(last - middle) + " KiB",
              "<= 64 KiB", last - middle <= 64);
  return 0;
}

}  // namespace tavel::bench
