// The program's command line as a script uses it: tavel-tool started as a
// process against simulator processes on pseudo-terminals.

#include <gtest/gtest.h>
#include <signal.h>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>

#include "tests/support/byte_files.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/sensor_frames.h"
#include "tests/support/sim_process.h"
#include "tests/support/sim_trace.h"
#include "tests/support/temp_dir.h"

namespace tavel {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::RandomImage;
using testing::ReadFile;
using testing::WriteFile;

struct ToolRun {
  int code = -1;
  std::string out;
  std::string err;
  std::vector<QJsonObject> json;  // one object per line of standard output, when it is JSON
};

class CommandLine : public ::testing::Test {
 protected:
  void TearDown() override { sims_.clear(); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  std::string TracePath(int com) const { return Path("trace" + std::to_string(com) + ".jsonl"); }

  testing::SimOnPort& StartSim(int com, std::vector<std::string> args) {
    args.insert(args.end(), {"--frames-json", TracePath(com)});
    sims_.push_back(std::make_unique<testing::SimOnPort>(TAVEL_SIM_PATH, dir_, com, args));
    EXPECT_TRUE(sims_.back()->Ready());
    return *sims_.back();
  }

  QProcess* Start(const std::vector<std::string>& args) {
    auto* process = new QProcess();
    QStringList list;
    for (const auto& a : args) list << QString::fromStdString(a);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TAVEL_PORTS_DIR", QString::fromStdString(dir_));
    process->setProcessEnvironment(environment);
    process->start(TAVEL_CLI_PATH, list);
    process->waitForStarted();
    return process;
  }

  static ToolRun Finish(QProcess* process, int ms = 90000) {
    ToolRun run;
    if (!process->waitForFinished(ms)) process->kill(), process->waitForFinished();
    run.code = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    run.out = process->readAllStandardOutput().toStdString();
    run.err = process->readAllStandardError().toStdString();
    for (const QByteArray& line : QByteArray::fromStdString(run.out).split('\n')) {
      const QJsonDocument document = QJsonDocument::fromJson(line);
      if (document.isObject()) run.json.push_back(document.object());
    }
    delete process;
    return run;
  }

  ToolRun Run(const std::vector<std::string>& args) { return Finish(Start(args)); }

  // The frames of this code that reached the simulator.
  std::vector<Bytes> Received(int com, char code) const {
    std::vector<Bytes> found;
    for (const testing::TraceFrame& frame : testing::ReadTrace(TracePath(com))) {
      if (!frame.tx && frame.code == code) found.push_back(frame.Bytes());
    }
    return found;
  }

  testing::TempDir folder_{"tavel-cli"};
  const std::string dir_ = folder_.Path().string();
  std::vector<std::unique_ptr<testing::SimOnPort>> sims_;
};

Bytes DataOf(const Bytes& frame, std::size_t from, std::size_t count) {
  return Bytes(frame.begin() + 8 + static_cast<long>(from),
               frame.begin() + 8 + static_cast<long>(from + count));
}

// One command, the frame it must put on the line and what its report holds.
struct CommandCase {
  const char* name;
  std::vector<std::string> args;
  char code;
  std::size_t frames;
  std::function<void(const std::vector<Bytes>&, const QJsonObject&)> check;
};

void PrintTo(const CommandCase& command, std::ostream* out) { *out << command.name; }

class EveryCommand : public CommandLine,
                     public ::testing::WithParamInterface<std::tuple<CommandCase, bool>> {};

TEST_P(EveryCommand, SendsItsFramesAndEndsOnTheAnswer) {
  const auto& [command, paced] = GetParam();
  StartSim(12, paced ? std::vector<std::string>{"--pace"} : std::vector<std::string>{});
  std::vector<std::string> args = command.args;
  args.insert(args.end(), {"--port", "12", "--json"});
  const ToolRun run = Run(args);
  EXPECT_EQ(run.code, 0) << run.err;
  ASSERT_EQ(run.json.size(), 1u) << run.out;
  const QJsonObject& report = run.json[0];
  EXPECT_EQ(report["port"].toInt(), 12);
  EXPECT_EQ(report["command"].toString().toStdString(), command.args[0]);
  EXPECT_EQ(report["result"].toString(), "done");
  EXPECT_EQ(report["exit_code"].toInt(), 0);
  EXPECT_EQ(report["log"].toArray().first().toString(), "Загрузчик Tavel готов");
  const std::vector<Bytes> frames = Received(12, command.code);
  ASSERT_EQ(frames.size(), command.frames);
  command.check(frames, report);
}

const CommandCase kCommands[] = {
    {"Settings",
     {"settings", "--interval", "5", "--low-power"},
     'p',
     1,
     [](const auto& frames, const auto&) {
       EXPECT_EQ(Bytes(frames[0].begin(), frames[0].begin() + 6), (Bytes{0x2A, 'p', 0x01, 0x00, 0x05, 0x00}));
       EXPECT_EQ(DataOf(frames[0], 0, 5), (Bytes{'1', '0', '5', 'F', 'Q'}));
     }},
    {"DeviceId",
     {"id", "0042"},
     'i',
     1,
     [](const auto& frames, const auto&) {
       EXPECT_EQ(DataOf(frames[0], 0, 2), (Bytes{0x2A, 0x00}));
     }},
    {"ClockRead",
     {"clock", "--sensor", "2", "--read"},
     'j',
     1,
     [](const auto& frames, const QJsonObject& report) {
       EXPECT_EQ(DataOf(frames[0], 0, 40), Bytes(40, 0xFF));
       EXPECT_EQ(DataOf(frames[0], 40, 1), Bytes{0x01});
       EXPECT_EQ(report["sensor"].toInt(), 2);
       EXPECT_EQ(report["clock"].toObject().keys().size(), 8);
     }},
    {"ClockWrite",
     {"clock", "--sensor", "1", "--pllm", "8", "--plln", "336", "--hclk", "100"},
     'j',
     1,
     [](const auto& frames, const QJsonObject& report) {
       EXPECT_EQ(DataOf(frames[0], 4, 4), (Bytes{0x08, 0x00, 0x50, 0x01}));
       EXPECT_EQ(DataOf(frames[0], 20, 4), (Bytes{0x64, 0x00, 0x00, 0x00}));
       EXPECT_EQ(DataOf(frames[0], 8, 2), (Bytes{0xFF, 0xFF}));
       EXPECT_EQ(DataOf(frames[0], 40, 1), Bytes{0x00});
       const QJsonObject clock = report["clock"].toObject();
       EXPECT_EQ(clock["pllm"].toInt(), 8);
       EXPECT_EQ(clock["plln"].toInt(), 336);
       EXPECT_EQ(clock["hclk"].toInt(), 100);
     }},
    {"Params",
     {"params", "1", "-2", "0", "0", "0", "1000"},
     'z',
     1,
     [](const auto& frames, const auto&) {
       EXPECT_EQ(DataOf(frames[0], 0, 8), (Bytes{1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}));
       EXPECT_EQ(DataOf(frames[0], 20, 4), (Bytes{0xE8, 0x03, 0x00, 0x00}));
     }},
    {"LinkTest",
     {"link-test"},
     't',
     12,
     [](const auto& frames, const QJsonObject& report) {
       for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i][2], i);
       EXPECT_EQ(report["link_test_errors"].toInt(-1), 0);
     }},
    {"ExitLoader", {"exit-loader"}, 'x', 1, [](const auto& frames, const auto&) {
       EXPECT_EQ(Bytes(frames[0].begin() + 2, frames[0].begin() + 6), (Bytes{1, 0, 128, 0}));
     }}};

