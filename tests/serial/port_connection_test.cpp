/*
 * Drives the form's COM port handling end to end: the open and close button, the line format and
 * DTR pulse on open, framed transmits with input purge, RTS direction control and echo discarding,
 * and the closing of the port when the adapter disappears. Two back ends serve it. PtySensor is a
 * pseudo-terminal listed in a private ports directory, used by the tests that need a real device;
 * those tests skip when none can be made. The fixture's in-memory fake has faults, hooks and
 * records that the tests set and inspect. Message boxes land in boxes instead of on screen, and
 * the form's Pause, PortOpener and LocalClock are replaced where timing or device access must be
 * controlled.
 */
#include <chrono>
#include <iostream>
#include <thread>
#include <utility>

#include "tests/support/form_fixture.h"

namespace tavel::testing {
namespace {

class PortTest : public FormTest {};

TEST_F(PortTest, OpensThroughThePortsDirectoryAndClosesAgain) {
  TAVEL_SKIP_WITHOUT_PTY();
  PtySensor sensor(7);
  OpenPty(sensor);
  EXPECT_EQ(form->Open_port->text().toStdString(), "Закрыть порт");
  EXPECT_EQ(form->Open_port->toolTip().toStdString(), "Закрыть выбранный COM порт");
  EXPECT_FALSE(form->lblPort->isEnabled());
  EXPECT_FALSE(form->ListCOMPORTS->isEnabled());
  EXPECT_FALSE(form->SpeedButton1->isEnabled());
  // Opening enables the poller Timer1 and disables the port field, the port list and the search
  // button; the second click below reverses each of these.
  EXPECT_TRUE(form->Timer1->Enabled());
  EXPECT_TRUE(boxes.empty());

  form->Open_port->click();
  EXPECT_FALSE(form->IsPortOpen());
  EXPECT_EQ(form->Open_port->text().toStdString(), "Открыть порт");
  EXPECT_TRUE(form->lblPort->isEnabled());
  EXPECT_TRUE(form->ListCOMPORTS->isEnabled());
  EXPECT_TRUE(form->SpeedButton1->isEnabled());
  EXPECT_FALSE(form->Timer1->Enabled());
}

TEST_F(PortTest, SecondOpenOfTheSamePortIsRefused) {
  TAVEL_SKIP_WITHOUT_PTY();
  // Where the platform lets the same port be opened twice, the refusal this test checks cannot
  // happen, so the test skips.
  if (!SecondOpenRefused())
    GTEST_SKIP() << "Wine lets a COM port be opened twice; Windows refuses the second open";
  PtySensor sensor(7);
  OpenPty(sensor);
  TForm1 other;
  // A no-op Pause keeps the second form from waiting on any pause during its open attempt.
  other.Pause = [](int) {};
  other.lblPort->setText("7");
  other.Open_port->click();
  EXPECT_FALSE(other.IsPortOpen());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Невозможно открыть \\\\.\\COM7 порт");
  EXPECT_EQ(boxes[0].caption, "ERR ");
  EXPECT_EQ(boxes[0].flags, 0x2010u);
  EXPECT_EQ(boxes[0].owner, ui::BoxOwner::Application);
}

TEST_F(PortTest, MissingPortNamesItsDevice) {
  TAVEL_SKIP_WITHOUT_PTY();
  PtySensor sensor(7);  // a private, empty-but-for-COM7 ports directory
  // COM99 has no entry in that directory, so the open fails and the button, field and open state
  // stay as before.
  form->lblPort->setText("99");
  form->Open_port->click();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Невозможно открыть \\\\.\\COM99 порт");
  EXPECT_FALSE(form->IsPortOpen());
  EXPECT_EQ(form->Open_port->text().toStdString(), "Открыть порт");
  EXPECT_TRUE(form->lblPort->isEnabled());
}

TEST_F(PortTest, EmptyFieldAsksForAPort) {
  int opens = 0;
  // A counting opener shows that the empty field is rejected before any open is attempted.
  form->PortOpener = [&](const std::string&) {
    ++opens;
    return OpenResult{};
  };
  form->lblPort->setText("");
  form->Open_port->click();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Произведите поиск и выберите COM порт для связи с Tavel");
  EXPECT_EQ(boxes[0].caption, " ");
  EXPECT_EQ(boxes[0].flags, 0x2040u);
  EXPECT_EQ(opens, 0);
}

TEST_F(PortTest, TheNumberNotTheTextNamesTheDevice) {
  std::vector<std::string> names;
  form->PortOpener = [&](const std::string& name) {
    names.push_back(name);
    return OpenResult{};
  };
  for (const char* text : {"007", "12", "-3"}) {
    form->lblPort->setText(QString::fromStdString(text));
    form->Open_port->click();
  }
  // The field is read as a number and printed back: "007" names COM7, "12" names COM12 and "-3"
  // keeps its sign as COM-3, each after the device namespace prefix.
  EXPECT_EQ(names, (std::vector<std::string>{"\\\\.\\COM7", "\\\\.\\COM12", "\\\\.\\COM-3"}));
}

TEST_F(PortTest, OpenSetsTheFormatAndPulsesDtr) {
  std::vector<int> pauses;
  // Each pause is recorded, and a zero LineControl is pushed into escapes to mark where the pause
  // fell among the line changes.
  form->Pause = [&](int ms) {
    pauses.push_back(ms);
    fake.escapes.push_back(static_cast<LineControl>(0));  // marks when the pause happened
  };
  // Every setting starts away from what open sets, so each assertion below proves that the open
  // wrote that field.
  fake.settings.baudRate = 9600;
  fake.settings.dataBits = 7;
  fake.settings.parity = Parity::Even;
  fake.settings.stopBits = StopBits::Two;
  OpenFake();
  EXPECT_EQ(fake.settings.baudRate, 4800u);
  EXPECT_EQ(fake.settings.dataBits, 8);
  EXPECT_EQ(fake.settings.parity, Parity::None);
  EXPECT_EQ(fake.settings.stopBits, StopBits::One);
  EXPECT_EQ(pauses, std::vector<int>{500});
  // RTS is raised and DTR dropped, the 500 ms pause is held, then DTR is raised again.
  EXPECT_EQ(fake.escapes, (std::vector<LineControl>{LineControl::SetRts, LineControl::ClearDtr,
                                                    static_cast<LineControl>(0), LineControl::SetDtr}));
}

struct SettingsFault {
  // True makes the settings read fail; false makes the write fail instead, so each case injects
  // exactly one fault.
  bool readFails;
  // The box text that this fault must produce.
  const char* message;
};

class SettingsFaultTest : public FormTest, public ::testing::WithParamInterface<SettingsFault> {};

TEST_P(SettingsFaultTest, LeavesThePortClosed) {
  fake.faults.readSettings = GetParam().readFails;
  fake.faults.writeSettings = !GetParam().readFails;
  // The opener hands the form a MemoryPort over fake, so the faults armed above apply to this
  // open.
  form->PortOpener = [this](const std::string&) {
    OpenResult result;
    result.port = std::make_unique<MemoryPort>(fake);
    return result;
  };
  form->lblPort->setText("4");
  form->Open_port->click();
  EXPECT_FALSE(form->IsPortOpen());
  // The handle obtained before the settings step failed is closed again.
  EXPECT_TRUE(fake.closed);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, GetParam().message);
  EXPECT_EQ(boxes[0].caption, "ERR ");
  EXPECT_EQ(boxes[0].flags, 0x2010u);
  EXPECT_EQ(form->Open_port->text().toStdString(), "Открыть порт");
  EXPECT_FALSE(form->Timer1->Enabled());
  // The line sequence ran whatever the result.
  EXPECT_EQ(fake.escapes.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Faults, SettingsFaultTest,
                         ::testing::Values(SettingsFault{true, "Невозможно считать параметры COM порта"},
                                           SettingsFault{false,
                                                         "Невозможно установить параметры COM порта"}));

TEST_F(PortTest, FailedCloseChangesNothing) {
  OpenFake();
  // The close fault is armed after the open, so only the close click fails; the form keeps every
  // sign of being open and shows no box.
  fake.faults.close = true;
  form->Open_port->click();
  EXPECT_TRUE(form->IsPortOpen());
  EXPECT_EQ(form->Open_port->text().toStdString(), "Закрыть порт");
  EXPECT_TRUE(form->Timer1->Enabled());
  EXPECT_TRUE(boxes.empty());
}

TEST_F(PortTest, ClosingEndsBootloaderMode) {
  OpenFake();
  EnterLoader();
  form->iLedReady->SetActive(true);
  // Closing stops Timer3 and turns off the ready LED; the reopening click after it leaves Timer3
  // off, so loader mode does not return with the port.
  form->Open_port->click();
  EXPECT_FALSE(form->Timer3->Enabled());
  EXPECT_FALSE(form->iLedReady->Active());
  form->Open_port->click();
  EXPECT_TRUE(form->IsPortOpen());
  EXPECT_FALSE(form->Timer3->Enabled());
}

TEST_F(PortTest, TransmitPurgesWhatWaitedAndWritesTheFrameExactly) {
  TAVEL_SKIP_WITHOUT_PTY();
  PtySensor sensor(7);
  OpenPty(sensor);
  // Stale bytes reach the input side before the transmit; the 20 ms sleep lets them arrive so the
  // purge has something to drop.
  sensor.Send({'s', 't', 'a', 'l', 'e'});
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  form->TxFrame.SetCode('x');
  // Data bytes follow i*7+0x0A truncated to a byte, and all 128 differ because 7 and 256 share no
  // factor: i=40 gives 290, stored as 0x22.
  for (std::size_t i = 0; i < 128; ++i) form->TxFrame.Data()[i] = static_cast<std::uint8_t>(i * 7 + 0x0A);
  form->SealCommandFrame();
  EXPECT_TRUE(form->Transmit(form->TxFrame.Bytes.data(), 140));
  // One byte more than the frame is asked for within 300 ms, so a stale byte sent along with the
  // frame would show up as extra.
  const Bytes got = sensor.Receive(141, 300);
  EXPECT_EQ(got, Bytes(form->TxFrame.Bytes.begin(), form->TxFrame.Bytes.end()));
  QueueStatus status;
  ASSERT_TRUE(form->hComPort->QueryStatus(status));
  // An empty input queue after the send shows that the stale bytes were purged.
  EXPECT_EQ(status.cbInQue, 0u);
  EXPECT_TRUE(form->Timer2->Enabled());
  // Timer2, the timer that later turns the line back, is armed at 360 ms by the transmit.
  EXPECT_EQ(form->Timer2->Interval(), 360);
}

TEST_F(PortTest, TransmitWithNoPortTouchesNothing) {
  EXPECT_FALSE(form->Transmit(form->TxFrame.Bytes.data(), 140));
  EXPECT_FALSE(form->Timer2->Enabled());
}

// 140 bytes at 4800 baud take 292 ms to leave; the send holds until the
// transmit queue is empty, with the line turned to transmit and the
// direction timer armed before the first byte went.
TEST_F(PortTest, TransmitReturnsOnceTheFrameHasLeftAndTheTimerTurnsTheLineBack) {
  using namespace std::chrono;
  OpenFake();
  // The open's line changes are cleared so only what Transmit does is recorded.
  fake.escapes.clear();
  // At 4800 baud a byte of ten bit times takes 1/480 s, about 2083 µs; 140 of them make 291.6 ms.
  fake.byteTime = microseconds(2083);
  struct State {
    std::vector<LineControl> escapes;
    bool timer2 = false;
    int interval = 0;
  } atWrite;
  // The snapshot is taken at the moment of the write, so it shows the line changes and Timer2 as
  // the first byte leaves.
  fake.onWrite = [&] { atWrite = {fake.escapes, form->Timer2->Enabled(), form->Timer2->Interval()}; };
  const auto started = steady_clock::now();
  EXPECT_TRUE(form->Transmit(form->TxFrame.Bytes.data(), 140));
  const auto took = steady_clock::now() - started;
  EXPECT_EQ(fake.Unsent(), 0u);
  // Returning no sooner than 140 byte times shows that Transmit waited for the fake's transmit
  // queue to empty.
  EXPECT_GE(took, 140 * fake.byteTime);
  EXPECT_EQ(fake.written.size(), 140u);
  EXPECT_EQ(atWrite.escapes, std::vector<LineControl>{LineControl::ClearRts});
  EXPECT_TRUE(atWrite.timer2);
  EXPECT_EQ(atWrite.interval, 360);

  EXPECT_EQ(fake.escapes, std::vector<LineControl>{LineControl::ClearRts});  // until the timer fires
  EXPECT_TRUE(form->Timer2->Enabled());
  // Calling the handler directly fires Timer2 once: it disarms itself and raises RTS again.
  form->Timer2Timer(nullptr);
  EXPECT_FALSE(form->Timer2->Enabled());
  EXPECT_EQ(fake.escapes, (std::vector<LineControl>{LineControl::ClearRts, LineControl::SetRts}));
}

TEST_F(PortTest, FailedQueueQueryFailsTheSend) {
  OpenFake();
  // Unlike queryGone, a plain query fault fails only the send: the 140 bytes are already written,
  // the port stays open and no box appears.
  fake.faults.queryStatus = true;
  EXPECT_FALSE(form->Transmit(form->TxFrame.Bytes.data(), 140));
  EXPECT_EQ(fake.written.size(), 140u);
  EXPECT_TRUE(form->IsPortOpen());
  EXPECT_TRUE(boxes.empty());
}

// An adapter that refuses a modem-line change or a write is still there: the
// results of those calls are not examined, the port stays open and the next
// frame, which comes in two parts, is handled.
struct LiveLineFault {
  // Labels the test case in gtest's output.
  const char* name;
  // Sets one of the fake's fault flags.
  void (*arm)(MemoryLine::Faults& faults);
};
// Makes gtest print the parameter's name rather than its raw bytes.
void PrintTo(const LiveLineFault& fault, std::ostream* os) { *os << fault.name; }

class LiveLineFaultTest : public FormTest, public ::testing::WithParamInterface<LiveLineFault> {};

TEST_P(LiveLineFaultTest, KeepsThePortOpenAndTheNextFrameIsDispatched) {
  // The fault is armed before opening, so the open's own line changes also meet it and the port
  // still opens.
  GetParam().arm(fake.faults);
  OpenFake();
  EXPECT_TRUE(form->SendTxFrame());
  // Timer2's handler is run by hand so the line is turned back before the answer is fed.
  form->Timer2Timer(nullptr);
  const Bytes frame = Response('B');
  Feed(Bytes(frame.begin(), frame.begin() + 30));
  bool restCame = false;
  fake.onWaitForInput = [&] {
    // std::exchange makes the rest arrive on the first wait only, so the 30-byte head and the
    // remaining bytes form one whole frame.
    if (!std::exchange(restCame, true)) Feed(Bytes(frame.begin() + 30, frame.end()));
  };
  Tick();
  EXPECT_TRUE(restCame);
  EXPECT_TRUE(form->IsPortOpen());
  EXPECT_TRUE(form->Timer1->Enabled());
  // Timer3 running shows that the 'B' response was dispatched, the same sign AwaitLoader waits
  // for.
  EXPECT_TRUE(form->Timer3->Enabled());
  // The streamed text is only evaluated when the expectation fails, so boxes[0] is read only when
  // a box exists.
  EXPECT_TRUE(boxes.empty()) << boxes[0].text;
}

INSTANTIATE_TEST_SUITE_P(
    Calls, LiveLineFaultTest,
    ::testing::Values(LiveLineFault{"Rts", [](MemoryLine::Faults& f) { f.setRts = true; }},
                      LiveLineFault{"Dtr", [](MemoryLine::Faults& f) { f.setDtr = true; }},
                      LiveLineFault{"Write", [](MemoryLine::Faults& f) { f.write = true; }}),
    [](const auto& info) { return std::string(info.param.name); });

// The adapter pulled out, seen by whichever queue query or read comes first:
// the port closes as the sensor's 'X' closes it, with the read-failure box once.
struct Unplug {
  const char* name;
  // Makes the form meet the vanished adapter in one particular call.
  void (*run)(TForm1& form, MemoryLine& line);
};
void PrintTo(const Unplug& unplug, std::ostream* os) { *os << unplug.name; }

// Puts the first 30 bytes of a 'B' frame in the fake's input. The first wait for more either
// appends the rest and then makes reads fail, or makes the queue query fail while the frame is
// still incomplete.
void FeedHalfAFrame(MemoryLine& line, bool restComes) {
  const Bytes frame = Response('B');
  line.input.insert(line.input.end(), frame.begin(), frame.begin() + 30);
  // The frame is captured by copy because the hook outlives this function; the size check keeps a
  // later wait from appending the rest twice.
  line.onWaitForInput = [&line, frame, restComes] {
    if (restComes && line.input.size() < frame.size())
      line.input.insert(line.input.end(), frame.begin() + 30, frame.end());
    (restComes ? line.faults.readGone : line.faults.queryGone) = true;
  };
}

class UnplugTest : public FormTest, public ::testing::WithParamInterface<Unplug> {};

TEST_P(UnplugTest, ClosesThePortWithOneBox) {
  OpenFake();
  GetParam().run(*form, fake);
  EXPECT_FALSE(form->IsPortOpen());
  EXPECT_TRUE(fake.closed);
  EXPECT_FALSE(form->Timer1->Enabled());
  EXPECT_EQ(form->Open_port->text().toStdString(), "Открыть порт");
  EXPECT_FALSE(form->Timer3->Enabled());
  // Three more poller ticks on the closed port add no second box.
  Tick(3);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Невозможно считать пришедшие данные из COM порта");
  EXPECT_EQ(boxes[0].caption, "ERR ");
  EXPECT_EQ(boxes[0].flags, 0x2010u);
}

INSTANTIATE_TEST_SUITE_P(Seen, UnplugTest,
                         ::testing::Values(Unplug{"ByTheQueryOfAQuietTick",
                                                  [](TForm1& form, MemoryLine& line) {
                                                    line.faults.queryGone = true;
                                                    form.Timer1Timer(nullptr);
                                                  }},
                                           Unplug{"ByTheQueryWhileTheRestOfAFrameIsAwaited",
                                                  [](TForm1& form, MemoryLine& line) {
                                                    FeedHalfAFrame(line, false);
                                                    form.Timer1Timer(nullptr);
                                                  }},
                                           Unplug{"ByTheReadOfAFramesFirstByte",
                                                  [](TForm1& form, MemoryLine& line) {
                                                    const Bytes frame = Response('B');
                                                    // With the whole frame waiting, the queue query
                                                    // succeeds, so only the read of its first byte
                                                    // fails.
                                                    line.input.assign(frame.begin(), frame.end());
                                                    line.faults.readGone = true;
                                                    form.Timer1Timer(nullptr);
                                                  }},
                                           Unplug{"ByTheReadOfTheRestOfAFrame",
                                                  [](TForm1& form, MemoryLine& line) {
                                                    FeedHalfAFrame(line, true);
                                                    form.Timer1Timer(nullptr);
                                                  }},
                                           Unplug{"ByTheQueryOfASend",
                                                  [](TForm1& form, MemoryLine& line) {
                                                    line.faults.queryGone = true;
                                                    // The send's queue query meets queryGone.
                                                    form.SendTxFrame();
                                                  }}),
                         [](const auto& info) { return std::string(info.param.name); });

// A clock that moves one second at every reading, from a chosen start.
std::function<std::tm()> SteppingClock(int minute, int second) {
  auto seconds = std::make_shared<int>(minute * 60 + second);
  return [seconds] {
    std::tm t{};
    t.tm_hour = 10;
    t.tm_min = (*seconds / 60) % 60;
    t.tm_sec = *seconds % 60;
    ++*seconds;
    return t;
  };
}

TEST_F(PortTest, EchoModeDiscardsTheEcho) {
  OpenFake();
  form->ChckBxHrdCtrl->setChecked(false);
  // Unchecking the half duplex box switches the form to echo mode 1; checking it again returns it
  // to 0.
  EXPECT_EQ(form->EchoMode, 1);
  fake.echo = true;
  EXPECT_TRUE(form->Transmit(form->TxFrame.Bytes.data(), 140));
  EXPECT_TRUE(boxes.empty());
  // The fake's echo of the 140 written bytes was read and dropped, leaving the input empty.
  EXPECT_TRUE(fake.input.empty());
  form->ChckBxHrdCtrl->setChecked(true);
  EXPECT_EQ(form->EchoMode, 0);
}

// The box text raised when the echo of a transmit never arrives.
constexpr const char* kNoEcho = "Fail traffic throw COM port\nCheck \"Half duplex Hard control\" checkbox";

// Sleeps until `into` past the start of a second of the system's clock.
void SleepUntilIntoSecond(std::chrono::milliseconds into) {
  using namespace std::chrono;
  const auto now = system_clock::now();
  auto target = floor<seconds>(now) + into;
  // If that moment has already passed in this second, the next second's is taken: at 12.300 s with
  // into at 200 ms, 12.200 has passed and 13.200 is the target.
  if (target <= now) target += seconds(1);
  std::this_thread::sleep_until(target);
}

// The echo wait wakes as a second begins and reads the clock at once; a
// clock still showing the previous second there costs the wait a second.
TEST_F(PortTest, EchoClockShowsANewSecondAsSoonAsItBegins) {
  using namespace std::chrono;
  // Two boundaries are crossed so that one lucky sample cannot pass the test.
  for (int boundary = 0; boundary < 2; ++boundary) {
    SleepUntilIntoSecond(milliseconds(950));
    const auto end = system_clock::now() + milliseconds(100);
    for (auto now = system_clock::now(); now < end; now = system_clock::now()) {
      const int second = static_cast<int>(floor<seconds>(now).time_since_epoch().count() % 60);
      const int shown = form->LocalClock().tm_sec;
      // This is the shown second's lag modulo 60. 0 means equal, and 59 means the form's clock,
      // read just after now, has already turned over: second 59 with 0 shown gives (59-0+60)%60 =
      // 59.
      const int behind = (second - shown + 60) % 60;
      ASSERT_TRUE(behind == 0 || behind == 59) << "second " << shown << " shown in second " << second;
    }
  }
}

// No echo ever comes: the box 5 to 6 s after the write, by the real clock.
// Starting 0.2 s into a second puts the box at 5.8 s, where a clock reading a
// second late would put it at 6.8 s.
TEST_F(PortTest, MissingEchoWarnsFiveToSixSecondsAfterTheWrite) {
  using namespace std::chrono;
  TAVEL_SKIP_WITHOUT_PTY();
  PtySensor sensor(7);
  OpenPty(sensor);
  form->ChckBxHrdCtrl->setChecked(false);
  steady_clock::time_point boxAt;
  ui::SetBoxResponder([&](const ui::BoxRequest& request) {
    boxAt = steady_clock::now();
    boxes.push_back(request);
    return ui::IDOK;
  });
  // Starting 200 ms into a second fixes where the counted clock seconds end relative to the write.
  SleepUntilIntoSecond(milliseconds(200));
  const auto writeAt = steady_clock::now();
  EXPECT_TRUE(form->Transmit(form->TxFrame.Bytes.data(), 140));
  ASSERT_EQ(BoxTexts(), std::vector<std::string>{kNoEcho});
  const double seconds = duration<double>(boxAt - writeAt).count();
  std::cout << "the missing echo's box came " << seconds << " s after the write\n";
  EXPECT_GE(seconds, 4.9);
  EXPECT_LT(seconds, 6.5);
}

// A stand-in clock, read once as the wait starts and once per pass, that
// shows the given times past the hour and then goes on a second per reading.
class ScriptedClock {
 public:
  explicit ScriptedClock(std::vector<std::pair<int, int>> script) : script_(std::move(script)) {}
  // Each reading takes the next scripted minute and second; once the script is spent it takes the
  // last shown second plus one. The result is kept modulo 3600, so 59:59 plus one reads 00:00.
  std::tm Read() {
    const int second =
        next_ < script_.size() ? script_[next_].first * 60 + script_[next_].second : shown_ + 1;
    ++next_;
    shown_ = second % 3600;
    std::tm t{};
    t.tm_hour = 10;
    t.tm_min = shown_ / 60;
    t.tm_sec = shown_ % 60;
    return t;
  }
  // Returns the most recent reading as minute and second, used to stamp when the box appeared.
  std::pair<int, int> Shown() const { return {shown_ / 60, shown_ % 60}; }

