// The program's command line as a script uses it: tavel-cli started as a
// process against simulator processes on pseudo-terminals.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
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
#include "tests/support/line_records.h"
#include "tests/support/open_watch.h"
#include "tests/support/process_tree.h"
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
    // Readiness is only expected, not asserted, so a simulator that fails to start still lets the
    // test report what the tool did.
    EXPECT_TRUE(sims_.back()->Ready());
    return *sims_.back();
  }

  // In a process group of its own, as a shell's job: a signal to the group
  // reaches the tool and every process it started, as Ctrl+C does.
  QProcess* Start(const std::vector<std::string>& args, const QProcessEnvironment& extra = {}) {
    // The caller owns the returned process and hands it to Finish, which waits for it and deletes
    // it.
    auto* process = new QProcess();
    // This runs in the child before exec. setpgid(0, 0) makes the tool the leader of a new group
    // whose id is its own pid, which every kill(-pid, ...) in these tests relies on.
    process->setChildProcessModifier([] { setpgid(0, 0); });
    QStringList list;
    for (const auto& a : args) list << QString::fromStdString(a);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // TAVEL_PORTS_DIR points the tool at the test folder, where the COMn links live, so "--port
    // 12" resolves to a link there.
    environment.insert("TAVEL_PORTS_DIR", QString::fromStdString(dir_));
    // The extra variables are inserted after the system environment, so an extra variable
    // overrides an inherited one of the same name.
    environment.insert(extra);
    process->setProcessEnvironment(environment);
    process->start(TAVEL_CLI_PATH, list);
    process->waitForStarted();
    return process;
  }

  // Waits up to `ms` for the tool and kills its whole group if it overruns. It then collects the
  // exit code and both streams, splits standard output into JSON objects and deletes the process.
  // The 90-second default leaves room for full uploads.
  static ToolRun Finish(QProcess* process, int ms = 90000) {
    ToolRun run;
    // A process already reaped has no id, and a group of 0 would be the test's own.
    if (!process->waitForFinished(ms) && process->processId() > 0) {
      // A negative pid signals the whole group, so any processes the tool started for a port list
      // die with it.
      kill(-static_cast<pid_t>(process->processId()), SIGKILL);
      process->waitForFinished();
    }
    // A crash or kill gives CrashExit, which is recorded as -1 so a dead process can never pass
    // for exit code 0.
    run.code = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    run.out = process->readAllStandardOutput().toStdString();
    run.err = process->readAllStandardError().toStdString();
    // Every line is tried. Plain text lines, and the empty piece after the final newline, do not
    // parse as objects and are skipped.
    for (const QByteArray& line : QByteArray::fromStdString(run.out).split('\n')) {
      const QJsonDocument document = QJsonDocument::fromJson(line);
      if (document.isObject()) run.json.push_back(document.object());
    }
    delete process;
    return run;
  }

  // Only for commands that end on their own. Tests that must act while the tool runs call Start
  // and Finish separately.
  ToolRun Run(const std::vector<std::string>& args) { return Finish(Start(args)); }

  // Waits until the simulator has received `count` frames of this code.
  bool AwaitReceived(int com, char code, std::size_t count) const {
    // Up to 500 polls of 20 ms, about ten seconds in all. Each poll rereads the whole trace file.
    for (int i = 0; i < 500 && Received(com, code).size() < count; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return Received(com, code).size() >= count;
  }

  // The frames of this code that reached the simulator.
  std::vector<Bytes> Received(int com, char code) const {
    std::vector<Bytes> found;
    for (const testing::TraceFrame& frame : testing::ReadTrace(TracePath(com))) {
      // tx marks frames the simulator itself sent. Only the others count, so this returns the
      // tool's own frames in trace order.
      if (!frame.tx && frame.code == code) found.push_back(frame.Bytes());
    }
    return found;
  }

  // Declared before dir_, so the folder exists when dir_ is initialised from its path.
  testing::TempDir folder_{"tavel-cli"};
  const std::string dir_ = folder_.Path().string();
  // Each simulator sits behind its own unique_ptr, so its address stays fixed as the vector grows,
  // which the reference StartSim returns depends on.
  std::vector<std::unique_ptr<testing::SimOnPort>> sims_;
};

// The data part of a frame starts after an 8-byte header, so DataOf(frame, 4, 2) gives bytes 12
// and 13 of the frame. There is no bounds check: the range asked for must fit in the frame.
Bytes DataOf(const Bytes& frame, std::size_t from, std::size_t count) {
  return Bytes(frame.begin() + 8 + static_cast<long>(from),
               frame.begin() + 8 + static_cast<long>(from + count));
}

// One command, the frame it must put on the line and what its report holds.
struct CommandCase {
  const char* name;
  std::vector<std::string> args;
  // Frame code the command sends; Received filters the simulator's trace by it.
  char code;
  // How many frames of that code the simulator must have received, for example 12 for link-test.
  std::size_t frames;
  std::function<void(const std::vector<Bytes>&, const QJsonObject&)> check;
};

// Lets gtest print a case by its name in failure messages instead of dumping its bytes.
void PrintTo(const CommandCase& command, std::ostream* out) { *out << command.name; }

// Each command runs twice: once against a paced simulator and once against an unpaced one.
class EveryCommand : public CommandLine,
                     public ::testing::WithParamInterface<std::tuple<CommandCase, bool>> {};

