#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tavel::cli {

// Where one port's command stands.
struct StatusSample {
  std::string text;  // the phase: the caption over the window's progress bar, or the command line's own
  int percent = -1;  // the window's progress bar; below 0 when it is hidden
  int done = 0;      // blocks (or test frames) done and their total; total 0 when none
  int total = 0;
  double bytesPerSecond = 0;
  double secondsLeft = -1;  // below 0 when unknown
};

// One line for a terminal or a log: "COM10 Загрузка нового ПО [#####     ] 45% 230/512 612 B/s 0:59 left".
std::string FormatStatus(int port, const StatusSample& sample);

// The same sample as one line between processes, and back.
std::string EncodeStatus(const StatusSample& sample);
std::optional<StatusSample> DecodeStatus(const std::string& line);

// Status lines of one or several ports on standard error: on a terminal one
// line per port redrawn in place, messages printed above them; otherwise
// plain lines when the phase changes and every few seconds.
class StatusDisplay {
 public:
  StatusDisplay(std::vector<int> ports, bool terminal, std::ostream& out);
  void Update(int port, const StatusSample& sample);
  void Message(const std::string& line);
  // The last state of every port stays on the screen.
  void Finish();

 private:
  struct Line {
    StatusSample sample;
    std::string phase;  // of the last plain line
    std::string shown;
    std::chrono::steady_clock::time_point printedAt;
  };
  void Redraw();
  void ClearLines();

  std::vector<int> ports_;
  bool terminal_;
  std::ostream& out_;
  std::map<int, Line> lines_;
  bool drawn_ = false;
};

}  // namespace tavel::cli