 private:
  std::vector<std::pair<int, int>> script_;
  std::size_t next_ = 0;
  // Seconds past the hour of the last reading.
  int shown_ = 0;
};

struct EchoClockCase {
  const char* name;
  std::vector<std::pair<int, int>> script;  // minute and second past the hour
  // The reading the clock showed when the box was raised.
  std::pair<int, int> boxAt;
};
void PrintTo(const EchoClockCase& c, std::ostream* os) { *os << c.name; }

class EchoTimeoutTest : public FormTest, public ::testing::WithParamInterface<EchoClockCase> {};

// Six whole clock seconds counted forward end the wait. A clock put back
// counts as no time passed: the wait neither ends at once nor waits out again
// the seconds the clock went back.
TEST_P(EchoTimeoutTest, WarnsOnceSixClockSecondsHaveBeenCountedForward) {
  OpenFake();
  form->ChckBxHrdCtrl->setChecked(false);
  ScriptedClock clock(GetParam().script);
  form->LocalClock = [&clock] { return clock.Read(); };
  // Stays at -1,-1 if no box is raised.
  std::pair<int, int> shownAtBox{-1, -1};
  ui::SetBoxResponder([&](const ui::BoxRequest& request) {
    shownAtBox = clock.Shown();
    boxes.push_back(request);
    return ui::IDOK;
  });
  Feed({1, 2, 3});  // purged before the write: no echo ever comes
  EXPECT_TRUE(form->Transmit(form->TxFrame.Bytes.data(), 140));
  ASSERT_EQ(BoxTexts(), std::vector<std::string>{kNoEcho});
  EXPECT_EQ(boxes[0].caption, "warning!");
  EXPECT_EQ(boxes[0].flags, 0x2030u);
  EXPECT_EQ(shownAtBox, GetParam().boxAt);
  EXPECT_TRUE(fake.input.empty());
}

// In the first case, 10:00 counts forward to 10:06. In the second, 59:58 counts 59:59 and 00:00
// through 00:04 for six. In the third, the step back from 10:00 to 9:59 counts nothing, then 10:00
// to 10:05 make six. In the fourth, 10:01 to 10:03 count three, the step back to 10:01 counts
// none, and 10:02 to 10:04 complete six.
INSTANTIATE_TEST_SUITE_P(Clocks, EchoTimeoutTest,
                         ::testing::Values(EchoClockCase{"WithinTheHour", {{10, 0}}, {10, 6}},
                                           EchoClockCase{"AcrossTheHour", {{59, 58}}, {0, 4}},
                                           EchoClockCase{
                                               "PutBackASecondAsTheWaitStarts", {{10, 0}, {9, 59}}, {10, 5}},
                                           EchoClockCase{"PutBackTwoSecondsMidWait",
                                                         {{10, 0}, {10, 1}, {10, 2}, {10, 3}, {10, 1}},
                                                         {10, 4}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A sensor that answers within a byte time, or an adapter that delivers in
// chunks: the echo's tail and the answer arrive together.
TEST_F(PortTest, EchoAndAnswerInOneBurstLeaveTheAnswerForThePoller) {
  OpenFake();
  form->ChckBxHrdCtrl->setChecked(false);
  // A stepping clock keeps any echo wait off the real clock.
  form->LocalClock = SteppingClock(0, 0);
  const Bytes answer = Response('b', TextPayload({'O', 'K'}));
  for (const bool echoMatches : {true, false}) {
    SCOPED_TRACE(echoMatches ? "the echo matches" : "a collision changed the echo");
    fake.echo = echoMatches;
    fake.replyAfterWrite = answer;
    // With the echo off, 140 bytes of 0x55 take the echo's place ahead of the answer, so Transmit
    // meets 140 bytes that differ from what it wrote.
    if (!echoMatches) fake.replyAfterWrite.insert(fake.replyAfterWrite.begin(), 140, 0x55);
    form->Memo1->clear();
    EXPECT_TRUE(form->Transmit(form->TxFrame.Bytes.data(), 140));
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0].text);
    // Either way Transmit takes exactly 140 bytes after the write and leaves the answer whole for
    // the poller.
    EXPECT_EQ(Bytes(fake.input.begin(), fake.input.end()), answer);
    Tick();
    // The tick parses the 'b' answer and logs its text payload.
    EXPECT_EQ(LogLines(*form->Memo1), std::vector<std::string>{"OK"});
  }
}

// Ticks of the poller while the box is open, as the box's own event loop
// runs them.
class PulledCableTest : public FormTest {
 protected:
  // Three ticks run inside each box, as a box's event loop would run them, to check that a
  // re-entered poller raises no second box.
  void TicksInsideEveryBox() {
    ui::SetBoxResponder([this](const ui::BoxRequest& request) {
      boxes.push_back(request);
      Tick(3);
      return ui::IDOK;
    });
  }
  // Sends a 'B' response and ticks up to 100 times, 5 ms apart (about half a second), until Timer3
  // shows that loader mode began.
  void AwaitLoader(PtySensor& sensor) {
    sensor.Send(Response('B'));
    for (int i = 0; i < 100 && !form->Timer3->Enabled(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      Tick();
    }
    ASSERT_TRUE(form->Timer3->Enabled());
  }
};

struct LineUse {
  const char* name;
  void (*use)(TForm1& form);
};
void PrintTo(const LineUse& use, std::ostream* os) { *os << use.name; }

class PulledCable : public PulledCableTest, public ::testing::WithParamInterface<LineUse> {};

TEST_P(PulledCable, ClosesThePortAsTheSensorsXAndSaysSoOnce) {
  TAVEL_SKIP_WITHOUT_PTY();
  auto sensor = std::make_unique<PtySensor>(7);
  OpenPty(*sensor);
  AwaitLoader(*sensor);
  TicksInsideEveryBox();
  // Closing the master end makes the device vanish under the open port.
  sensor->CloseMaster();
  GetParam().use(*form);
  // Five more ticks after the use show that nothing further happens once the port is closed.
  Tick(5);

  EXPECT_FALSE(form->IsPortOpen());
  EXPECT_FALSE(form->Timer1->Enabled());
  EXPECT_FALSE(form->Timer3->Enabled());
  EXPECT_FALSE(form->iLedReady->Active());
  EXPECT_EQ(form->Open_port->text().toStdString(), "Открыть порт");
  EXPECT_TRUE(form->lblPort->isEnabled());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Невозможно считать пришедшие данные из COM порта");
  EXPECT_EQ(boxes[0].caption, "ERR ");
  EXPECT_EQ(boxes[0].flags, 0x2010u);

  // The old sensor is destroyed before a new one takes COM7. The form's field still holds 7, so
  // the click reopens the port without a new box.
  sensor.reset();
  sensor = std::make_unique<PtySensor>(7);  // the adapter plugged back
  form->Open_port->click();
  EXPECT_TRUE(form->IsPortOpen());
  EXPECT_EQ(boxes.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Port, PulledCable,
    ::testing::Values(LineUse{"NoticedByThePoller", [](TForm1& form) { form.Timer1Timer(nullptr); }},
                      LineUse{"NoticedByASend", [](TForm1& form) { form.SendTxFrame(); }},
                      LineUse{"NoticedMidUpload",
                              [](TForm1& form) {
                                // The close on port loss still runs with the button disabled.
                                form.Open_port->setEnabled(false);  // as an upload leaves it
                                form.Timer1Timer(nullptr);
                              }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortTest, PortListShowsPortsDirectoryEntriesAndChoosingFillsTheField) {
  TAVEL_SKIP_WITHOUT_PTY();
  PtySensor sensor(42);
  // The number comes from the sensor rather than being assumed to be 42.
  const std::string number = std::to_string(sensor.ComNumber());
  form->SpeedButton1->click();
  EXPECT_EQ(form->lblPort->text().toStdString(), "");
  int found = -1;
  for (int i = 0; i < form->ListCOMPORTS->count(); ++i) {
    // rfind at position 0 is a prefix test, and the trailing space keeps COM42 from matching a
    // COM420 entry.
    if (form->ListCOMPORTS->itemText(i).toStdString().rfind("COM" + number + " ", 0) == 0) found = i;
  }
  ASSERT_GE(found, 0);
  EXPECT_EQ(form->ListCOMPORTS->itemText(found).toStdString(),
            "COM" + number + " " + sensor.SlavePath() + " ");
  // The search fills the list but selects nothing new and leaves the field empty; only the
  // operator's choice fills it.
  EXPECT_EQ(form->ListCOMPORTS->currentIndex(), 0);
  ChooseAsOperator(*form->ListCOMPORTS, found);
  EXPECT_EQ(form->lblPort->text().toStdString(), number);
  form->ListCOMPORTS->setEditText("typed text");
  form->ListCOMPORTSChange(nullptr);
  // Editing the list's text and firing the change handler leaves the field at the chosen number.
  EXPECT_EQ(form->lblPort->text().toStdString(), number);
}

}  // namespace
}  // namespace tavel::testing