TEST_P(EveryCommand, SendsItsFramesAndEndsOnTheAnswer) {
  const auto& [command, paced] = GetParam();
  StartSim(12, paced ? std::vector<std::string>{"--pace"} : std::vector<std::string>{});
  std::vector<std::string> args = command.args;
  // --json makes the tool print one report object. The port is appended here so each case lists
  // only its own words.
  args.insert(args.end(), {"--port", "12", "--json"});
  const ToolRun run = Run(args);
  EXPECT_EQ(run.code, 0) << run.err;
  ASSERT_EQ(run.json.size(), 1u) << run.out;
  const QJsonObject& report = run.json[0];
  EXPECT_EQ(report["port"].toInt(), 12);
  EXPECT_EQ(report["port_name"].toString(), "COM12");
  // The device field holds the link path in the test folder, not the target it points to.
  EXPECT_EQ(report["device"].toString().toStdString(), Path("COM12"));
  EXPECT_EQ(report["tool"].toString(), "tavel-cli");
  EXPECT_TRUE(report["version"].toString().startsWith("0.3.0")) << report["version"].toString().toStdString();
  EXPECT_TRUE(QDateTime::fromString(report["started"].toString(), Qt::ISODateWithMs).isValid());
  // The trailing Z marks the start time as UTC.
  EXPECT_TRUE(report["started"].toString().endsWith('Z'));
  EXPECT_FALSE(report.contains("error"));
  const double seconds = report["seconds"].toDouble();
  // seconds must carry at most three decimals. 1.234 survives the round trip through 1234, while
  // 1.2345 would come back as 1.235 and fail.
  EXPECT_DOUBLE_EQ(seconds, std::round(seconds * 1000) / 1000);
  EXPECT_EQ(report["command"].toString().toStdString(), command.args[0]);
  EXPECT_EQ(report["result"].toString(), "done");
  EXPECT_EQ(report["exit_code"].toInt(), 0);
  // The first log line is the loader's announcement, so the tool must have heard the loader before
  // it sent anything.
  EXPECT_EQ(report["log"].toArray().first().toString(), "Загрузчик Tavel готов");
  const std::vector<Bytes> frames = Received(12, command.code);
  // This is an ASSERT because check indexes frames and would read past the end of a short vector.
  ASSERT_EQ(frames.size(), command.frames);
  command.check(frames, report);
}

const CommandCase kCommands[] = {
    {"Settings",
     {"settings", "--interval", "5", "--low-power"},
     'p',
     1,
     [](const auto& frames, const auto&) {
       // This checks the frame's start, not just its data: 0x2A, then the code letter 'p'.
       EXPECT_EQ(Bytes(frames[0].begin(), frames[0].begin() + 6), (Bytes{0x2A, 'p', 0x01, 0x00, 0x05, 0x00}));
       EXPECT_EQ(DataOf(frames[0], 0, 5), (Bytes{'1', '0', '5', 'F', 'Q'}));
     }},
    {"DeviceId",
     {"id", "0042"},
     'i',
     1,
     [](const auto& frames, const auto&) {
       // 42 is written as a 16-bit little-endian number: 42 is 0x002A, and low byte first gives 2A
       // 00.
       EXPECT_EQ(DataOf(frames[0], 0, 2), (Bytes{0x2A, 0x00}));
     }},
    {"DeviceIdAtItsTop",
     {"id", "9999"},
     'i',
     1,
     [](const auto& frames, const auto&) {
       // The largest four-digit id, 9999 = 0x270F, comes out as 0F 27.
       EXPECT_EQ(DataOf(frames[0], 0, 2), (Bytes{0x0F, 0x27}));
     }},
    {"SettingsTenWithFull",
     {"settings", "--interval", "10", "--full"},
     'p',
     1,
     [](const auto& frames, const auto&) {
       EXPECT_EQ(DataOf(frames[0], 0, 5), (Bytes{'1', '1', '0', 'G', 'P'}));
     }},
    {"ClockRead",
     {"clock", "--sensor", "2", "--read"},
     'j',
     1,
     [](const auto& frames, const QJsonObject& report) {
       // A read fills the first forty data bytes with 0xFF and sends a different byte at offset 40
       // than a write does.
       EXPECT_EQ(DataOf(frames[0], 0, 40), Bytes(40, 0xFF));
       EXPECT_EQ(DataOf(frames[0], 40, 1), Bytes{0x01});
       EXPECT_EQ(report["sensor"].toInt(), 2);
       // The answer to a read fills the report's clock object with eight keys.
       EXPECT_EQ(report["clock"].toObject().keys().size(), 8);
     }},
    {"ClockWrite",
     {"clock", "--sensor", "1", "--pllm", "8", "--plln", "336", "--hclk", "100"},
     'j',
     1,
     [](const auto& frames, const QJsonObject& report) {
       // pllm 8 and plln 336 (0x0150) go out as two 16-bit little-endian values at data offsets 4
       // and 6.
       EXPECT_EQ(DataOf(frames[0], 4, 4), (Bytes{0x08, 0x00, 0x50, 0x01}));
       // hclk 100 (0x64) goes out as a 32-bit little-endian value at offset 20.
       EXPECT_EQ(DataOf(frames[0], 20, 4), (Bytes{0x64, 0x00, 0x00, 0x00}));
       // A field not given on the command line stays 0xFFFF, just as in a read.
       EXPECT_EQ(DataOf(frames[0], 8, 2), (Bytes{0xFF, 0xFF}));
       EXPECT_EQ(DataOf(frames[0], 40, 1), Bytes{0x00});
       const QJsonObject clock = report["clock"].toObject();
       EXPECT_EQ(clock["pllm"].toInt(), 8);
       EXPECT_EQ(clock["plln"].toInt(), 336);
       EXPECT_EQ(clock["hclk"].toInt(), 100);
     }},
    {"ClockWriteAtTheWidths",
     {"clock", "--sensor", "4", "--pllm", "65535", "--hclk", "4294967295", "--full", "0"},
     'j',
     1,
     [](const auto& frames, const auto&) {
       // The top of each width passes unclipped: 65535 fills two bytes and 4294967295 (2^32 - 1)
       // fills four.
       EXPECT_EQ(DataOf(frames[0], 4, 2), (Bytes{0xFF, 0xFF}));
       EXPECT_EQ(DataOf(frames[0], 20, 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
       // An explicit --full 0 writes zeros rather than leaving the field at 0xFF.
       EXPECT_EQ(DataOf(frames[0], 34, 2), (Bytes{0x00, 0x00}));
       EXPECT_EQ(DataOf(frames[0], 40, 1), Bytes{0x03});
     }},
    {"Params",
     {"params", "1", "-2", "-2147483648", "2147483647", "0", "1000"},
     'z',
     1,
     [](const auto& frames, const auto&) {
       // Six signed 32-bit little-endian values start at offset 0: 1 is 01 00 00 00 and -2 is FE
       // FF FF FF.
       EXPECT_EQ(DataOf(frames[0], 0, 8), (Bytes{1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}));
       // These are the int32 extremes: -2147483648 is 00 00 00 80 and 2147483647 is FF FF FF 7F.
       EXPECT_EQ(DataOf(frames[0], 8, 8), (Bytes{0x00, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0x7F}));
       // The sixth value, 1000 = 0x3E8, sits at offset 20, after the 0 at offset 16.
       EXPECT_EQ(DataOf(frames[0], 20, 4), (Bytes{0xE8, 0x03, 0x00, 0x00}));
     }},
    {"LinkTest",
     {"link-test"},
     't',
     12,
     [](const auto& frames, const QJsonObject& report) {
       // The third byte of each link-test frame counts up from 0, showing the frames arrived in
       // order with none skipped.
       for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i][2], i);
       // toInt(-1) makes a missing field fail instead of reading as 0.
       EXPECT_EQ(report["link_test_errors"].toInt(-1), 0);
     }},
    {"ExitLoader", {"exit-loader"}, 'x', 1, [](const auto& frames, const auto&) {
       // Compares bytes 2 to 5 of the frame itself, not of its data part.
       EXPECT_EQ(Bytes(frames[0].begin() + 2, frames[0].begin() + 6), (Bytes{1, 0, 128, 0}));
     }}};

