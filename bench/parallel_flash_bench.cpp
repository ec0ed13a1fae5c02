// Parallel flashing from the command line: `tavel-tool upload --port 10,11,12,13`
// against four paced simulators, against one paced upload of the same image.
//
//   tavel-parallel-bench [--results FILE] [--size BYTES] [--ports N] [--keep]

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "tests/support/byte_files.h"
#include "tests/support/scoped_env.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"

// The spawned tool gets this environment, including the TAVEL_PORTS_DIR that Run sets.
extern char** environ;

namespace tavel::bench {
namespace {

namespace fs = std::filesystem;

// COM numbers start here; StartSims, ImagesArrived and PortList all count from it, so the tool's
// port list names the started simulators.
constexpr int kFirstCom = 10;

struct Settings {
  std::string results;
  std::size_t size = 16384;
  int ports = 4;
  bool keep = false;
};

// code stays -1 when the spawn fails or the tool ends without a normal exit.
struct ToolRun {
  int code = -1;
  double seconds = 0;
};

// Runs tavel-tool with its output in files of `dir`; the wall time of the whole command.
ToolRun RunTool(const std::string& dir, const std::string& name, std::vector<std::string> args) {
  // args is taken by value so the program path can be put first; argv points into this copy, which
  // outlives the spawn.
  args.insert(args.begin(), TAVEL_CLI_PATH);
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  // stdout and stderr go to <dir>/<name>.out and .err, truncated on every run.
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, (dir + "/" + name + ".out").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, (dir + "/" + name + ".err").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ToolRun run;
  // The time covers the spawn, the tool's whole run and the wait.
  const double started = WallSeconds();
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    // Death by a signal gives -1.
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  run.seconds = WallSeconds() - started;
  posix_spawn_file_actions_destroy(&files);
  return run;
}

// Paced simulators on COM10 and up, each writing the image it receives.
std::vector<std::unique_ptr<testing::SimOnPort>> StartSims(const std::string& dir, int count,
                                                           std::size_t size) {
  std::vector<std::unique_ptr<testing::SimOnPort>> sims;
  for (int i = 0; i < count; ++i) {
    const int com = kFirstCom + i;
    sims.push_back(std::make_unique<testing::SimOnPort>(
        TAVEL_SIM_PATH, dir, com,
        std::vector<std::string>{"--pace", "--announce-ms", "200", "--image-out",
                                 dir + "/out" + std::to_string(com) + ".bin", "--image-size",
                                 std::to_string(size)}));
    // A simulator that did not come up is reported but kept; the run goes on.
    if (!sims.back()->Ready()) std::fprintf(stderr, "the simulator on COM%d did not come up\n", com);
  }
  return sims;
}

// Compares each simulator's written image with the sent one and prints a line per port.
bool ImagesArrived(const std::string& dir, int count, const Bytes& image) {
  bool exact = true;
  for (int i = 0; i < count; ++i) {
    const int com = kFirstCom + i;
    const bool same = testing::ReadFile(dir + "/out" + std::to_string(com) + ".bin") == image;
    std::printf("  COM%d image byte-exact: %s\n", com, same ? "yes" : "no");
    // A mismatch does not stop the loop; every port is still checked and printed.
    exact = exact && same;
    // Both phases write out10.bin, so it is removed once checked and the parallel phase cannot
    // pass on the single phase's file.
    fs::remove(dir + "/out" + std::to_string(com) + ".bin");
  }
  return exact;
}

// Count 4 gives "10,11,12,13".
std::string PortList(int count) {
  std::string list;
  for (int i = 0; i < count; ++i) {
    if (i > 0) list += ',';
    list += std::to_string(kFirstCom + i);
  }
  return list;
}

int Run(const Settings& settings) {
  const testing::TempDir folder("tavel-parallel");
  const std::string dir = folder.Path().string();
  // The tool is pointed at the same folder the simulators were given, for as long as Run lasts.
  const testing::ScopedEnv portsDir("TAVEL_PORTS_DIR", dir);
  // The fixed seed 11 gives the same image on every run of the bench.
  const Bytes image = testing::RandomImage(settings.size, 11);
  const std::string imagePath = dir + "/image.bin";
  testing::WriteFile(imagePath, image);
  std::printf("paced upload of %zu bytes from the command line: one port, then %d at once\n", settings.size,
              settings.ports);

  ToolRun single;
  bool exact = true;
  {
    // The scope ends this simulator before the parallel phase, so COM10 can be started again
    // there.
    auto sims = StartSims(dir, 1, settings.size);
    single = RunTool(dir, "single", {"upload", "--port", PortList(1), imagePath});
    std::printf("  one port: exit code %d, %.2f s\n", single.code, single.seconds);
    exact = ImagesArrived(dir, 1, image) && exact;
  }
  ToolRun parallel;
  {
    auto sims = StartSims(dir, settings.ports, settings.size);
    parallel = RunTool(dir, "parallel", {"upload", "--port", PortList(settings.ports), imagePath});
    std::printf("  %d ports: exit code %d, %.2f s\n", settings.ports, parallel.code, parallel.seconds);
    exact = ImagesArrived(dir, settings.ports, image) && exact;
  }
  const bool done = single.code == 0 && parallel.code == 0 && exact;
  // 4.2 s over 4.0 s gives 1.05, which still passes; a single time of 0 gives 0.
  const double ratio = single.seconds > 0 ? parallel.seconds / single.seconds : 0;
  // The row passes only when both tool runs exited 0, every image matched and the ratio is at most
  // 1.05.
  Results(settings.results)
      .Add("parallel flashing, " + std::to_string(settings.ports) + " ports / 1 port (paced)",
           Fixed(ratio, 3) + " (" + Fixed(parallel.seconds, 1) + " s / " + Fixed(single.seconds, 1) + " s)",
           "<= 1.05", done && ratio <= 1.05);
  if (settings.keep) {
    std::printf("  kept %s\n", dir.c_str());
  } else {
    fs::remove_all(dir);
  }
  // The exit code ignores the ratio: 0 whenever both tool runs succeeded and every image arrived
  // intact.
  return done ? 0 : 1;
}

}  // namespace
}  // namespace tavel::bench

int main(int argc, char** argv) {
  tavel::bench::Settings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option that needs a value but comes last falls through to the usage message.
    const bool hasValue = i + 1 < argc;
    if (arg == "--results" && hasValue) {
      settings.results = argv[++i];
    } else if (arg == "--size" && hasValue) {
      settings.size = std::strtoul(argv[++i], nullptr, 10);
    } else if (arg == "--ports" && hasValue) {
      settings.ports = std::atoi(argv[++i]);
    } else if (arg == "--keep") {
      settings.keep = true;
    } else {
      std::fprintf(stderr,
                   "usage: tavel-parallel-bench [--results FILE] [--size BYTES] [--ports N] [--keep]\n");
      return 2;
    }
  }
  return tavel::bench::Run(settings);
}
