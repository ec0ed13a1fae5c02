// The whole tool against the simulator process over a real pseudo-terminal,
// with the real window offscreen and its own timers driving it.

#include <gtest/gtest.h>
#include <signal.h>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/form1.h"
#include "protocol/trace/line_trace.h"
#include "tests/support/byte_files.h"
#include "tests/support/line_records.h"
#include "tests/support/offscreen_window.h"
#include "tests/support/ports_dir.h"
#include "tests/support/sim_process.h"
#include "tests/support/sim_trace.h"
#include "tests/support/window_actions.h"
#include "ui/widgets/log_lines.h"
#include "ui/widgets/message_box.h"

namespace tavel {
namespace {

namespace fs = std::filesystem;
using testing::ChooseAsOperator;
using testing::Decoding;
using testing::LineRecord;
using testing::LogLines;
using testing::Shown;
using Bytes = std::vector<std::uint8_t>;
using testing::Milliseconds;
using testing::OffscreenWindow;
using testing::RandomImage;
using testing::ReadFile;
using testing::ReadLineRecords;
using testing::RecordBytes;
using testing::SimOnPort;
using testing::TempPortsDir;
using testing::TraceFrame;

// Each test gets a fresh offscreen window and its own temporary ports directory, starts the
// simulator itself with the options it needs, then drives the window as an operator would.
class EndToEnd : public ::testing::Test, public OffscreenWindow {
 protected:
  void SetUp() override { CreateForm(); }
  // The form is destroyed while the simulator process still runs; the simulator is stopped only
  // after it.
  void TearDown() override {
    form.reset();
    sim.reset();
  }

  std::string Path(const std::string& name) const { return ports.Path() + "/" + name; }

  // Every run also writes the simulator's frames as JSON lines to trace.jsonl, which Received
  // reads back; a simulator that never reports ready records a fatal failure.
  void StartSim(std::vector<std::string> args) {
    args.insert(args.end(), {"--frames-json", Path("trace.jsonl")});
    sim = std::make_unique<SimOnPort>(TAVEL_SIM_PATH, ports.Path(), 100, args);
    ASSERT_TRUE(sim->Ready());
  }

  // Chooses COM100 in the port list and opens it, as the operator does.
  void OpenFromList() {
    form->SpeedButton1->click();
    int line = -1;
    for (int i = 0; i < form->ListCOMPORTS->count(); ++i) {
      // Items are matched by the prefix COM100 followed by a space, so an entry such as COM1000 is
      // not taken; if several match, the last one wins.
      if (form->ListCOMPORTS->itemText(i).toStdString().rfind("COM100 ", 0) == 0) line = i;
    }
    ASSERT_GE(line, 0);
    ChooseAsOperator(*form->ListCOMPORTS, line);
    ASSERT_EQ(form->lblPort->text().toStdString(), "100");
    form->Open_port->click();
    ASSERT_TRUE(form->IsPortOpen());
  }

  // Pumps Qt events until done returns true or more than ms milliseconds have passed, returning
  // false on timeout. The 5 ms timer keeps events arriving, so each wait in processEvents ends
  // soon and done is checked again even on a quiet line.
  bool RunUntil(const std::function<bool()>& done, int ms) {
    QTimer wake;
    wake.start(5);
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
      if (clock.elapsed() > ms) return false;
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
  }

  void OpenInLoader() {
    OpenFromList();
    // The tests treat an enabled Timer3 as the window being in the loader, and a disabled one as
    // having left it, as after ButExit.
    ASSERT_TRUE(RunUntil([&] { return form->Timer3->Enabled(); }, 3000));
  }

  // Rereads the whole trace file on each call, so it sees frames appended since the last call;
  // only frames with tx false and this code are kept.
  std::vector<TraceFrame> Received(char code) {
    std::vector<TraceFrame> found;
    for (auto& frame : testing::ReadTrace(Path("trace.jsonl"))) {
      if (!frame.tx && frame.code == code) found.push_back(frame);
    }
    return found;
  }

  // Loads an image, starts the upload and waits for its end.
  bool Upload(const Bytes& image, int ms) {
    testing::WriteFile(Path("image.bin"), image);
    // The responder hands Find_New_SWClick the image path instead of showing a dialog, and is
    // cleared right after the load.
    ui::SetOpenDialogResponder(
        [&](const std::string&) { return std::optional<std::string>(Path("image.bin")); });
    form->Find_New_SWClick(form->Find_New_SW);
    ui::SetOpenDialogResponder(nullptr);
    form->ButChangeSWClick(form->ButChangeSW);
    // A port button still enabled right after the start click means the upload never began. The
    // end needs both the button enabled again and out.bin present, so callers must start the
    // simulator with --image-out.
    if (form->Open_port->isEnabled()) return false;
    return RunUntil([&] { return form->Open_port->isEnabled() && fs::exists(Path("out.bin")); }, ms);
  }

