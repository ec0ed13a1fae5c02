// Mode "undetected": block frames corrupted on their way to the sensor, and
// how many of them the frame checksum lets through.

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "bench/bench_window.h"
#include "bench/corrupting_port.h"
#include "bench/modes.h"
#include "tests/support/byte_files.h"

namespace tavel::bench {

namespace {

// Pairs a corruption kind with the label used both in the printed line and in the result row.
struct KindPlan {
  Corruption kind;
  const char* name;
};

}  // namespace

// For each kind, every upload goes through a port wrapped in CorruptingPort; each frame the
// wrapper changed is then looked up in the simulator's trace to see whether the sensor accepted
// it.
int Undetected(const Settings& settings, const Results& results) {
  Bench bench(settings.simPath, settings.keep);
  const KindPlan kinds[] = {
      {Corruption::LastDataByte, "last data byte (135) changed"},
      {Corruption::SwappedBytes, "two summed data bytes swapped"},
      {Corruption::CancellingPair, "+k / -k on two summed data bytes"},
      {Corruption::OneSummedByte, "one summed data byte changed (control)"},
  };
  std::printf(
      "corruption of block frames on the way to the sensor, rate %.3f per frame, %d uploads of %zu bytes per "
      "kind\n",
      settings.corruptRate, settings.uploadsPerKind, kFullImage);
  for (const KindPlan& plan : kinds) {
    int corrupted = 0;
    int accepted = 0;
    int rejected = 0;
    int repeats = 0;
    int blocksWrong = 0;
    int bytesWrong = 0;
    int complete = 0;
    for (int upload = 0; upload < settings.uploadsPerKind; ++upload) {
      // A fresh log per upload, shared between the opener, the CorruptingPort it builds and this
      // loop, which reads it after the upload.
      auto log = std::make_shared<CorruptingPort::Log>();
      // Seed 1, upload 2 gives 104731; the seed does not depend on the kind, so every kind uploads
      // the same images and corrupts with the same seeds.
      const std::uint32_t seed = settings.seed * 104729u + static_cast<std::uint32_t>(upload);
      // Captures plan and settings by reference; the opener is set back to OpenSerialPort once the
      // kind's uploads are over.
      bench.form->PortOpener = [&, log, seed](const std::string& name) {
        OpenResult opened = OpenSerialPort(name);
        // A failed open is passed on unwrapped.
        if (opened.port) {
          opened.port = std::make_unique<CorruptingPort>(std::move(opened.port), plan.kind,
                                                         settings.corruptRate, seed, log);
        }
        return opened;
      };
      const Bytes image = testing::RandomImage(kFullImage, seed);
      Outcome outcome = Outcome::Stuck;
      if (bench.StartSim({"--image-size", std::to_string(kFullImage)}) && bench.OpenInLoader()) {
        outcome = bench.Upload(image, 120000, 10000);
      }
      bench.ClosePort();
      bench.sim.reset();
      // The simulator's verdict on each changed frame, found by its bytes.
      const auto trace = testing::ReadTrace(bench.Trace());
      for (const std::string& hex : log->frames) {
        ++corrupted;
        bool ok = false;
        // Accepted if any frame received by the simulator has the same bytes and status "ok"; the
        // match is on bytes alone, not on position.
        for (const TraceFrame& frame : trace) ok |= !frame.tx && frame.hex == hex && frame.status == "ok";
        (ok ? accepted : rejected) += 1;
      }
      // Counts 'R' answers over all frames the simulator sent in this upload, not only those after
      // a changed frame.
      for (const TraceFrame& frame : trace) repeats += frame.tx && frame.code == 'R' ? 1 : 0;
      // Wrong blocks and bytes are counted for completed uploads only.
      if (outcome != Outcome::Done) continue;
      ++complete;
      const Bytes out = testing::ReadFile(bench.Out());
      // Rounds up, so a partial last block is checked too.
      for (std::size_t block = 0; block * kBlockSize < image.size(); ++block) {
        bool wrong = false;
        for (std::size_t i = block * kBlockSize; i < std::min(image.size(), (block + 1) * kBlockSize); ++i) {
          // Bytes missing from a short output count as wrong.
          const bool differs = i >= out.size() || out[i] != image[i];
          bytesWrong += differs ? 1 : 0;
          wrong |= differs;
        }
        blocksWrong += wrong ? 1 : 0;
      }
    }
    bench.form->PortOpener = OpenSerialPort;
    std::printf(
        "  %-40s changed %3d, rejected %3d, accepted %3d, 'R' answers %3d, blocks wrong %3d, bytes wrong "
        "%4d, "
        "uploads complete %d/%d\n",
        plan.name, corrupted, rejected, accepted, repeats, blocksWrong, bytesWrong, complete,
        settings.uploadsPerKind);
    const std::string measured = std::to_string(accepted) + " of " + std::to_string(corrupted) +
                                 " accepted, " + std::to_string(blocksWrong) + " blocks wrong";
    // Only the control kind gets a verdict: nothing accepted, no wrong block and every upload
    // complete; the other kinds are recorded without one.
    if (plan.kind == Corruption::OneSummedByte) {
      results.Add("6. undetected: " + std::string(plan.name), measured, "0 accepted",
                  accepted == 0 && blocksWrong == 0 && complete == settings.uploadsPerKind);
    } else {
      results.Add("6. undetected: " + std::string(plan.name), measured, "- (protocol)", std::nullopt);
    }
  }
  return 0;
}

}  // namespace tavel::bench
