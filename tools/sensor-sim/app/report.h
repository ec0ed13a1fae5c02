#pragma once

#include "core/loader.h"
#include "core/options.h"
#include "core/paced_writer.h"

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace tavel::sim {

// The readable log (stdout and --log-file) and the JSON trace (--trace), one flushed line each.
class Reporter {
 public:
  static std::variant<Reporter, std::string> Open(const Options& options);

  void Note(std::string_view line);
  void Received(const FrameReceived& frame);
  void Sent(const Transmission& tx, const WrittenItem& written);

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  using File = std::unique_ptr<std::FILE, FileCloser>;

  Reporter(bool toStdout, File logFile, File trace);
  void TraceLine(const std::string& json);

  bool toStdout_;
  File logFile_;
  File trace_;
};

}  // namespace tavel::sim