// Ten cases times paced and unpaced give twenty tests, with names such as SettingsPaced and
// LinkTestUnpaced.
INSTANTIATE_TEST_SUITE_P(Cases, EveryCommand,
                         ::testing::Combine(::testing::ValuesIn(kCommands), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "Paced" : "Unpaced");
                         });

// The audit record of an upload, field by field, on a port named by its device path.
TEST_F(CommandLine, UploadArrivesByteExactAndIsRecorded) {
  // The simulator writes the image it receives to out.bin. 65535 bytes is one short of 64 KiB, so
  // the last block is partial.
  StartSim(12, {"--image-out", Path("out.bin"), "--image-size", "65535"});
  const Bytes image = RandomImage(65535, 7);
  WriteFile(Path("image.bin"), image);
  // The port is named by the link's target, a device path, rather than by a number.
  const std::string device = std::filesystem::read_symlink(Path("COM12")).string();
  const ToolRun run = Run({"upload", "--port", device, Path("image.bin"), "--json"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(ReadFile(Path("out.bin")), image);
  ASSERT_EQ(run.json.size(), 1u);
  const QJsonObject& report = run.json[0];
  // When the port is named by path it has no number, so the report leaves out port and repeats the
  // path in port_name.
  EXPECT_FALSE(report.contains("port"));
  EXPECT_EQ(report["port_name"].toString().toStdString(), device);
  EXPECT_EQ(report["device"].toString().toStdString(), device);
  EXPECT_EQ(report["image"].toString().toStdString(), Path("image.bin"));
  EXPECT_EQ(report["bytes"].toInt(), 65535);
  const QByteArray bytes(reinterpret_cast<const char*>(image.data()), static_cast<qsizetype>(image.size()));
  // The report's hash must equal the lowercase hex SHA-256 of the whole file, as QByteArray::toHex
  // gives it.
  EXPECT_EQ(report["sha256"].toString(), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
  // 65535 bytes in 512 blocks, together with 1500 bytes in 12 blocks in the paced test, fit only
  // 128-byte blocks. Here the last block carries 127 bytes (65535 - 511 * 128).
  EXPECT_EQ(report["blocks"].toInt(), 512);
  EXPECT_EQ(report["blocks_sent"].toInt(), 512);
  EXPECT_EQ(report["link_test_errors"].toInt(-1), 0);
  const double test = report["link_test_seconds"].toDouble();
  const double upload = report["upload_seconds"].toDouble();
  EXPECT_GT(test, 0);
  EXPECT_GT(upload, 0);
  // The link-test phase and the upload phase together fit inside the total run time.
  EXPECT_LE(test + upload, report["seconds"].toDouble());
  // Each block went out as one 'n' frame.
  EXPECT_EQ(Received(12, 'n').size(), 512u);
}

TEST_F(CommandLine, PacedUploadShowsPlainProgressLines) {
  StartSim(12, {"--pace", "--image-out", Path("out.bin"), "--image-size", "1500"});
  const Bytes image = RandomImage(1500, 3);
  WriteFile(Path("image.bin"), image);
  const ToolRun run = Run({"upload", "--port", "12", Path("image.bin")});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(ReadFile(Path("out.bin")), image);
  // Progress lines go to standard error and the result line to standard output. Without --json,
  // both are plain text prefixed with the port name.
  EXPECT_NE(run.err.find("COM12 Тест связи с датчиком ["), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("COM12 Загрузка нового ПО ["), std::string::npos) << run.err;
  // 1500 bytes make 12 blocks: 11 full ones of 128 bytes plus one of 92.
  EXPECT_NE(run.out.find("COM12: uploaded 1500 bytes in 12 blocks"), std::string::npos) << run.out;
}

// How each failure shows in the exit code and the report.
struct FailureCase {
  const char* name;
  std::vector<std::string> simArgs;
  // When set, no simulator is started. This is for failures that come before any sensor could
  // answer, or with no port at all.
  bool noSim;
  std::vector<std::string> args;
  // The expected exit code, also required as exit_code in the report whenever there is one.
  int code;
  // Text that must appear somewhere on standard error.
  std::string stderrPart;
};

void PrintTo(const FailureCase& failure, std::ostream* out) { *out << failure.name; }

class Failures : public CommandLine, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(Failures, EndWithTheirCode) {
  const FailureCase& failure = GetParam();
  // "DIR/name" stands for a file of the test's own folder.
  const auto expand = [this](std::vector<std::string> words) {
    for (std::string& word : words) {
      // rfind at position 0 can only match at the start, making this a prefix test: "DIR/out.bin"
      // becomes Path("out.bin").
      if (word.rfind("DIR/", 0) == 0) word = Path(word.substr(4));
    }
    return words;
  };
  if (!failure.noSim) StartSim(12, expand(failure.simArgs));
  // Both files are written for every case. EmptyFile points at empty.bin, and MissingFile at
  // none.bin, which is never written.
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
  // Every failure report names its error twice, as a code and as text.
  EXPECT_FALSE(run.json[0]["error"].toString().isEmpty());
  EXPECT_FALSE(run.json[0]["error_text"].toString().isEmpty());
}

// The codes expected here: 2 for usage, 3 when the port cannot open, 4 for no loader, 5 for
// link-test errors, 6 for the repeat limit, 7 for a stall, 8 for an unusable image file.
INSTANTIATE_TEST_SUITE_P(
    Cases, Failures,
    ::testing::Values(
        FailureCase{"Usage", {}, true, {"settings", "--port", "12"}, 2, "missing --interval M"},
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
  // --turnaround 20 slows each answer, so the upload is still running when the simulator is
  // killed.
  testing::SimOnPort& sim = StartSim(12, {"--turnaround", "20"});
  WriteFile(Path("image.bin"), RandomImage(20000, 4));
  QProcess* tool = Start({"upload", "--port", "12", Path("image.bin"), "--json"});
  // Up to 300 polls of 20 ms for three block frames, proof that the upload is under way.
  for (int i = 0; i < 300 && Received(12, 'n').size() < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_GE(Received(12, 'n').size(), 3u);
  // SIGKILL gives the simulator no chance to close the line in order, so the tool sees the line
  // vanish mid-upload.
  sim.Stop(SIGKILL);
  // Only 10 seconds: the tool must notice the lost line promptly rather than wait out a whole
  // upload.
  const ToolRun run = Finish(tool, 10000);
  EXPECT_EQ(run.code, 9) << run.err;
  EXPECT_NE(run.err.find("ERR : Невозможно считать пришедшие данные из COM порта"), std::string::npos)
      << run.err;
  ASSERT_EQ(run.json.size(), 1u);
  EXPECT_EQ(run.json[0]["result"].toString(), "line-lost");
  EXPECT_EQ(run.json[0]["error"].toString(), "line-gone");
  // 20000 bytes need 157 blocks, so fewer blocks sent shows the upload stopped early.
  EXPECT_LT(run.json[0]["blocks_sent"].toInt(), run.json[0]["blocks"].toInt());
}

TEST_F(CommandLine, LinkTestErrorsAnsweredYesGoOnToTheUpload) {
  // --bad-sum 0.5 makes the link test find errors, as in the Failures cases that end with 5.
  StartSim(12, {"--bad-sum", "0.5", "--image-out", Path("out.bin"), "--image-size", "1000"});
  const Bytes image = RandomImage(1000, 1);
  WriteFile(Path("image.bin"), image);
  // --yes answers the question that follows the link test, so the upload goes on despite the
  // errors.
  const ToolRun run = Run({"upload", "--port", "12", Path("image.bin"), "--yes", "--json"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(ReadFile(Path("out.bin")), image);
  ASSERT_EQ(run.json.size(), 1u);
  EXPECT_GT(run.json[0]["link_test_errors"].toInt(), 0);
}

// Echo mode on a line whose frames do not come back: the box of the missing
// echo ends the command with its own code.
TEST_F(CommandLine, MissingEchoEndsWithTen) {
  // The test plays the sensor by hand on a raw pseudo-terminal and never sends the tool's frames
  // back.
  testing::PseudoTerminal sensor;
  ASSERT_TRUE(sensor.MakeRawAndHoldSlave());
  // The COM14 link in the ports folder makes "--port 14" open this terminal's slave side.
  std::filesystem::create_symlink(sensor.SlavePath(), Path("COM14"));
  QProcess* tool = Start({"settings", "--port", "14", "--interval", "3", "--echo", "--json"});
  bool sent = false;
  // Announces the loader with a 'B' answer until the tool writes something back, for up to 50
  // attempts. A non-empty Receive shows the tool has started sending.
  for (int i = 0; i < 50 && !sent; ++i) {
    sensor.Send(testing::Response('B'));
    sent = !sensor.Receive(140, 100).empty();
  }
  ASSERT_TRUE(sent);
  // Nothing echoes the tool's frames, so in echo mode the run must end with 10.
  const ToolRun run = Finish(tool, 15000);
  EXPECT_EQ(run.code, 10) << run.err;
  EXPECT_NE(run.err.find("warning!: Fail traffic throw COM port"), std::string::npos) << run.err;
  ASSERT_EQ(run.json.size(), 1u);
  EXPECT_EQ(run.json[0]["error"].toString(), "no-echo");
}

TEST_F(CommandLine, EchoModeOnALineWithoutDirectionControl) {
  // Here the simulator echoes frames itself, and --turnaround 50 delays its answers.
  StartSim(12, {"--echo", "--turnaround", "50"});
  const ToolRun run = Run({"settings", "--port", "12", "--interval", "2", "--echo"});
  EXPECT_EQ(run.code, 0) << run.err;
  // Exactly one settings frame reached the simulator, so the echoed copy did not lead to a resend.
  EXPECT_EQ(Received(12, 'p').size(), 1u);
}

TEST_F(CommandLine, PortsListsTheLinkWithItsDevice) {
  StartSim(12, {});
  // ports prints one JSON line per port. Only the entry for 12 is checked, so other ports on the
  // machine do not matter.
  const ToolRun run = Run({"ports", "--json"});
  EXPECT_EQ(run.code, 0) << run.err;
  bool found = false;
  for (const QJsonObject& port : run.json) {
    if (port["port"].toInt() != 12) continue;
    found = true;
    EXPECT_EQ(port["entry"].toString().left(6), "COM12 ");
    // The entry has no padding at either end.
    EXPECT_EQ(port["entry"].toString(), port["entry"].toString().trimmed());
    EXPECT_EQ(port["device"].toString().toStdString(), Path("COM12"));
    EXPECT_EQ(port["vendor_id"].toString(), "");  // a pseudo-terminal has no adapter
  }
  EXPECT_TRUE(found) << run.out;
}

TEST_F(CommandLine, MonitorPrintsTheSensorUntilInterrupted) {
  // --ask-stay makes the simulator ask whether to stay in the loader; the JSON monitor test shows
  // that question as the second event.
  StartSim(12, {"--ask-stay"});
  QProcess* tool = Start({"monitor", "--port", "12"});
  std::string out;
  // Gathers output, up to 100 waits of 100 ms, until the loader is ready. The text is kept here
  // because Finish only reads what is still unread.
  for (int i = 0; i < 100 && out.find("loader ready") == std::string::npos; ++i) {
    tool->waitForReadyRead(100);
    out += tool->readAllStandardOutput().toStdString();
  }
  // The signal goes to the tool's pid only, not to its group.
  kill(static_cast<pid_t>(tool->processId()), SIGINT);
  const ToolRun run = Finish(tool, 5000);
  out += run.out;
  // 130 is 128 plus SIGINT's 2, the code a shell gives an interrupted job.
  EXPECT_EQ(run.code, 130) << run.err;
  EXPECT_NE(out.find("COM12: Загрузчик Tavel готов"), std::string::npos) << out;
  EXPECT_NE(out.find("COM12: loader ready"), std::string::npos) << out;
  // The tool sent exactly one 's' frame before it was interrupted.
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
    // Keeps announcing the loader until the monitor prints loader ready.
    sensor.Send(testing::Response('B'));
    tool->waitForReadyRead(100);
    out += tool->readAllStandardOutput().toStdString();
  }
  // An 'X' from the sensor ends the session, and the monitor must then exit with 0 and say why.
  sensor.Send(testing::Response('X'));
  const ToolRun run = Finish(tool, 5000);
  out += run.out;
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_NE(out.find("COM14: loader ready"), std::string::npos) << out;
  EXPECT_NE(out.find("COM14: port closed by the sensor"), std::string::npos) << out;
}

// The process of one port of a list among the tool's descendants, 0 if none.
pid_t ChildForPort(qint64 tool, int port) {
  // The arguments are matched as NUL-separated words: "--port-of-list", then exactly "COM13" as
  // the next argument. The trailing NUL keeps COM13 from matching COM130. Appending '\0' as a char
  // keeps it in the string, where a literal would end at it.
  const std::string entry = std::string("--port-of-list") + '\0' + "COM" + std::to_string(port) + '\0';
  // Returns the first match among all descendants, or 0 while the tool has not yet started that
  // port's process.
  for (const testing::ProcessEntry& process : testing::Descendants(static_cast<pid_t>(tool))) {
    if (process.commandLine.find(entry) != std::string::npos) return process.pid;
  }
  return 0;
}

// A port whose process is killed before it reports still gets its JSON line
// and its failure in the exit code.
TEST_F(CommandLine, SeveralPortsReportAPortWhoseProcessDied) {
  StartSim(12, {});
  // COM13 is paced and therefore slower, leaving time to find and kill its process while COM12
  // finishes.
  StartSim(13, {"--pace"});
  WriteFile(Path("image.bin"), RandomImage(4000, 3));
  QProcess* tool = Start({"upload", "--port", "12,13", Path("image.bin"), "--json"});
  pid_t child = 0;
  // Up to 100 polls of 50 ms for the port's process to appear.
  for (int i = 0; i < 100 && child == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    child = ChildForPort(tool->processId(), 13);
  }
  ASSERT_NE(child, 0);
  // Half a second more, so the port's process is already running on its port when it is killed.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  kill(child, SIGKILL);
  const ToolRun run = Finish(tool, 60000);
  // The overall code is 1, and reports come in port-list order: 12 done with 0, and 13 with 1
  // while still naming its command.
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
  // The ports are named two ways in one list. With a list, --trace writes one file per port:
  // line.COM12 and line.COM13.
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

  // When one port of a list cannot open, the run ends with that port's 3, the worst code in the
  // list, while the other port still completes.
  run = Run({"settings", "--port", "12,200", "--interval", "4"});
  EXPECT_EQ(run.code, 3);
  EXPECT_NE(run.out.find("COM12: settings done"), std::string::npos) << run.out;
  // Each port's error line is prefixed with that port's name.
  EXPECT_NE(run.err.find("COM200: ERR : Невозможно открыть"), std::string::npos) << run.err;
}

// Words the command line refuses: exit 2 naming the word, and the port is
// never opened, so nothing can reach the sensor.
struct BadWordsCase {
  const char* name;
  std::vector<std::string> args;
  // Text the refusal must contain on standard error.
  std::string stderrPart;
};

void PrintTo(const BadWordsCase& bad, std::ostream* out) { *out << bad.name; }

class BadWords : public CommandLine, public ::testing::WithParamInterface<BadWordsCase> {};

TEST_P(BadWords, ExitWithTwoAndNeverOpenThePort) {
  testing::PseudoTerminal sensor;
  ASSERT_TRUE(sensor.MakeRawAndHoldSlave());
  std::filesystem::create_symlink(sensor.SlavePath(), Path("COM14"));
  // The tool would open this terminal if it got that far; OpenWatch counts every open of its slave
  // side.
  testing::OpenWatch opens(sensor.SlavePath());
  ASSERT_TRUE(opens.Watching());
  std::vector<std::string> args = GetParam().args;
  for (std::string& word : args) {
    // TRACE becomes a real path, so the test can check that no trace file was created.
    if (word == "TRACE") word = Path("trace.log");
  }
  const ToolRun run = Run(args);
  EXPECT_EQ(run.code, 2) << run.err;
  EXPECT_NE(run.err.find(GetParam().stderrPart), std::string::npos) << run.err;
  // Nothing at all on standard output: no report and no result line.
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(opens.Opens(), 0);
  EXPECT_FALSE(std::filesystem::exists(Path("trace.log")));
  // Nothing reached the line either within the wait.
  EXPECT_TRUE(sensor.Receive(1, 200).empty());
}

// In these cases 12a4, -123, 0x12 and 123 are refused as ids where 0042 is accepted. 2147483648 is
// one past int32's top, 65537 exceeds 16 bits, 4294967296 is 2^32, 11 lies above the interval
// range of 1 to 10, and 14 and COM14 name the same port.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadWords,
    ::testing::Values(
        BadWordsCase{"IdWithALetter", {"id", "--port", "14", "12a4"}, "not '12a4'"},
        BadWordsCase{"IdNegative", {"id", "--port", "14", "-123"}, "not '-123'"},
        BadWordsCase{"IdHex", {"id", "--port", "14", "0x12"}, "not '0x12'"},
        BadWordsCase{"IdShort", {"id", "--port", "14", "--wait-loader", "60", "123"}, "not '123'"},
        BadWordsCase{"IntervalFraction", {"settings", "--port", "14", "--interval", "3.5"}, "not '3.5'"},
        BadWordsCase{"IntervalExponent", {"settings", "--port", "14", "--interval", "1e1"}, "not '1e1'"},
        BadWordsCase{"IntervalTooLarge", {"settings", "--port", "14", "--interval", "11"}, "from 1 to 10"},
        BadWordsCase{"ParamOverflow",
                     {"params", "--port", "14", "1", "2", "3", "4", "5", "2147483648"},
                     "P6 takes a whole number"},
        BadWordsCase{"ParamHuge", {"params", "--port", "14", "99999999999", "2", "3", "4", "5", "6"}, "P1"},
        BadWordsCase{"ParamNotANumber", {"params", "--port", "14", "1", "2", "3", "x", "5", "6"}, "not 'x'"},
        BadWordsCase{"ClockTooWide",
                     {"clock", "--port", "14", "--sensor", "1", "--pllm", "65537", "--hclk", "4294967296"},
                     "--pllm takes"},
        BadWordsCase{"ClockLetter", {"clock", "--port", "14", "--sensor", "1", "--plln", "12a"}, "not '12a'"},
        BadWordsCase{"PortTwice",
                     {"settings", "--port", "14", "--port", "14", "--interval", "5", "--trace", "TRACE"},
                     "--port may be given once"},
        BadWordsCase{"PortListRepeat", {"settings", "--port", "14,COM14", "--interval", "5"}, "COM14 twice"},
        BadWordsCase{"UnknownOption", {"exit-loader", "--port", "14", "--force"}, "unknown option --force"}),
    [](const auto& info) { return std::string(info.param.name); });

// A trace file that cannot be written is refused before the port opens.
TEST_F(CommandLine, UnusableTracePathExitsTwoBeforeAnyOpen) {
  testing::PseudoTerminal sensor;
  ASSERT_TRUE(sensor.MakeRawAndHoldSlave());
  std::filesystem::create_symlink(sensor.SlavePath(), Path("COM14"));
  testing::OpenWatch opens(sensor.SlavePath());
  // A list writes one file per port: FILE.COM14, FILE.COM15.
  const struct {
    std::string path;
    const char* ports;
    std::string refused;
    std::string reason;
  } cases[] = {
      {Path("missing/trace.log"), "14", Path("missing/trace.log"), "No such file or directory"},
      {Path("missing/trace.log"), "14,15", Path("missing/trace.log.COM14"), "No such file or directory"},
      {dir_, "14", dir_, "it is a folder"},
      {"/sys/kernel/uevent_seqnum", "14", "/sys/kernel/uevent_seqnum", "Permission denied"}};
  // All cases share one OpenWatch, so a single open in any of them fails the final check.
  for (const auto& trace : cases) {
    // For a list, the refused name is the first port's file, trace.log.COM14. Port 15 has no link,
    // yet the expected refusal is still the trace message.
    const ToolRun run = Run({"exit-loader", "--port", trace.ports, "--trace", trace.path});
    EXPECT_EQ(run.code, 2) << trace.path << ' ' << trace.ports;
    EXPECT_NE(run.err.find("--trace: cannot write '" + trace.refused + "': " + trace.reason),
              std::string::npos)
        << run.err;
  }
  EXPECT_EQ(opens.Opens(), 0);
}

// However the ports are named, there is one process per port and the parent.
TEST_F(CommandLine, APortListNeverRunsMoreProcessesThanPorts) {
  // --turnaround 30 slows all four simulators, so the port processes live long enough to be
  // counted.
  for (int com : {12, 13, 14, 15}) StartSim(com, {"--turnaround", "30"});
  // Under the sanitizers the leak check at each process's end runs in a
  // process of its own; leaks are the other tests' business here.
  QProcessEnvironment noLeakCheck;
  // detect_leaks=0 is appended to whatever ASan options the run already has.
  noLeakCheck.insert("ASAN_OPTIONS", qEnvironmentVariable("ASAN_OPTIONS") + ":detect_leaks=0");
  QProcess* tool = Start({"link-test", "--port", "12,COM13,14,15"}, noLeakCheck);
  std::size_t most = 0;
  // Polls every 10 ms while the tool runs and counts its descendants. The tool itself is not
  // counted, so four ports allow at most four.
  while (!tool->waitForFinished(10)) {
    const std::size_t now = testing::Descendants(static_cast<pid_t>(tool->processId())).size();
    most = std::max(most, now);
    // Past four, the group is killed at once, so a runaway spawn ends the test instead of growing.
    if (now > 4) kill(-static_cast<pid_t>(tool->processId()), SIGKILL);
  }
  const ToolRun run = Finish(tool);
  EXPECT_EQ(run.code, 0) << run.err;
  // At least one descendant seen shows the ports ran in processes of their own.
  EXPECT_GE(most, 1u);
  EXPECT_LE(most, 4u);
}

// An interruption mid-upload: the port closes as the button closes it, the
// trace ends with CLOSE, the report says what was sent, and the port is free
// for the next command at once.
struct InterruptCase {
  const char* name;
  std::vector<int> ports;
  int signal;
  bool toGroup;  // as a terminal's Ctrl+C, to every process of the job; otherwise the tool alone
  // The expected exit is 128 plus the signal number: 130 for SIGINT, 143 for SIGTERM.
  int code;
};

void PrintTo(const InterruptCase& interrupt, std::ostream* out) { *out << interrupt.name; }

class Interrupted : public CommandLine, public ::testing::WithParamInterface<InterruptCase> {};

TEST_P(Interrupted, ClosesThePortAndReportsWhatWasSent) {
  const InterruptCase& interrupt = GetParam();
  std::string list;
  for (int com : interrupt.ports) {
    StartSim(com, {"--turnaround", "20"});
    // Builds "12" or "12,13,14,15".
    list += (list.empty() ? "" : ",") + std::to_string(com);
  }
  // 30000 bytes make 235 blocks, which keeps the upload running well past the signal.
  WriteFile(Path("image.bin"), RandomImage(30000, 5));
  QProcess* tool = Start({"upload", "--port", list, Path("image.bin"), "--json", "--trace", Path("line")});
  // Every port must have sent three blocks before the signal, so each report can show blocks_sent
  // of at least 3.
  for (int com : interrupt.ports) ASSERT_TRUE(AwaitReceived(com, 'n', 3)) << com;
  const auto pid = static_cast<pid_t>(tool->processId());
  // For Ctrl+C the signal goes to the whole group. SIGTERM goes to the tool alone, yet every port
  // of a list must still report interrupted.
  kill(interrupt.toGroup ? -pid : pid, interrupt.signal);
  const ToolRun run = Finish(tool, 20000);
  EXPECT_EQ(run.code, interrupt.code) << run.err;
  ASSERT_EQ(run.json.size(), interrupt.ports.size()) << run.out;
  for (std::size_t i = 0; i < interrupt.ports.size(); ++i) {
    const int com = interrupt.ports[i];
    const QJsonObject& report = run.json[i];
    EXPECT_EQ(report["port"].toInt(), com);
    EXPECT_EQ(report["result"].toString(), "interrupted");
    EXPECT_EQ(report["exit_code"].toInt(), interrupt.code);
    EXPECT_EQ(report["error"].toString(), "interrupted");
    EXPECT_GE(report["blocks_sent"].toInt(), 3);
    EXPECT_LT(report["blocks_sent"].toInt(), report["blocks"].toInt());
    // A single port writes its trace at the path given; a list adds .COMnn for each port.
    const std::string trace = Path(interrupt.ports.size() == 1 ? "line" : "line.COM" + std::to_string(com));
    const std::vector<testing::LineRecord> records = testing::ReadLineRecords(trace);
    ASSERT_FALSE(records.empty()) << trace;
    EXPECT_EQ(records.back().kind, "CLOSE") << trace;
  }
  // Run straight afterwards on the same ports, this fails if any port was left held.
  const ToolRun again = Run({"link-test", "--port", list});
  EXPECT_EQ(again.code, 0) << again.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Interrupted,
    ::testing::Values(InterruptCase{"OnePortCtrlC", {12}, SIGINT, true, 130},
                      InterruptCase{"OnePortTerm", {12}, SIGTERM, false, 143},
                      InterruptCase{"FourPortsCtrlC", {12, 13, 14, 15}, SIGINT, true, 130},
                      InterruptCase{"FourPortsTermToTheParent", {12, 13, 14, 15}, SIGTERM, false, 143}),
    [](const auto& info) { return std::string(info.param.name); });

// Each event is a JSON line the moment it happens, not at the end.
TEST_F(CommandLine, MonitorJsonEventsArriveAsTheyHappen) {
  StartSim(12, {"--ask-stay"});
  QProcess* tool = Start({"monitor", "--port", "12", "--json"});
  std::vector<QJsonObject> events;
  QByteArray pending;
  // Splits standard output into lines as they arrive, keeping an unfinished last line in pending
  // until its newline comes. It waits up to 100 times 100 ms for three events.
  for (int i = 0; i < 100 && events.size() < 3; ++i) {
    tool->waitForReadyRead(100);
    pending += tool->readAllStandardOutput();
    for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1)) {
      events.push_back(QJsonDocument::fromJson(pending.left(end)).object());
    }
  }
  ASSERT_GE(events.size(), 3u);
  // The tool is still running, which proves the events were printed as they happened and not at
  // exit.
  EXPECT_EQ(tool->state(), QProcess::Running);
  EXPECT_EQ(events[0]["port"].toInt(), 12);
  EXPECT_EQ(events[0]["event"].toString(), "log");
  EXPECT_EQ(events[0]["text"].toString(), "Загрузчик Tavel готов");
  EXPECT_TRUE(events[0]["time"].toString().endsWith('Z'));
  // The second event is the simulator's question, caused by --ask-stay.
  EXPECT_EQ(events[1]["text"].toString(), "Остаться в режиме загрузчика?");
  EXPECT_EQ(events[2]["event"].toString(), "loader");
  EXPECT_EQ(events[2]["state"].toString(), "loader ready");
  kill(static_cast<pid_t>(tool->processId()), SIGTERM);
  const ToolRun run = Finish(tool, 5000);
  EXPECT_EQ(run.code, 143) << run.err;
  // Events read above are already gone from the stream, so run.json holds only later lines, the
  // last being the final report.
  ASSERT_FALSE(run.json.empty());
  EXPECT_EQ(run.json.back()["command"].toString(), "monitor");
  EXPECT_EQ(run.json.back()["result"].toString(), "interrupted");
}

// --quiet leaves the result and the errors alone on the streams.
TEST_F(CommandLine, QuietPrintsOnlyTheResultAndErrors) {
  StartSim(12, {});
  ToolRun run = Run({"settings", "--port", "12", "--interval", "2", "--quiet"});
  EXPECT_EQ(run.code, 0) << run.err;
  // With --quiet, a success leaves exactly the result line and nothing on standard error.
  EXPECT_EQ(run.out, "COM12: settings done\n");
  EXPECT_EQ(run.err, "");
  run = Run({"settings", "--port", "200", "--interval", "2", "--quiet"});
  EXPECT_EQ(run.code, 3);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("ERR : Невозможно открыть"), std::string::npos) << run.err;
  // Progress text such as "opening the port" is silenced; only the error itself remains.
  EXPECT_EQ(run.err.find("opening the port"), std::string::npos) << run.err;
  run = Run({"settings", "--port", "12,200", "--interval", "2", "--quiet"});
  EXPECT_EQ(run.code, 3);
  EXPECT_EQ(run.out, "COM12: settings done\n");
  EXPECT_NE(run.err.find("COM200: ERR : Невозможно открыть"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("opening the port"), std::string::npos) << run.err;
  // In a list, the port that succeeded puts nothing on standard error.
  EXPECT_EQ(run.err.find("COM12"), std::string::npos) << run.err;
}

TEST_F(CommandLine, VersionAndHelpOnEveryCommand) {
  ToolRun run = Run({"--version"});
  EXPECT_EQ(run.code, 0);
  // rfind at position 0 only matches at the start, so the version line must open the output.
  EXPECT_EQ(run.out.rfind("tavel-cli 0.3.0", 0), 0u) << run.out;
  for (const char* command :
       {"ports", "upload", "settings", "id", "clock", "params", "link-test", "exit-loader", "monitor"}) {
    // Every command must accept -h, exit 0 and print its own usage line on standard output.
    run = Run({command, "-h"});
    EXPECT_EQ(run.code, 0) << command;
    EXPECT_NE(run.out.find(std::string("Usage: tavel-cli ") + command), std::string::npos) << run.out;
  }
}

// The window program leaves commands to tavel-cli, and says so in one line
// where it has no display instead of aborting.
TEST(WindowProgram, PointsAtTheCommandLineAndNeedsADisplay) {
  // Each case holds the arguments, the expected exit code and a text the single error line must
  // contain.
  struct {
    QStringList args;
    int code;
    const char* says;
  } cases[] = {{{"upload", "--port", "3", "fw.bin"}, 2, "run the command line as: tavel-cli upload"},
               {{"--help"}, 2, "tavel-cli --help"},
               {{}, 1, "no display to show the window on"}};
  for (const auto& run : cases) {
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removing all three variables leaves Qt no display to open, whichever platform it would
    // otherwise pick.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(name);
    tool.setProcessEnvironment(environment);
    tool.start(TAVEL_TOOL_PATH, run.args);
    ASSERT_TRUE(tool.waitForFinished(10000));
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tool.exitCode(), run.code);
    const QByteArray err = tool.readAllStandardError();
    // Exactly one newline: the program explains itself in one line instead of aborting with longer
    // output.
    EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(run.says)) << err.toStdString();
  }
}

}  // namespace
}  // namespace tavel

int main(int argc, char** argv) {
  // The application object exists before any test starts a QProcess.
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
