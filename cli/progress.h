#pragma once

#include <chrono>
#include <functional>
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
// With a total the percent is the one of the counts: the window's bar lags behind them.
std::string FormatStatus(const std::string& label, const StatusSample& sample);

// The same sample as one line between processes, and back.
std::string EncodeStatus(const StatusSample& sample);
std::optional<StatusSample> DecodeStatus(const std::string& line);

// Status lines of one or several ports, each named by its label. On a
// terminal one line per port, cut to the terminal's width, redrawn in place
// below whatever else was printed; otherwise plain lines when the phase
// changes and every few seconds.
class StatusDisplay {
 public:
  // terminalColumns gives the terminal's current width, asked at every
  // redraw; 0 or no function when `out` is not a terminal.
  StatusDisplay(std::vector<std::string> labels, std::function<int()> terminalColumns, std::ostream& out);
  void Update(const std::string& label, const StatusSample& sample);
  // Takes the status lines away, runs `print`, which writes to another stream
  // on the same terminal and flushes it, and draws them again below.
  void Above(const std::function<void()>& print);
  // Above for one line on the display's own stream.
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
  int Columns();
  std::vector<std::string> Rows(int columns);
  void Redraw();
  void Wipe(int columns);
  void Draw(int columns);

  std::vector<std::string> labels_;
  std::function<int()> terminalColumns_;
  bool terminal_;
  int lastColumns_ = 0;
  std::ostream& out_;
  std::map<std::string, Line> lines_;
  std::vector<std::string> drawn_;  // the rows as drawn last, each cut to the width of then
  int drawnColumns_ = 0;
};

}  // namespace tavel::cli