  TempPortsDir ports;
  std::unique_ptr<SimOnPort> sim;
};

TEST_F(EndToEnd, ConversationWithTheLoader) {
  StartSim({});
  OpenInLoader();
  ASSERT_TRUE(RunUntil([&] { return !LogLines(*form->Memo1).empty(); }, 2000));
  EXPECT_EQ(LogLines(*form->Memo1).front(), "Загрузчик Tavel готов");
  bool lit = false;
  bool dark = false;
  // Polls until the ready LED has been seen both lit and dark; the timeout result is ignored here
  // and checked below.
  RunUntil(
      [&] {
        (form->iLedReady->Active() ? lit : dark) = true;
        return lit && dark;
      },
      3000);
  EXPECT_TRUE(lit && dark);

  form->Intrval_Lbl->setText("5");
  form->sLowPowChkBx->setChecked(true);
  form->ButChngPLLset->click();
  ASSERT_TRUE(RunUntil([&] { return !Received('p').empty(); }, 2000));
  const Bytes p = Received('p').front().Bytes();
  // The settings frame the simulator received must be 140 bytes, with its leading bytes equal to
  // fixed values once the interval is 5 and low power is checked.
  ASSERT_EQ(p.size(), 140u);
  EXPECT_EQ(Bytes(p.begin(), p.begin() + 8), (Bytes{0x2A, 'p', 0x01, 0x00, 0x05, 0x00, 0x00, 0x00}));
  EXPECT_EQ(Bytes(p.begin() + 8, p.begin() + 13), (Bytes{0x31, 0x30, 0x35, 0x46, 0x51}));

  form->ButExit->click();
  ASSERT_TRUE(RunUntil([&] { return !form->Timer3->Enabled(); }, 2000));
  EXPECT_FALSE(form->iLedReady->Active());
  EXPECT_TRUE(boxes.empty());
}

TEST_F(EndToEnd, RequestToStayIsAnswered) {
  StartSim({"--ask-stay"});
  OpenFromList();
  ASSERT_TRUE(RunUntil([&] { return !Received('s').empty(); }, 3000));
  EXPECT_GE(LogLines(*form->Memo1).size(), 2u);
}

TEST_F(EndToEnd, LinkTestThenFullUploadArrivesByteExact) {
  StartSim({"--image-out", Path("out.bin"), "--image-size", "65535"});
  OpenInLoader();
  const Bytes image = RandomImage(65535, 7);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(Upload(image, 60000));
  const auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  RecordProperty("upload_seconds", std::to_string(took));
  std::printf("full 65535-byte upload with link test: %.2f s\n", took);
  EXPECT_EQ(ReadFile(Path("out.bin")), image);
  // For this 65535-byte image the simulator must receive 512 'n' frames and 12 't' frames.
  EXPECT_EQ(Received('n').size(), 512u);
  EXPECT_EQ(Received('t').size(), 12u);
  bool good = false;
  for (const auto& line : LogLines(*form->Memo1)) good |= line == "Связь хорошая. Тест завершен с 0 ошибками";
  EXPECT_TRUE(good);
  EXPECT_FALSE(Shown(form->ProgressBar1));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(EndToEnd, FaultsAreCountedAndRecoveredFrom) {
  StartSim({"--image-out", Path("out.bin"), "--image-size", "5000", "--seed", "11", "--bad-sum", "0.2",
            "--repeat", "0.03", "--noise", "0.3"});
  OpenInLoader();
  const Bytes image = RandomImage(5000, 3);
  ASSERT_TRUE(Upload(image, 30000));
  EXPECT_EQ(ReadFile(Path("out.bin")), image);
  ASSERT_FALSE(boxes.empty());
  // Injected bad sums, repeats and noise must still yield the exact image, with the first box
  // asking whether to go on after a poor link test.
  EXPECT_EQ(boxes[0].text.rfind("Связь плохая. Тест завершен с ", 0), 0u);
  EXPECT_NE(boxes[0].text.find("\nПродолжить?"), std::string::npos);
  EXPECT_EQ(boxes[0].flags, 0x2014u);
}

TEST_F(EndToEnd, StalledAnswerIsReleasedAndTheUploadGoesOn) {
  StartSim({"--image-out", Path("out.bin"), "--image-size", "3000", "--stall-once", "--rerequest", "700"});
  OpenInLoader();
  const Bytes image = RandomImage(3000, 5);
  ASSERT_TRUE(Upload(image, 30000));
  EXPECT_EQ(ReadFile(Path("out.bin")), image);
}

TEST_F(EndToEnd, SimulatorKilledMidUploadThenRestarted) {
  StartSim({"--turnaround", "20", "--image-out", Path("out.bin")});
  OpenInLoader();
  const Bytes image = RandomImage(20000, 9);
  testing::WriteFile(Path("image.bin"), image);
  ASSERT_TRUE(form->LoadFirmwareImage(Path("image.bin")));
  form->ButChangeSWClick(nullptr);
  // Waits until more than two blocks were sent, so the kill lands mid-upload.
  ASSERT_TRUE(RunUntil([&] { return form->BlockIndex > 2; }, 20000));
  sim->Stop(SIGKILL);
  // The line went away with the simulator: the port closes, said once.
  EXPECT_TRUE(RunUntil([&] { return !form->IsPortOpen(); }, 1500));
  // Always times out: it only lets 100 ms of timer ticks run, in which a further read error would
  // show a second box.
  RunUntil([] { return false; }, 100);  // ticks that would find the dead port again
  EXPECT_EQ(std::count_if(boxes.begin(), boxes.end(),
                          [](const ui::BoxRequest& box) {
                            return box.text == "Невозможно считать пришедшие данные из COM порта";
                          }),
            1);
  // The window still answers after the loss: Clear empties the log and Timer1 stays off.
  ui::AddLine(*form->Memo1, "still here");
  form->ButClear->click();
  EXPECT_TRUE(LogLines(*form->Memo1).empty());
  EXPECT_FALSE(form->Timer1->Enabled());
  fs::remove(Path("COM100"));  // the killed simulator could not remove its link
  StartSim({});
  // The same window reopens the port on the restarted simulator and must reach the loader again.
  form->Open_portClick(nullptr);
  ASSERT_TRUE(form->IsPortOpen());
  EXPECT_TRUE(RunUntil([&] { return form->Timer3->Enabled(); }, 3000));
}

TEST_F(EndToEnd, EchoModeOnALineWithoutDirectionControl) {
  StartSim({"--echo", "--turnaround", "50"});  // a sensor answers after its turnaround
  form->ChckBxHrdCtrl->setChecked(false);
  OpenInLoader();
  form->ButChngPLLset->click();
  ASSERT_TRUE(RunUntil([&] { return !Received('p').empty(); }, 2000));
  form->ButExit->click();
  EXPECT_TRUE(RunUntil([&] { return !form->Timer3->Enabled(); }, 3000));
  EXPECT_TRUE(boxes.empty());
}

// The first frame of this code that the trace records in direction `dir`.
const LineRecord* FirstRecord(const std::vector<LineRecord>& records, const std::string& dir, char code) {
  // Matches a record whose decoding begins with the code letter and a space; the returned pointer
  // points into records and is valid only while that vector lives.
  for (const LineRecord& record : records) {
    if (record.kind == dir && Decoding(record).starts_with(std::string(1, code) + " ")) return &record;
  }
  return nullptr;
}

TEST_F(EndToEnd, ToolAndSimulatorTracesLieSideBySide) {
  const std::string toolTrace = Path("tool-trace.txt");
  // StartToolTrace is called again once the variable is unset, to turn tracing off; the wait's
  // result is asserted only after that, so a failed wait does not leave tracing on for later
  // tests.
  setenv("TAVEL_TRACE", toolTrace.c_str(), 1);
  StartToolTrace();
  StartSim({"--trace", Path("sim-trace.txt")});
  OpenInLoader();
  form->ButChngPLLset->click();
  // The tool may hear the answer before the simulator has written its own record of it.
  const auto answered = [&] {
    return FirstRecord(ReadLineRecords(toolTrace), "RX", 'P') != nullptr &&
           FirstRecord(ReadLineRecords(Path("sim-trace.txt")), "TX", 'P') != nullptr;
  };
  const bool done = RunUntil(answered, 3000);
  unsetenv("TAVEL_TRACE");
  StartToolTrace();
  ASSERT_TRUE(done);

  const std::vector<LineRecord> tool = ReadLineRecords(toolTrace);
  const std::vector<LineRecord> sensor = ReadLineRecords(Path("sim-trace.txt"));
  const LineRecord* sent = FirstRecord(tool, "TX", 'p');
  const LineRecord* arrived = FirstRecord(sensor, "RX", 'p');
  ASSERT_TRUE(sent && arrived);
  // Both directions must match byte for byte and in decoding, and no receiver's timestamp may come
  // before the sender's, which assumes both traces count milliseconds on one clock.
  EXPECT_EQ(RecordBytes(*arrived), RecordBytes(*sent));
  EXPECT_EQ(Decoding(*arrived), Decoding(*sent));
  EXPECT_GE(Milliseconds(*arrived), Milliseconds(*sent));
  const LineRecord* answer = FirstRecord(sensor, "TX", 'P');
  const LineRecord* heard = FirstRecord(tool, "RX", 'P');
  ASSERT_TRUE(answer && heard);
  EXPECT_EQ(RecordBytes(*heard), RecordBytes(*answer));
  EXPECT_EQ(Decoding(*heard), Decoding(*answer));
  EXPECT_GE(Milliseconds(*heard), Milliseconds(*answer));
}

}  // namespace
}  // namespace tavel
