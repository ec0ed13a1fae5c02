// Mode "idle": the idle figure alone, to see what the idle load is made of.

#include <cstdio>
#include <string>

#include "bench/bench_window.h"
#include "bench/modes.h"

namespace tavel::bench {

int Idle(const Settings& settings, const Results& results) {
  Bench bench(settings.simPath, settings.keep);
  // Without announcements the loader may stay unseen; the port is open all the same.
  if (!bench.StartSim(settings.simArgs) || (!bench.OpenInLoader() && !bench.form->IsPortOpen())) {
    std::fprintf(stderr, "the simulator did not come up\n");
    return 2;
  }
  const double cpu = CpuSeconds();
  const double wall = WallSeconds();
  bench.Spin([] { return false; }, settings.idleSeconds * 1000, 1000);
  const double share = (CpuSeconds() - cpu) / (WallSeconds() - wall) * 100;
  std::string args;
  for (const auto& arg : settings.simArgs) args += " " + arg;
  results.Add("CPU idle, port open, simulator" + args, Fixed(share, 2) + " %", "<= 0.3 %", share <= 0.3);
  bench.ClosePort();
  return 0;
}

}  // namespace tavel::bench
