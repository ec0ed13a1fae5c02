#pragma once

#include "core/loader.h"
#include "core/options.h"
#include "core/paced_writer.h"
#include "protocol/trace/line_trace.h"

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace tavel::sim {

// The readable log (stdout and --log-file), the line trace (--trace, the records of the tool's
// TAVEL_TRACE) and the JSON frame record (--frames-json), one flushed line each.
class Reporter {
 public:
  static std::variant<Reporter, std::string> Open(const Options& options);

  void Note(std::string_view line);
  void Opened(const std::string& linePath);
  void Received(const FrameReceived& frame);
  void Sent(const Transmission& tx, const WrittenItem& written);

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  using File = std::unique_ptr<std::FILE, FileCloser>;

  Reporter(bool toStdout, File logFile, File framesJson, std::unique_ptr<LineTrace> trace);
  void FramesJsonLine(const std::string& json);

  bool toStdout_;
  File logFile_;
  File framesJson_;
  std::unique_ptr<LineTrace> trace_;  // null without --trace
};

}  // namespace tavel::sim
