#include "cli/progress.h"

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

}  // namespace

std::string FormatStatus(int port, const StatusSample& sample) {
  std::ostringstream line;
  line << "COM" << port << ' ' << sample.text;
  if (sample.percent >= 0) {
    const int filled = std::min(sample.percent, 100) * kBarWidth / 100;
    line << " [" << std::string(static_cast<std::size_t>(filled), '#')
         << std::string(static_cast<std::size_t>(kBarWidth - filled), ' ') << "] " << sample.percent << '%';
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

StatusDisplay::StatusDisplay(std::vector<int> ports, bool terminal, std::ostream& out)
    : ports_(std::move(ports)), terminal_(terminal), out_(out) {}

void StatusDisplay::Update(int port, const StatusSample& sample) {
  Line& line = lines_[port];
  line.sample = sample;
  const std::string text = FormatStatus(port, sample);
  if (terminal_) {
    if (text == line.shown) return;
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

void StatusDisplay::Message(const std::string& message) {
  if (terminal_) ClearLines();
  out_ << message << '\n';
  if (terminal_) Redraw();
  out_ << std::flush;
}

void StatusDisplay::Finish() {
  if (terminal_) return;
  for (int port : ports_) {
    Line& line = lines_[port];
    const std::string text = FormatStatus(port, line.sample);
    if (line.sample.text.empty() || text == line.shown) continue;
    line.shown = text;
    out_ << text << '\n';
  }
  out_ << std::flush;
}

// Moves back over the port lines drawn last and wipes them.
void StatusDisplay::ClearLines() {
  if (!drawn_) return;
  for (std::size_t i = 0; i < ports_.size(); ++i) out_ << "\x1b[1A\r\x1b[2K";
  drawn_ = false;
}

void StatusDisplay::Redraw() {
  ClearLines();
  for (int port : ports_) {
    const auto found = lines_.find(port);
    out_ << (found == lines_.end() ? FormatStatus(port, {}) : found->second.shown) << '\n';
  }
  drawn_ = true;
  out_ << std::flush;
}

}  // namespace tavel::cli