INSTANTIATE_TEST_SUITE_P(Cases, EveryCommand,
                         ::testing::Combine(::testing::ValuesIn(kCommands), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "Paced" : "Unpaced");
                         });

TEST_F(CommandLine, UploadArrivesByteExact) {
  StartSim(12, {"--image-out", Path("out.bin"), "--image-size", "65535"});
  const Bytes image = RandomImage(65535, 7);
  WriteFile(Path("image.bin"), image);
  const ToolRun run = Run({"upload", "--port", "COM12", Path("image.bin"), "--json"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(ReadFile(Path("out.bin")), image);
  ASSERT_EQ(run.json.size(), 1u);
  EXPECT_EQ(run.json[0]["blocks"].toInt(), 512);
  EXPECT_EQ(run.json[0]["bytes"].toInt(), 65535);
  EXPECT_EQ(run.json[0]["link_test_errors"].toInt(-1), 0);
  EXPECT_GT(run.json[0]["upload_seconds"].toDouble(), 0);
  EXPECT_EQ(Received(12, 'n').size(), 512u);
}

TEST_F(CommandLine, PacedUploadShowsPlainProgressLines) {
  StartSim(12, {"--pace", "--image-out", Path("out.bin"), "--image-size", "1500"});
  const Bytes image = RandomImage(1500, 3);
  WriteFile(Path("image.bin"), image);
  const ToolRun run = Run({"upload", "--port", "12", Path("image.bin")});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(ReadFile(Path("out.bin")), image);
  EXPECT_NE(run.err.find("COM12 Тест связи с датчиком ["), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("COM12 Загрузка нового ПО ["), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("COM12: uploaded 1500 bytes in 12 blocks"), std::string::npos) << run.out;
}

// How each failure shows in the exit code and the report.
struct FailureCase {
  const char* name;
  std::vector<std::string> simArgs;
  bool noSim;
  std::vector<std::string> args;
  int code;
  std::string stderrPart;
};

void PrintTo(const FailureCase& failure, std::ostream* out) { *out << failure.name; }

class Failures : public CommandLine, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(Failures, EndWithTheirCode) {
  const FailureCase& failure = GetParam();
  // "DIR/name" stands for a file of the test's own folder.
  const auto expand = [this](std::vector<std::string> words) {
    for (std::string& word : words) {
      if (word.rfind("DIR/", 0) == 0) word = Path(word.substr(4));
    }
    return words;
  };
  if (!failure.noSim) StartSim(12, expand(failure.simArgs));
  WriteFile(Path("empty.bin"), {});
  WriteFile(Path("image.bin"), RandomImage(1000, 1));
  std::vector<std::string> args = expand(failure.args);
  args.push_back("--json");
  const ToolRun run = Run(args);
  EXPECT_EQ(run.code, failure.code) << run.err;
  EXPECT_NE(run.err.find(failure.stderrPart), std::string::npos) << run.err;
  if (failure.code == 2 && run.json.empty()) return;  // refused before any port was touched
  ASSERT_EQ(run.json.size(), 1u) << run.out;
  EXPECT_EQ(run.json[0]["exit_code"].toInt(), failure.code);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Failures,
    ::testing::Values(
        FailureCase{"Usage", {}, true, {"settings", "--port", "12"}, 2, "missing --interval M"},
        FailureCase{"IntervalTheWindowRefuses",
                    {},
                    false,
                    {"settings", "--port", "12", "--interval", "11"},
                    2,
                    "Интервал более 10 мин"},
        FailureCase{"MissingPort",
                    {},
                    true,
                    {"settings", "--port", "200", "--interval", "1"},
                    3,
                    "ERR : Невозможно открыть \\\\.\\COM200 порт"},
        FailureCase{"SilentSensor",
                    {"--announce-ms", "0"},
                    false,
                    {"exit-loader", "--port", "12", "--wait-loader", "1"},
                    4,
                    "no-loader"},
        FailureCase{"LinkTestErrorsAnsweredNo",
                    {"--bad-sum", "0.5", "--image-out", "DIR/out.bin"},
                    false,
                    {"upload", "--port", "12", "DIR/image.bin", "--no"},
                    5,
                    "Связь плохая. Тест завершен с "},
        FailureCase{"LinkTestErrorsNotAnswered",
                    {"--bad-sum", "0.5"},
                    false,
                    {"upload", "--port", "12", "DIR/image.bin"},
                    5,
                    "\nПродолжить?"},
        FailureCase{
            "LinkTestErrorsAlone", {"--bad-sum", "0.5"}, false, {"link-test", "--port", "12"}, 5, "ошибками"},
        FailureCase{"RepeatLimit",
                    {"--repeat", "1"},
                    false,
                    {"settings", "--port", "12", "--interval", "3"},
                    6,
                    "ERR : Много ошибок!"},
        FailureCase{"Stall",
                    {"--stall-code", "P"},
                    false,
                    {"settings", "--port", "12", "--interval", "3", "--stall", "1.5"},
                    7,
                    "stalled"},
        FailureCase{"EmptyFile",
                    {},
                    true,
                    {"upload", "--port", "12", "DIR/empty.bin"},
                    8,
                    "warning!: Файл ПО *.bin пуст"},
        FailureCase{"MissingFile",
                    {},
                    true,
                    {"upload", "--port", "12", "DIR/none.bin"},
                    8,
                    "warning!: Невозможно открыть файл ПО *.bin"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandLine, PulledLineEndsWithNine) {
  testing::SimOnPort& sim = StartSim(12, {"--turnaround", "20"});
  WriteFile(Path("image.bin"), RandomImage(20000, 4));
  QProcess* tool = Start({"upload", "--port", "12", Path("image.bin"), "--json"});
  for (int i = 0; i < 300 && Received(12, 'n').size() < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_GE(Received(12, 'n').size(), 3u);
  sim.Stop(SIGKILL);
  const ToolRun run = Finish(tool, 10000);
  EXPECT_EQ(run.code, 9) << run.err;
  EXPECT_NE(run.err.find("ERR : Невозможно считать пришедшие данные из COM порта"), std::string::npos)
      << run.err;
  ASSERT_EQ(run.json.size(), 1u);
  EXPECT_EQ(run.json[0]["result"].toString(), "line-lost");
  EXPECT_LT(run.json[0]["blocks_sent"].toInt(), run.json[0]["blocks"].toInt());
}

TEST_F(CommandLine, LinkTestErrorsAnsweredYesGoOnToTheUpload) {
  StartSim(12, {"--bad-sum", "0.5", "--image-out", Path("out.bin"), "--image-size", "1000"});
  const Bytes image = RandomImage(1000, 1);
  WriteFile(Path("image.bin"), image);
  const ToolRun run = Run({"upload", "--port", "12", Path("image.bin"), "--yes", "--json"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(ReadFile(Path("out.bin")), image);
  ASSERT_EQ(run.json.size(), 1u);
  EXPECT_GT(run.json[0]["link_test_errors"].toInt(), 0);
}

TEST_F(CommandLine, EchoModeOnALineWithoutDirectionControl) {
  StartSim(12, {"--echo", "--turnaround", "50"});
  const ToolRun run = Run({"settings", "--port", "12", "--interval", "2", "--echo"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(Received(12, 'p').size(), 1u);
}

TEST_F(CommandLine, PortsListsTheLinkWithItsDevice) {
  StartSim(12, {});
  const ToolRun run = Run({"ports", "--json"});
  EXPECT_EQ(run.code, 0) << run.err;
  bool found = false;
  for (const QJsonObject& port : run.json) {
    if (port["port"].toInt() != 12) continue;
    found = true;
    EXPECT_EQ(port["entry"].toString().left(6), "COM12 ");
    EXPECT_EQ(port["device"].toString().toStdString(), Path("COM12"));
  }
  EXPECT_TRUE(found) << run.out;
}

TEST_F(CommandLine, MonitorPrintsTheSensorUntilInterrupted) {
  StartSim(12, {"--ask-stay"});
  QProcess* tool = Start({"monitor", "--port", "12"});
  std::string out;
  for (int i = 0; i < 100 && out.find("loader ready") == std::string::npos; ++i) {
    tool->waitForReadyRead(100);
    out += tool->readAllStandardOutput().toStdString();
  }
  kill(static_cast<pid_t>(tool->processId()), SIGINT);
  const ToolRun run = Finish(tool, 5000);
  out += run.out;
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_NE(out.find("COM12: Загрузчик Tavel готов"), std::string::npos) << out;
  EXPECT_NE(out.find("COM12: loader ready"), std::string::npos) << out;
  EXPECT_EQ(Received(12, 's').size(), 1u);
}

// The sensor itself ends the session: its 'X' closes the port and the
// monitor ends as done, saying why.
TEST_F(CommandLine, MonitorEndsWhenTheSensorClosesThePort) {
  testing::PseudoTerminal sensor;
  ASSERT_TRUE(sensor.MakeRawAndHoldSlave());
  std::filesystem::create_symlink(sensor.SlavePath(), Path("COM14"));
  QProcess* tool = Start({"monitor", "--port", "14"});
  std::string out;
  for (int i = 0; i < 100 && out.find("loader ready") == std::string::npos; ++i) {
    sensor.Send(testing::Response('B'));
    tool->waitForReadyRead(100);
    out += tool->readAllStandardOutput().toStdString();
  }
  sensor.Send(testing::Response('X'));
  const ToolRun run = Finish(tool, 5000);
  out += run.out;
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_NE(out.find("COM14: loader ready"), std::string::npos) << out;
  EXPECT_NE(out.find("COM14: port closed by the sensor"), std::string::npos) << out;
}

// The child process of `--port P` among this parent's children, 0 if none.
pid_t ChildForPort(qint64 parent, int port) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string pid, name, state;
    long ppid = 0;
    if (!(stat >> pid >> name >> state >> ppid) || ppid != parent) continue;
    std::ifstream cmdline(entry.path() / "cmdline");
    const std::string words((std::istreambuf_iterator<char>(cmdline)), {});
    if (words.find(std::string("--port") + '\0' + std::to_string(port) + '\0') != std::string::npos) {
      return static_cast<pid_t>(std::stol(pid));
    }
  }
  return 0;
}

// A port whose process is killed before it reports still gets its JSON line
// and its failure in the exit code.
TEST_F(CommandLine, SeveralPortsReportAPortWhoseProcessDied) {
  StartSim(12, {});
  StartSim(13, {"--pace"});
  WriteFile(Path("image.bin"), RandomImage(4000, 3));
  QProcess* tool = Start({"upload", "--port", "12,13", Path("image.bin"), "--json"});
  pid_t child = 0;
  for (int i = 0; i < 100 && child == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    child = ChildForPort(tool->processId(), 13);
  }
  ASSERT_NE(child, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  kill(child, SIGKILL);
  const ToolRun run = Finish(tool, 60000);
  EXPECT_EQ(run.code, 1) << run.err;
  ASSERT_EQ(run.json.size(), 2u) << run.out;
  EXPECT_EQ(run.json[0]["port"].toInt(), 12);
  EXPECT_EQ(run.json[0]["exit_code"].toInt(), 0);
  EXPECT_EQ(run.json[1]["port"].toInt(), 13);
  EXPECT_EQ(run.json[1]["exit_code"].toInt(), 1);
  EXPECT_EQ(run.json[1]["command"].toString(), "upload");
}

TEST_F(CommandLine, SeveralPortsAtOnceReportEachAndTheWorstCode) {
  StartSim(12, {"--image-out", Path("out12.bin"), "--image-size", "4000"});
  StartSim(13, {"--image-out", Path("out13.bin"), "--image-size", "4000"});
  const Bytes image = RandomImage(4000, 9);
  WriteFile(Path("image.bin"), image);
  ToolRun run = Run({"upload", "--port", "12,COM13", Path("image.bin"), "--json", "--trace", Path("line")});
  EXPECT_EQ(run.code, 0) << run.err;
  ASSERT_EQ(run.json.size(), 2u) << run.out;
  EXPECT_EQ(run.json[0]["port"].toInt(), 12);
  EXPECT_EQ(run.json[1]["port"].toInt(), 13);
  EXPECT_EQ(ReadFile(Path("out12.bin")), image);
  EXPECT_EQ(ReadFile(Path("out13.bin")), image);
  for (const char* trace : {"line.COM12", "line.COM13"}) {
    const Bytes text = ReadFile(Path(trace));
    const std::string records(text.begin(), text.end());
    EXPECT_NE(records.find(" TX 2A 6E"), std::string::npos) << trace;  // a block frame, 'n'
    EXPECT_NE(records.find(" RX 7E"), std::string::npos) << trace;
  }

  run = Run({"settings", "--port", "12,200", "--interval", "4"});
  EXPECT_EQ(run.code, 3);
  EXPECT_NE(run.out.find("COM12: settings done"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("COM200: ERR : Невозможно открыть"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace tavel

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
