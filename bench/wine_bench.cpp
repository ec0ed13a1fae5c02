// The Windows build under Wine, seen from Linux: the idle CPU of the window
// with its port open while a simulator announces itself once a second, beside
// that of an empty Qt window, both with Wine's server counted in; then the
// turnaround of the command line's upload against the simulator. Wine must
// have a display (xvfb-run); WINEPREFIX and WINEPATH (the Qt and MinGW DLLs)
// come from the environment, and xdotool opens the port in the window.
//
//   wine-bench [--seconds N] [--results FILE] FLOOR.exe TOOL.exe CLI.exe

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "tests/support/byte_files.h"
#include "tests/support/sim_process.h"
#include "tests/support/sim_trace.h"
#include "tests/support/temp_dir.h"

namespace tavel::bench {
namespace {

const char kWine[] = "/usr/lib/wine/wine64";
const char kWineServer[] = "/usr/lib/wine/wineserver";
constexpr int kWindowCom = 110;
constexpr int kUploadCom = 111;
constexpr std::size_t kImage = 16384;

std::string Prefix() {
  const char* prefix = std::getenv("WINEPREFIX");
  return prefix != nullptr ? prefix : "";
}

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The process of this prefix (other engineers' Wine runs have their own)
// whose program's file name begins with `name`; 0 when there is none. Wine
// shows a Windows program's own path as its first argument.
pid_t FindProcess(const std::string& name) {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return 0;
  const std::string ours = std::string("WINEPREFIX=") + Prefix() + '\0';
  pid_t found = 0;
  while (dirent* entry = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0 || pid == getpid()) continue;
    const std::string folder = "/proc/" + std::to_string(pid);
    const std::string program = ReadWhole(folder + "/cmdline").c_str();
    if (program.substr(program.find_last_of("/\\") + 1).rfind(name, 0) != 0) continue;
    const std::string environment = '\0' + ReadWhole(folder + "/environ");
    if (environment.find('\0' + ours) != std::string::npos) found = pid;
  }
  closedir(proc);
  return found;
}

// User plus system seconds of a process and its threads; -1 once it is gone.
double ProcessSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::vector<std::string> fields;
  std::string field;
  for (char c : stat.substr(close + 2)) {
    if (c == ' ') {
      fields.push_back(field);
      field.clear();
    } else {
      field += c;
    }
  }
  if (fields.size() < 13) return -1;
  const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
  return (std::stod(fields[11]) + std::stod(fields[12])) / ticks;
}

pid_t Spawn(const std::vector<std::string>& args, const std::string& workDir = "") {
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(127);
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

int Run(const std::vector<std::string>& args) {
  const pid_t pid = Spawn(args);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Sh(const std::string& command) { return std::system(command.c_str()) == 0; }

// A Windows program started under Wine, ended when this goes.
class WineProgram {
 public:
  explicit WineProgram(const std::string& exe) : name_(std::filesystem::path(exe).filename().string()) {
    loader_ = Spawn({kWine, std::filesystem::path(exe).filename().string()},
                    std::filesystem::path(exe).parent_path().string());
    for (int i = 0; i < 200 && pid_ == 0; ++i, Pause(100)) pid_ = FindProcess(name_);
  }
  ~WineProgram() {
    if (pid_ != 0) kill(pid_, SIGTERM);
    kill(loader_, SIGTERM);
    waitpid(loader_, nullptr, 0);
  }
  pid_t Pid() const { return pid_; }

 private:
  std::string name_;
  pid_t loader_ = -1;
  pid_t pid_ = 0;
};

// Percent of a core that `pid` and Wine's server used over `seconds`.
std::optional<double> IdleShare(pid_t pid, int seconds) {
  const pid_t server = FindProcess("wineserver");
  const auto used = [&] { return ProcessSeconds(pid) + ProcessSeconds(server); };
  const double before = used();
  const double started = WallSeconds();
  Pause(seconds * 1000);
  const double after = used();
  if (server == 0 || before < 0 || after < 0) return std::nullopt;
  return (after - before) / (WallSeconds() - started) * 100;
}

// The simulator's pseudo-terminal linked as COM<com> of the prefix.
class SimOnCom {
 public:
  SimOnCom(const std::string& simPath, int com, std::vector<std::string> args)
      : link_(Prefix() + "/dosdevices/com" + std::to_string(com)) {
    args.push_back("--quiet");
    sim_.emplace(simPath, ports_.Path().string(), com, args);
    std::error_code error;
    const auto device = std::filesystem::read_symlink(ports_.File("COM" + std::to_string(com)), error);
    if (!sim_->Ready() || error) return;
    device_ = device.string();
    std::filesystem::remove(link_, error);
    std::filesystem::create_symlink(device, link_, error);
    if (error) device_.clear();
  }
  ~SimOnCom() {
    std::error_code error;
    std::filesystem::remove(link_, error);
  }
  bool Ready() const { return !device_.empty(); }
  const std::string& Device() const { return device_; }

 private:
  testing::TempDir ports_{"tavel-wine-bench"};
  std::string link_;
  std::string device_;
  std::optional<testing::SimOnPort> sim_;
};

// Whether a process other than the simulator holds `device` open: under Wine
// the server opens the port for the program.
bool HeldBesidesSimulator(const std::string& device) {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return false;
  bool held = false;
  while (dirent* entry = readdir(proc)) {
    const std::string pid = entry->d_name;
    if (std::atoi(pid.c_str()) <= 0) continue;
    std::string name;
    std::getline(std::ifstream("/proc/" + pid + "/comm"), name);
    if (name.rfind("tavel-sensor", 0) == 0) continue;
    std::error_code error;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + pid + "/fd", error)) {
      std::error_code unreadable;
      held |= std::filesystem::read_symlink(fd.path(), unreadable).string() == device;
    }
  }
  closedir(proc);
  return held;
}

// The operator's two steps in the window: the port's number, then the open
// button, at their places in the window (as the smoke test of the zip does).
bool OpenPortInWindow(int com, const std::string& device) {
  if (!Sh("timeout 60 xdotool search --sync --name '^Tavel Tool$' >/dev/null")) return false;
  for (int attempt = 0; attempt < 6; ++attempt) {
    Sh("w=$(xdotool search --name '^Tavel Tool$' | head -1); xdotool key Escape; "
       "xdotool mousemove --window \"$w\" 112 434 click 1; sleep 0.5; xdotool key ctrl+a; "
       "xdotool type --delay 50 " +
       std::to_string(com) + "; xdotool mousemove --window \"$w\" 49 436 click 1");
    for (int i = 0; i < 30; ++i, Pause(100)) {
      if (HeldBesidesSimulator(device)) return true;
    }
  }
  return false;
}

std::string Percent(std::optional<double> share) { return share ? Fixed(*share, 2) + " %" : "not measured"; }

}  // namespace
}  // namespace tavel::bench

