#include <chrono>
#include <thread>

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
  PtySensor sensor(7);
  OpenPty(sensor);
  TForm1 other;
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
  EXPECT_EQ(names, (std::vector<std::string>{"\\\\.\\COM7", "\\\\.\\COM12", "\\\\.\\COM-3"}));
}

TEST_F(PortTest, OpenSetsTheFormatAndPulsesDtr) {
  std::vector<int> pauses;
  form->Pause = [&](int ms) {
    pauses.push_back(ms);
    fake.escapes.push_back(static_cast<LineControl>(0));  // marks when the pause happened
  };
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
  EXPECT_EQ(fake.escapes, (std::vector<LineControl>{LineControl::SetRts, LineControl::ClearDtr,
                                                    static_cast<LineControl>(0), LineControl::SetDtr}));
}

struct SettingsFault {
  bool readFails;
  const char* message;
};

class SettingsFaultTest : public FormTest, public ::testing::WithParamInterface<SettingsFault> {};

TEST_P(SettingsFaultTest, LeavesThePortClosed) {
  fake.faults.readSettings = GetParam().readFails;
  fake.faults.writeSettings = !GetParam().readFails;
  form->PortOpener = [this](const std::string&) {
    OpenResult result;
    result.port = std::make_unique<MemoryPort>(fake);
    return result;
  };
  form->lblPort->setText("4");
  form->Open_port->click();
  EXPECT_FALSE(form->IsPortOpen());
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
  sensor.Send({'s', 't', 'a', 'l', 'e'});
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  form->TxFrame.SetCode('x');
  for (std::size_t i = 0; i < 128; ++i) form->TxFrame.Data()[i] = static_cast<std::uint8_t>(i * 7 + 0x0A);
  form->SealCommandFrame();
  EXPECT_TRUE(form->Transmit(form->TxFrame.Bytes.data(), 140));
  const Bytes got = sensor.Receive(141, 300);
  EXPECT_EQ(got, Bytes(form->TxFrame.Bytes.begin(), form->TxFrame.Bytes.end()));
  QueueStatus status;
  ASSERT_TRUE(form->hComPort->QueryStatus(status));
  EXPECT_EQ(status.cbInQue, 0u);
  EXPECT_TRUE(form->Timer2->Enabled());
  EXPECT_EQ(form->Timer2->Interval(), 360);
}

TEST_F(PortTest, TransmitWithNoPortTouchesNothing) {
  EXPECT_FALSE(form->Transmit(form->TxFrame.Bytes.data(), 140));
  EXPECT_FALSE(form->Timer2->Enabled());
}

TEST_F(PortTest, TransmitSwitchesToSendAndTheDirectionTimerBack) {
  OpenFake();
  fake.escapes.clear();
  EXPECT_TRUE(form->Transmit(form->TxFrame.Bytes.data(), 140));
  EXPECT_EQ(fake.escapes, std::vector<LineControl>{LineControl::ClearRts});
  EXPECT_EQ(fake.written.size(), 140u);
  form->Timer2Timer(nullptr);
  EXPECT_FALSE(form->Timer2->Enabled());
  EXPECT_EQ(fake.escapes.back(), LineControl::SetRts);
}

TEST_F(PortTest, FailedQueueQueryFailsTheSend) {
  OpenFake();
  fake.faults.queryStatus = true;
  EXPECT_FALSE(form->Transmit(form->TxFrame.Bytes.data(), 140));
  EXPECT_EQ(fake.written.size(), 140u);
}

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
  EXPECT_EQ(form->EchoMode, 1);
  fake.echo = true;
  EXPECT_TRUE(form->Transmit(form->TxFrame.Bytes.data(), 140));
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(fake.input.empty());
  form->ChckBxHrdCtrl->setChecked(true);
  EXPECT_EQ(form->EchoMode, 0);
}

