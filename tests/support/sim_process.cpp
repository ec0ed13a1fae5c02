/*
 * Runs the simulator as a forked child, with the ports directory in its environment and its
 * standard output on a pipe. FirstLine reads that pipe under a deadline, and Stop signals and
 * reaps the child. SimOnPort clears a stale COM link, starts the simulator quietly on that port
 * and polls until the simulator makes its link.
 */
#include "tests/support/sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <thread>

namespace tavel::testing {

namespace fs = std::filesystem;

SimProcess::SimProcess(const std::string& simPath, const std::string& portsDir,
                       std::vector<std::string> args) {
  int pipeFds[2];
  // On failure no child starts, pid_ stays -1 and Running is false.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
  args.insert(args.begin(), simPath);
  std::vector<char*> argv;
  // The pointers point into `args`, which stays alive until execv copies them.
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    // dup2 does not carry O_CLOEXEC over, so the child's stdout survives exec while the original
    // pipe ends close.
    dup2(pipeFds[1], STDOUT_FILENO);
    setenv("TAVEL_PORTS_DIR", portsDir.c_str(), 1);
    execv(argv[0], argv.data());
    // Exits without running the parent's destructors or atexit handlers when exec fails.
    _exit(127);
  }
  ::close(pipeFds[1]);
  stdout_ = pipeFds[0];
}

SimProcess::~SimProcess() {
  Stop();
  if (stdout_ >= 0) ::close(stdout_);
}

std::string SimProcess::FirstLine(std::chrono::milliseconds patience) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + patience;
  std::string line;
  char c = 0;
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd watch{stdout_, POLLIN, 0};
    // Each poll waits only for the time left, and an expired deadline or a poll with nothing ready
    // ends the line as read so far.
    if (left.count() <= 0 || poll(&watch, 1, static_cast<int>(left.count())) != 1) break;
    // End-of-file, a read error or the newline ends the line; the newline is not kept.
    if (::read(stdout_, &c, 1) != 1 || c == '\n') break;
    line += c;
  }
  return line;
}

std::optional<int> SimProcess::Stop(int signal) {
  if (pid_ <= 0) return std::nullopt;
  kill(pid_, signal);
  int status = 0;
  // Blocks until the child ends; pid_ is then cleared, so a later Stop or the destructor does
  // nothing.
  const pid_t waited = waitpid(pid_, &status, 0);
  pid_ = -1;
  // A child ended by the signal yields nullopt, and one that exited yields its exit code.
  if (waited < 0 || !WIFEXITED(status)) return std::nullopt;
  return WEXITSTATUS(status);
}

namespace {

std::string FreshLink(const std::string& portsDir, int com) {
  const std::string link = portsDir + "/COM" + std::to_string(com);
  std::error_code ignored;
  fs::remove(link, ignored);  // left behind by a simulator that was killed
  return link;
}

std::vector<std::string> QuietOn(int com, std::vector<std::string> args) {
  // The port options come before the caller's arguments.
  args.insert(args.begin(), {"--com", std::to_string(com), "--quiet"});
  return args;
}

}  // namespace

SimOnPort::SimOnPort(const std::string& simPath, const std::string& portsDir, int com,
                     std::vector<std::string> args)
    : link_(FreshLink(portsDir, com)), process_(simPath, portsDir, QuietOn(com, std::move(args))) {
  // 300 tries of 10 ms wait at most three seconds.
  for (int i = 0; i < 300 && !Ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// is_symlink checks the link itself, so a link whose target is gone still counts.
bool SimOnPort::Ready() const { return fs::is_symlink(link_); }

}  // namespace tavel::testing
