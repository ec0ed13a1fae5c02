#include "cli/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace tavel::cli {
namespace {

constexpr int kBarWidth = 20;
constexpr auto kPlainInterval = std::chrono::seconds(5);
constexpr const char* kStatusTag = "@status ";

std::string Duration(double seconds) {
  const long whole = std::lround(seconds);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  return text;
}

// Columns of a UTF-8 text, one per code point: the texts are Cyrillic, one
// column each.
int CodePoints(const std::string& text) {
  return static_cast<int>(std::count_if(
      text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The first `columns` code points, control characters made spaces: a line
// break or tab inside would move the cursor where the row count does not expect.
std::string TerminalRow(const std::string& text, int columns) {
  std::string row;
  int taken = 0;
  for (char c : text) {
    const bool starts = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (starts && taken++ == columns) break;
    row += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
  }
  return row;
}

}  // namespace

std::string FormatStatus(const std::string& label, const StatusSample& sample) {
  std::ostringstream line;
  line << label << ' ' << sample.text;
  long long percent = sample.percent;
  if (sample.total > 0) percent = std::max(0LL, static_cast<long long>(sample.done) * 100 / sample.total);
  if (percent >= 0) {
    const int filled = static_cast<int>(std::min(percent, 100LL)) * kBarWidth / 100;
    line << " [" << std::string(static_cast<std::size_t>(filled), '#')
         << std::string(static_cast<std::size_t>(kBarWidth - filled), ' ') << "] " << percent << '%';
  }
  if (sample.total > 0) line << ' ' << sample.done << '/' << sample.total;
  if (sample.bytesPerSecond > 0) line << ' ' << std::lround(sample.bytesPerSecond) << " B/s";
  if (sample.secondsLeft >= 0) line << ' ' << Duration(sample.secondsLeft) << " left";
  return line.str();
}

std::string EncodeStatus(const StatusSample& sample) {
  std::ostringstream line;
  line << kStatusTag << sample.percent << ' ' << sample.done << ' ' << sample.total << ' '
       << sample.bytesPerSecond << ' ' << sample.secondsLeft << ' ' << sample.text;
  return line.str();
}

std::optional<StatusSample> DecodeStatus(const std::string& line) {
  if (line.rfind(kStatusTag, 0) != 0) return std::nullopt;
  std::istringstream in(line.substr(std::char_traits<char>::length(kStatusTag)));
  StatusSample sample;
  if (!(in >> sample.percent >> sample.done >> sample.total >> sample.bytesPerSecond >> sample.secondsLeft)) {
    return std::nullopt;
  }
  in.get();
  std::getline(in, sample.text);
  return sample;
}

StatusDisplay::StatusDisplay(std::vector<std::string> labels, std::function<int()> terminalColumns,
                             std::ostream& out)
    : labels_(std::move(labels)), terminalColumns_(std::move(terminalColumns)), out_(out) {
  lastColumns_ = terminalColumns_ ? terminalColumns_() : 0;
  terminal_ = lastColumns_ > 0;
}

// A terminal that fails to tell its width once keeps the width it had.
int StatusDisplay::Columns() {
  const int columns = terminalColumns_();
  if (columns > 0) lastColumns_ = columns;
  return lastColumns_;
}

void StatusDisplay::Update(const std::string& label, const StatusSample& sample) {
  if (std::find(labels_.begin(), labels_.end(), label) == labels_.end()) labels_.push_back(label);
  Line& line = lines_[label];
  line.sample = sample;
  const std::string text = FormatStatus(label, sample);
  if (terminal_) {
    line.shown = text;
    Redraw();
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  const bool phaseChanged = sample.text != line.phase;
  if (text == line.shown || (!phaseChanged && now - line.printedAt < kPlainInterval)) return;
  line.phase = sample.text;
  line.shown = text;
  line.printedAt = now;
  out_ << text << '\n' << std::flush;
}

void StatusDisplay::Above(const std::function<void()>& print) {
  const bool shown = !drawn_.empty();
  if (shown) Wipe(Columns());
  out_ << std::flush;
  print();
  if (shown) {
    Draw(Columns());
    out_ << std::flush;
  }
}

void StatusDisplay::Message(const std::string& message) {
  Above([&] { out_ << message << '\n' << std::flush; });
}

void StatusDisplay::Finish() {
  if (terminal_) return;
  for (const std::string& label : labels_) {
    Line& line = lines_[label];
    const std::string text = FormatStatus(label, line.sample);
    if (line.sample.text.empty() || text == line.shown) continue;
    line.shown = text;
    out_ << text << '\n';
  }
  out_ << std::flush;
}

// One column short of the width: some consoles wrap as soon as the last
// column is written. A port not heard from yet shows its label.
std::vector<std::string> StatusDisplay::Rows(int columns) {
  std::vector<std::string> rows;
  for (const std::string& label : labels_) {
    const std::string& shown = lines_[label].shown;
    rows.push_back(TerminalRow(shown.empty() ? label : shown, columns - 1));
  }
  return rows;
}

void StatusDisplay::Redraw() {
  const int columns = Columns();
  if (columns == drawnColumns_ && Rows(columns) == drawn_) return;
  Wipe(columns);
  Draw(columns);
  out_ << std::flush;
}

// Moves back to the first status row and erases from there down. Each row was
// drawn one column short of the width of then, so it took one row without
// wrapping; a terminal narrowed since rewraps it (as most terminals do now,
// keeping the cursor after the same text), so it takes as many rows as the
// current width needs. Moving up from the cursor, rather than back to a saved
// position, stays right when drawing at the bottom scrolled the screen or a
// rewrap of longer lines above moved everything down. (A terminal that cuts
// rows on narrowing instead, like xterm, loses that many more rows above on
// the first redraw after it.)
void StatusDisplay::Wipe(int columns) {
  if (drawn_.empty()) return;
  int rows = 0;
  for (const std::string& row : drawn_) rows += std::max(1, (CodePoints(row) + columns - 1) / columns);
  out_ << "\r\x1b[" << rows << "A\x1b[J";
  drawn_.clear();
}

void StatusDisplay::Draw(int columns) {
  drawn_ = Rows(columns);
  for (const std::string& row : drawn_) out_ << row << '\n';
  drawnColumns_ = columns;
}

}  // namespace tavel::cli