class EchoTimeoutTest : public FormTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(EchoTimeoutTest, WarnsAfterFiveWholeSecondsAcrossAnHour) {
  OpenFake();
  form->ChckBxHrdCtrl->setChecked(false);
  int readings = 0;
  auto clock = SteppingClock(GetParam().first, GetParam().second);
  form->LocalClock = [&] {
    ++readings;
    return clock();
  };
  Feed({1, 2, 3});  // purged before the write: no echo ever comes
  EXPECT_TRUE(form->Transmit(form->TxFrame.Bytes.data(), 140));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Fail traffic throw COM port\nCheck \"Half duplex Hard control\" checkbox");
  EXPECT_EQ(boxes[0].caption, "warning!");
  EXPECT_EQ(boxes[0].flags, 0x2030u);
  EXPECT_EQ(readings, 7);  // the start, then 1 .. 6 seconds later
  EXPECT_TRUE(fake.input.empty());
}

INSTANTIATE_TEST_SUITE_P(Starts, EchoTimeoutTest,
                         ::testing::Values(std::make_pair(10, 0), std::make_pair(59, 58)));

// A sensor that answers within a byte time, or an adapter that delivers in
// chunks: the echo's tail and the answer arrive together.
TEST_F(PortTest, EchoAndAnswerInOneBurstLeaveTheAnswerForThePoller) {
  OpenFake();
  form->ChckBxHrdCtrl->setChecked(false);
  form->LocalClock = SteppingClock(0, 0);
  const Bytes answer = Response('b', TextPayload({'O', 'K'}));
  for (const bool echoMatches : {true, false}) {
    SCOPED_TRACE(echoMatches ? "the echo matches" : "a collision changed the echo");
    fake.echo = echoMatches;
    fake.replyAfterWrite = answer;
    if (!echoMatches) fake.replyAfterWrite.insert(fake.replyAfterWrite.begin(), 140, 0x55);
    form->Memo1->clear();
    EXPECT_TRUE(form->Transmit(form->TxFrame.Bytes.data(), 140));
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0].text);
    EXPECT_EQ(Bytes(fake.input.begin(), fake.input.end()), answer);
    Tick();
    EXPECT_EQ(LogLines(*form->Memo1), std::vector<std::string>{"OK"});
  }
}

// Ticks of the poller while the box is open, as the box's own event loop
// runs them.
class PulledCableTest : public FormTest {
 protected:
  void TicksInsideEveryBox() {
    ui::SetBoxResponder([this](const ui::BoxRequest& request) {
      boxes.push_back(request);
      Tick(3);
      return ui::IDOK;
    });
  }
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
  sensor->CloseMaster();
  GetParam().use(*form);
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
                                form.Open_port->setEnabled(false);  // as an upload leaves it
                                form.Timer1Timer(nullptr);
                              }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortTest, PortListShowsPortsDirectoryEntriesAndChoosingFillsTheField) {
  TAVEL_SKIP_WITHOUT_PTY();
  PtySensor sensor(42);
  form->SpeedButton1->click();
  EXPECT_EQ(form->lblPort->text().toStdString(), "");
  int found = -1;
  for (int i = 0; i < form->ListCOMPORTS->count(); ++i) {
    if (form->ListCOMPORTS->itemText(i).toStdString().rfind("COM42 ", 0) == 0) found = i;
  }
  ASSERT_GE(found, 0);
  EXPECT_EQ(form->ListCOMPORTS->itemText(found).toStdString(), "COM42 " + sensor.SlavePath() + " ");
  EXPECT_EQ(form->ListCOMPORTS->currentIndex(), 0);
  ChooseAsOperator(*form->ListCOMPORTS, found);
  EXPECT_EQ(form->lblPort->text().toStdString(), "42");
  form->ListCOMPORTS->setEditText("typed text");
  form->ListCOMPORTSChange(nullptr);
  EXPECT_EQ(form->lblPort->text().toStdString(), "42");
}

}  // namespace
}  // namespace tavel::testing