int main(int argc, char** argv) {
  using namespace tavel::bench;
  int seconds = 30;
  std::string resultsPath;
  std::vector<std::string> programs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (arg == "--seconds")
      seconds = std::atoi(value().c_str());
    else if (arg == "--results")
      resultsPath = value();
    else
      programs.push_back(std::filesystem::absolute(arg).string());
  }
  if (programs.size() != 3 || seconds < 1 || Prefix().empty()) {
    std::fprintf(
        stderr,
        "usage: WINEPREFIX=... wine-bench [--seconds N] [--results FILE] FLOOR.exe TOOL.exe CLI.exe\n");
    return 2;
  }
  const Results results(resultsPath);
  const std::string& floor = programs[0];
  const std::string& tool = programs[1];
  const std::string& cli = programs[2];
  int failures = 0;
  Run({kWineServer, "-k"});
  Sh(std::string(kWineServer) + " -p >/dev/null 2>&1");
  Run({kWine, "cmd", "/c", "exit"});  // Wine's own programs start once, before anything is measured

  std::optional<double> floorShare;
  {
    WineProgram window(floor);
    if (window.Pid() != 0 && Sh("timeout 60 xdotool search --sync --name '^Tavel Tool$' >/dev/null")) {
      Pause(3000);
      floorShare = IdleShare(window.Pid(), seconds);
    }
  }
  if (!floorShare) ++failures;
  results.Add("W1. Wine: CPU idle, empty Qt window, with wineserver", Percent(floorShare), "-", std::nullopt);

  std::optional<double> toolShare;
  {
    SimOnCom sim(TAVEL_SIM_PATH, kWindowCom, {});
    WineProgram window(tool);
    if (sim.Ready() && window.Pid() != 0 && OpenPortInWindow(kWindowCom, sim.Device())) {
      Pause(3000);
      toolShare = IdleShare(window.Pid(), seconds);
    } else {
      std::fprintf(stderr, "wine-bench: the window did not open COM%d\n", kWindowCom);
    }
  }
  if (!toolShare) ++failures;
  results.Add("W2. Wine: CPU idle, tool, port open, sensor announcing 1/s, with wineserver",
              Percent(toolShare), "<= 1 %",
              toolShare ? std::optional<bool>(*toolShare <= 1.0) : std::optional<bool>(false));

  Spread turn;
  bool exact = false;
  {
    tavel::testing::TempDir scratch("tavel-wine-bench-image");
    const Bytes image = tavel::testing::RandomImage(kImage, 1);
    const std::string imagePath = scratch.File("image.bin");
    tavel::testing::WriteFile(imagePath, image);
    const std::string frames = scratch.File("frames.jsonl");
    const std::string out = scratch.File("out.bin");
    SimOnCom upload(TAVEL_SIM_PATH, kUploadCom,
                    {"--frames-json", frames, "--image-out", out, "--image-size", std::to_string(kImage)});
    const int status =
        upload.Ready()
            ? Run({kWine, cli, "upload", "--port", std::to_string(kUploadCom), "Z:" + imagePath, "--json"})
            : -1;
    exact = status == 0 && tavel::testing::ReadFile(out) == image;
    turn = SpreadOf(TurnaroundsMs(tavel::testing::ReadTrace(frames)));
    std::printf("  upload of %zu bytes by the command line: exit code %d, byte-exact %s, %zu turnarounds\n",
                kImage, status, exact ? "yes" : "no", turn.count);
  }
  if (!exact) ++failures;
  results.Add("W3. Wine: turnaround median (command-line upload)", Fixed(turn.median, 2) + " ms", "<= 1 ms",
              exact && turn.median <= 1.0);
  results.Add("W4. Wine: turnaround p99", Fixed(turn.p99, 2) + " ms", "-", std::nullopt);
  Run({kWineServer, "-k"});
  return failures;
}
