// Mode "figures": the line figures against the simulator, an unpaced upload
// for the turnaround and the upload time, then a paced line for the upload
// against the wire time and the CPU share, idle and uploading.

#include <cstdio>
#include <optional>

#include "bench/bench_window.h"
#include "bench/modes.h"
#include "tests/support/byte_files.h"

namespace tavel::bench {

namespace {

// Two decimals, for example "0.42 ms".
std::string Ms(double value) { return Fixed(value, 2) + " ms"; }

}  // namespace

// Returns how many runs gave a wrong image or no upload window, or 2 when a simulator does not
// come up. A missed target only shows in its verdict.
int Figures(const Settings& settings, const Results& results) {
  Bench bench(settings.simPath, settings.keep);
  const Bytes image = testing::RandomImage(kFullImage, settings.seed);
  int failures = 0;

  std::printf("unpaced upload of %zu bytes\n", kFullImage);
  if (!bench.StartSim({"--image-size", std::to_string(kFullImage)}) || !bench.OpenInLoader()) {
    std::fprintf(stderr, "the simulator did not come up\n");
    return 2;
  }
  // Up to 120 s overall, with 10 s without a state change counting as stuck.
  Outcome outcome = bench.Upload(image, 120000, 10000);
  // Exact needs the Done outcome and the simulator's written image to equal the one sent.
  bool exact = outcome == Outcome::Done && testing::ReadFile(bench.Out()) == image;
  auto trace = testing::ReadTrace(bench.Trace());
  const Spread turn = SpreadOf(TurnaroundsMs(trace));
  const UploadWindow unpaced = FindUploadWindow(trace);
  std::printf("  outcome %s, byte-exact %s, %zu turnarounds, %zu frames in the window\n", Name(outcome),
              exact ? "yes" : "no", turn.count, unpaced.frames);
  if (!exact || !unpaced.found) ++failures;
  // Each turnaround and time verdict also requires the exact image, so a broken upload never
  // passes on speed.
  results.Add("1. turnaround median", Ms(turn.median), "<= 0.5 ms", exact && turn.median <= 0.5);
  results.Add("1. turnaround p99", Ms(turn.p99), "<= 2 ms", exact && turn.p99 <= 2);
  results.Add("1. turnaround max", Ms(turn.max), "-", std::nullopt);
  results.Add("2. unpaced 65535-byte upload", Fixed(unpaced.seconds, 3) + " s", "<= 2 s",
              exact && unpaced.found && unpaced.seconds <= 2);
  bench.ClosePort();

  // Without pacing, only the unpaced figures are taken.
  if (!settings.paced) return failures;
  std::printf("paced line: %d s idle with the port open, then the upload (about 4 minutes)\n",
              settings.idleSeconds);
  if (!bench.StartSim({"--pace", "--image-size", std::to_string(kFullImage)}) || !bench.OpenInLoader()) {
    std::fprintf(stderr, "the paced simulator did not come up\n");
    return 2;
  }
  double cpu = CpuSeconds();
  double wall = WallSeconds();
  // The predicate never holds, so this runs the full idle time in 1 s steps with the port open and
  // the window's timers live.
  bench.Spin([] { return false; }, settings.idleSeconds * 1000, 1000);
  // CPU share in percent over the same wall span. For example, 0.03 s of CPU over 10 s is 0.3 %.
  const double idleShare = (CpuSeconds() - cpu) / (WallSeconds() - wall) * 100;
  // The idle figure passes only if the tool is still in loader mode after idling.
  const bool idleInLoader = bench.form->Timer3->Enabled();

  cpu = CpuSeconds();
  wall = WallSeconds();
  // Up to 600 s, polling every 250 ms so the bench's own checks add little to the measured CPU.
  outcome = bench.Upload(image, 600000, 10000, 250);
  const double uploadShare = (CpuSeconds() - cpu) / (WallSeconds() - wall) * 100;
  exact = outcome == Outcome::Done && testing::ReadFile(bench.Out()) == image;
  trace = testing::ReadTrace(bench.Trace());
  const UploadWindow paced = FindUploadWindow(trace);
  const Spread pacedTurn = SpreadOf(TurnaroundsMs(trace));
  // The wire time is 10 bits per byte at 4800 baud, so 4800 bytes take 10 s. The ratio is 0 when
  // no window was found.
  const double ratio = paced.found ? paced.seconds / paced.wireSeconds() : 0;
  std::printf("  outcome %s, byte-exact %s; window %.3f s for %zu bytes in %zu frames, wire time %.3f s\n",
              Name(outcome), exact ? "yes" : "no", paced.seconds, paced.bytes, paced.frames,
              paced.wireSeconds());
  // The paced simulator writes a byte at the start of its byte time; a real line
  // delivers the last byte of every answer one byte time later.
  const double lineEnd =
      (paced.seconds + static_cast<double>(paced.answers) * 10.0 / 4800.0) / paced.wireSeconds();
  // This corrected ratio is printed only; the results table gets the raw ratio.
  std::printf("  with each answer's last byte at the end of its byte time the ratio is %.4f\n", lineEnd);
  std::printf("  paced turnaround: median %.2f ms, p99 %.2f ms, max %.2f ms over %zu answers\n",
              pacedTurn.median, pacedTurn.p99, pacedTurn.max, pacedTurn.count);
  if (!exact || !paced.found) ++failures;
  results.Add("3. paced upload / wire time", Fixed(ratio, 4) + " (" + Fixed(paced.seconds, 1) + " s)",
              "<= 1.01", exact && paced.found && ratio <= 1.01);
  results.Add("4. CPU idle, port open", Fixed(idleShare, 2) + " %", "<= 0.3 %",
              idleInLoader && idleShare <= 0.3);
  results.Add("4. CPU during paced upload", Fixed(uploadShare, 2) + " %", "<= 2 %",
              exact && uploadShare <= 2);
  bench.ClosePort();
  return failures;
}

}  // namespace tavel::bench
