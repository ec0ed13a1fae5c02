#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tavel::testing {

// The simulator as a child process, with TAVEL_PORTS_DIR set to `portsDir`
// and its standard output on a pipe that FirstLine reads.
class SimProcess {
 public:
  SimProcess(const std::string& simPath, const std::string& portsDir, std::vector<std::string> args);
  ~SimProcess();  // stops it with SIGTERM, as a stop that lets it remove its port link
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  bool Running() const { return pid_ > 0; }
  // The first line it prints, or what came of it within `patience`.
  std::string FirstLine(std::chrono::milliseconds patience = std::chrono::seconds(5));
  // Sends `signal` and waits; the exit status when it exited by itself.
  std::optional<int> Stop(int signal = SIGTERM);

 private:
  pid_t pid_ = -1;
  int stdout_ = -1;
};

// The simulator serving COM<com> of `portsDir`, quiet, started once a link an
// earlier one left behind is gone; waits up to three seconds for its link.
class SimOnPort {
 public:
  SimOnPort(const std::string& simPath, const std::string& portsDir, int com, std::vector<std::string> args);
  bool Ready() const;
  void Stop(int signal = SIGTERM) { process_.Stop(signal); }

 private:
  std::string link_;
  SimProcess process_;
};

}  // namespace tavel::testing
