#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "protocol/codec/frames.h"
#include "tests/support/offscreen_window.h"
#include "tests/support/ports_dir.h"
#include "tests/support/sim_process.h"

namespace tavel::bench {

constexpr int kCom = 100;
constexpr std::size_t kFullImage = 65535;
constexpr std::size_t kBlockSize = cmdframe::kDataSize;

enum class Outcome { Done, RepeatLimit, Stuck, NotStarted };
const char* Name(Outcome outcome);

// One window, one ports directory, one simulator at a time. Every box is
// answered Yes or OK, and counted.
class Bench : public testing::OffscreenWindow {
 public:
  Bench(std::string simPath, bool keep);
  ~Bench();

  std::string Path(const std::string& name) const { return ports_.Path() + "/" + name; }
  std::string Trace() const { return Path("trace.jsonl"); }
  std::string Out() const { return Path("out.bin"); }

  // A new simulator with the trace and the image written back in the folder.
  bool StartSim(std::vector<std::string> args);
  // Runs the window's event loop until `done` holds, asking every `stepMs`.
  bool Spin(const std::function<bool()>& done, int limitMs, int stepMs = 20);
  bool OpenInLoader();
  void ClosePort();
  // Loads `image`, starts the upload (link test first) and waits for the
  // answer to 'q'. No change of the tool's upload state for `stallMs` is stuck.
  Outcome Upload(const Bytes& image, int limitMs, int stallMs, int stepMs = 20);

  std::unique_ptr<testing::SimOnPort> sim;
  int boxCount = 0;
  int limitBoxes = 0;

 private:
  bool keep_;
  std::string simPath_;
  testing::TempPortsDir ports_;
};

}  // namespace tavel::bench
