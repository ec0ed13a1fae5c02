/*
 * Command-line entry point of the sensor simulator. It parses the arguments, then sets up the stop
 * signals, the reporter, the serial line and, for a pseudo-terminal, the COM link, and finally
 * hands control to the simulator loop. Each setup step returns a variant holding either its result
 * or an error. The first error is printed to stderr and ends the program with status 1, while a
 * bad command line gives status 2 followed by the usage text. The link stays a local of Run, so it
 * is removed only after the simulator has returned.
 */
#include "app/port_link.h"
#include "app/report.h"
#include "app/serial_line.h"
#include "app/simulator.h"
#include "app/unique_fd.h"
#include "core/options.h"
#include "core/ports_dir.h"

#include <signal.h>
#include <sys/signalfd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace {

using namespace tavel::sim;

int Fail(const std::string& message) {
  std::fprintf(stderr, "tavel-sensor-sim: %s\n", message.c_str());
  return 1;
}

// Blocks SIGINT, SIGTERM and SIGHUP so they arrive only through the returned signalfd, which the
// simulator polls; this is done first so a signal during setup stays pending rather than killing
// the process. SIGPIPE is ignored, so a write to a closed peer comes back as an error instead.
std::variant<UniqueFd, SysError> StopSignals() {
  ::signal(SIGPIPE, SIG_IGN);
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  if (::sigprocmask(SIG_BLOCK, &signals, nullptr) != 0) {
    return ErrnoError("sigprocmask");
  }
  UniqueFd fd{::signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK)};
  if (!fd) {
    return ErrnoError("signalfd");
  }
  return fd;
}

// A --device path opens that serial device; without one a fresh pseudo-terminal is created.
std::variant<Line, SysError> OpenLine(const Options& options) {
  return options.device ? OpenDevice(*options.device) : OpenPty();
}

// Only a pseudo-terminal gets a COM link; a real device yields an empty optional, which is success
// and not an error.
std::variant<std::optional<PortLink>, std::string> LinkPort(const Options& options, const Line& line) {
  if (!line.IsPty()) {
    return std::optional<PortLink>{};
  }
  const auto directory = FindPortsDirectory([](const char* name) { return std::getenv(name); });
  if (const auto* error = std::get_if<std::string>(&directory)) {
    return *error;
  }
  auto link = PortLink::Create(std::get<std::filesystem::path>(directory), options.com, line.path);
  if (auto* error = std::get_if<std::string>(&link)) {
    return *error;
  }
  return std::optional<PortLink>{std::move(std::get<PortLink>(link))};
}

void AnnounceLine(Reporter& reporter, const std::optional<PortLink>& link, const Line& line) {
  // Gives "COM<n> -> <slave path>" for a linked pseudo-terminal, or "on <path>" otherwise; it is
  // printed and flushed on stdout even with --quiet, ahead of the reporter's own notes.
  const std::string where = link ? link->Path().filename().string() + " -> " + line.path : "on " + line.path;
  const std::string text = "tavel-sensor-sim: " + where;
  std::fprintf(stdout, "%s\n", text.c_str());
  std::fflush(stdout);
  if (link) {
    reporter.Note("link " + link->Path().string());
  }
  reporter.Opened(line.path);
}

int Run(const Options& options) {
  auto signals = StopSignals();
  if (auto* error = std::get_if<SysError>(&signals)) {
    return Fail(error->Message());
  }
  auto reporter = Reporter::Open(options);
  if (auto* error = std::get_if<std::string>(&reporter)) {
    return Fail(*error);
  }
  auto line = OpenLine(options);
  if (auto* error = std::get_if<SysError>(&line)) {
    return Fail(error->Message());
  }
  auto link = LinkPort(options, std::get<Line>(line));
  if (auto* error = std::get_if<std::string>(&link)) {
    return Fail(*error);
  }
  AnnounceLine(std::get<Reporter>(reporter), std::get<std::optional<PortLink>>(link), std::get<Line>(line));
  // The loader gets its configuration and a fault injector built from the requested faults and the
  // seed.
  Loader loader{ToLoaderConfig(options), FaultInjector{options.faults, options.seed}};
  Simulator simulator{options, std::move(std::get<Line>(line)), std::move(loader),
                      std::get<Reporter>(reporter)};
  // The reporter stays inside its variant in this frame and is passed on by reference, so it
  // outlives the simulator run.
  return simulator.Run(std::get<UniqueFd>(signals).Get());
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const auto parsed = ParseOptions(args);
  if (const auto* error = std::get_if<std::string>(&parsed)) {
    // Usage() is printed with an explicit length, so it need not end in NUL.
    std::fprintf(stderr, "tavel-sensor-sim: %s\n\n%.*s", error->c_str(), static_cast<int>(Usage().size()),
                 Usage().data());
    return 2;
  }
  const Options& options = std::get<Options>(parsed);
  if (options.help) {
    std::fwrite(Usage().data(), 1, Usage().size(), stdout);
    return 0;
  }
  return Run(options);
}
