#pragma once

#include "app/report.h"
#include "app/serial_line.h"
#include "app/sys_error.h"
#include "core/loader.h"
#include "core/options.h"
#include "core/paced_writer.h"

#include <cstdint>
#include <ctime>
#include <map>
#include <optional>

namespace tavel::sim {

// The event loop: moves bytes between the line and the loader, wakes the loader at its
// deadlines, paces the output and stops on a signal from `signal_fd`.
class Simulator {
 public:
  Simulator(const Options& options, Line line, Loader loader, Reporter& reporter);

  int Run(int signalFd);

 private:
  void Handle(Events events);
  void HandleEvent(EchoBytes& echo);
  void HandleEvent(FrameReceived& frame);
  void HandleEvent(Transmission& tx);
  void HandleEvent(SaveImage& image);
  void HandleEvent(Exit&);

  std::optional<SysError> ReadLine();
  std::optional<SysError> Flush();
  void Finish(const WrittenItem& written);
  std::optional<timespec> PollTimeout(Micros now) const;

  const Options& options_;
  Line line_;
  Loader loader_;
  Reporter& reporter_;
  PacedWriter writer_;
  std::map<std::uint64_t, Transmission> inFlight_;
  std::uint64_t nextId_ = 1;
  bool writeBlocked_ = false;
  bool exitRequested_ = false;
  int exitCode_ = 0;
};

}  // namespace tavel::sim
