/*
 * These tests cover the timer-driven poller, one Tick at a time. A tick queries the port's queue.
 * It drops one byte when the data does not start a frame, or else takes one whole frame and acts
 * on its code: text is logged, repeat requests resend TxFrame up to a limit, 'X' closes the port,
 * 'Y' is answered, and other codes are ignored. Ticks nested inside modal boxes, a real port on a
 * pseudo-terminal, and a poller woken by the port's descriptor instead of the clock are covered as
 * well.
 */
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <functional>
#include <thread>

#include "tests/support/form_fixture.h"

namespace tavel::testing {
namespace {

// Windows-1251 for "Датчик готов"
const Bytes kCyrillicText = {0xC4, 0xE0, 0xF2, 0xF7, 0xE8, 0xEA, ' ', 0xE3, 0xEE, 0xF2, 0xEE, 0xE2};

class PollerTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    OpenFake();
  }
};

TEST_F(PollerTest, IdleTickMakesOneStatusQuery) {
  // The counter is zeroed after SetUp, so any queries made while opening are not counted.
  fake.statusQueries = 0;
  Tick();
  EXPECT_EQ(fake.statusQueries, 1);
  EXPECT_FALSE(form->Timer2->Enabled());
}

TEST_F(PollerTest, StrayBytesAreDroppedOnePerTick) {
  // Three stray bytes come first, and the frame behind them waits until they are dropped.
  Feed({0x01, 0x0D, 'H'});
  Feed(Response('b', TextPayload({'A', 'B', 'C'})));
  Tick(3);
  EXPECT_TRUE(LogLines(*form->Memo1).empty());
  // One byte goes per tick, so after three ticks only the 71-byte frame is left.
  EXPECT_EQ(fake.input.size(), 71u);
  Tick();
  EXPECT_EQ(LogLines(*form->Memo1), std::vector<std::string>{"ABC"});
}

TEST_F(PollerTest, StartOfFrameArmsTheDirectionTimerFor500) {
  Feed(Response('F'));
  Tick();
  EXPECT_TRUE(form->Timer2->Enabled());
  EXPECT_EQ(form->Timer2->Interval(), 500);
}

TEST_F(PollerTest, WrongMarkerIsDroppedSilently) {
  Bytes frame = Response('b', TextPayload({'A'}));
  // Byte 2 lies inside the marker, so the check fails.
  frame[2] = 'e';
  Feed(frame);
  Tick();
  EXPECT_TRUE(LogLines(*form->Memo1).empty());
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(form->ErrorCount, 0);
  // The whole bad frame is consumed in one tick, with no box and no error counted.
  EXPECT_TRUE(fake.input.empty());
}

TEST_F(PollerTest, CarriageReturnInsidePayloadIsStillDispatched) {
  Bytes frame = Response('b', TextPayload({'A', 0x0D, 'B'}));
  frame[3] = 'x';  // the marker is not compared then
  Feed(frame);
  Tick();
  // Qt's text log breaks the line at the CR, where the Windows memo did not.
  EXPECT_EQ(LogLines(*form->Memo1), (std::vector<std::string>{"A", "B"}));
}

TEST_F(PollerTest, TwoFramesBackToBackTakeTwoTicks) {
  Feed(Response('b', TextPayload({'1'})));
  Feed(Response('b', TextPayload({'2'})));
  Tick();
  // Each tick takes only one frame, even when a second is already queued.
  EXPECT_EQ(LogLines(*form->Memo1).size(), 1u);
  Tick();
  EXPECT_EQ(LogLines(*form->Memo1), (std::vector<std::string>{"1", "2"}));
}

TEST_F(PollerTest, TextIsDecodedFromWindows1251) {
  Feed(Response('b', TextPayload(kCyrillicText)));
  // An empty payload logs an empty line rather than nothing.
  Feed(Response('b', TextPayload({})));
  Tick(2);
  EXPECT_EQ(LogLines(*form->Memo1), (std::vector<std::string>{"Датчик готов", ""}));
}

TEST_F(PollerTest, TextWithoutNulEndsWithThePayload) {
  // With no NUL in the payload, all 62 bytes are logged.
  Feed(Response('b', Bytes(62, 'Z')));
  Tick();
  EXPECT_EQ(LogLines(*form->Memo1), std::vector<std::string>{std::string(62, 'Z')});
}

TEST_F(PollerTest, TwentyRepeatRequestsResendThenTheLimitStops) {
  form->TxFrame.SetCode('p');
  // TxFrame is sealed with code 'p' so each resend can be compared byte for byte.
  form->SealCommandFrame();
  form->ProgressBar1->setVisible(true);
  form->TestIndex = 5;
  for (int i = 0; i < 20; ++i) {
    Feed(Response('R'));  // one at a time: each send empties the receive queue
    Tick();
  }
  const auto frames = SentFrames();
  ASSERT_EQ(frames.size(), 20u);
  // Every resend is the sealed TxFrame as it stands.
  for (const auto& frame : frames)
    EXPECT_EQ(frame.bytes, Bytes(form->TxFrame.Bytes.begin(), form->TxFrame.Bytes.end()));
  EXPECT_TRUE(boxes.empty());
  // The 21st request is over the limit: nothing is sent, the error box opens, the bar hides and
  // TestIndex goes back to 0.
  Feed(Response('R'));
  Tick();
  EXPECT_EQ(SentFrames().size(), 20u);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Много ошибок!\nПроверьте линию связи с датчиком и питание");
  EXPECT_EQ(boxes[0].caption, "ERR ");
  EXPECT_EQ(boxes[0].flags, 0x2010u);
  EXPECT_FALSE(Shown(form->ProgressBar1));
  EXPECT_EQ(form->TestIndex, 0);
  // The limit stays reached, so each further request opens another box.
  Feed(Response('R'));
  Tick();
  EXPECT_EQ(boxes.size(), 2u);
}

TEST_F(PollerTest, CloseRequestClosesThePort) {
  // EnterLoader is run first so there are timers and the ready LED to switch off.
  EnterLoader();
  Feed(Response('X'));
  Tick();
  EXPECT_FALSE(form->IsPortOpen());
  EXPECT_FALSE(form->Timer1->Enabled());
  EXPECT_FALSE(form->Timer3->Enabled());
  EXPECT_FALSE(form->iLedReady->Active());
}

TEST_F(PollerTest, StayRequestIsAnsweredEvenOutsideTheLoader) {
  // No EnterLoader here, yet 'Y' is still answered with an 's' frame, and its text payload is
  // logged.
  Feed(Response('Y', TextPayload(kCyrillicText)));
  Tick();
  const auto frames = SentFrames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].Code(), 's');
  EXPECT_EQ(frames[0].Number(), 1);
  EXPECT_EQ(frames[0].Length(), 128);
  EXPECT_TRUE(frames[0].ChecksumOk());
  EXPECT_EQ(LogLines(*form->Memo1), std::vector<std::string>{"Датчик готов"});
}

TEST_F(PollerTest, CodesWithoutMeaningDoNothing) {
  // Five codes, one per tick.
  for (char code : {'F', 'A', 'c', 'P', 'I'}) Feed(Response(code));
  Tick(5);
  EXPECT_TRUE(fake.written.empty());
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(LogLines(*form->Memo1).empty());
  EXPECT_TRUE(form->IsPortOpen());
  // None of these codes starts Timer3.
  EXPECT_FALSE(form->Timer3->Enabled());
}

TEST_F(PollerTest, StalledFrameIsReleasedByTheBound) {
  const Bytes frame = Response('b', TextPayload({'O', 'K'}));
  // Only the first 30 bytes arrive, so the frame never completes.
  Feed(Bytes(frame.begin(), frame.begin() + 30));
  const auto started = std::chrono::steady_clock::now();
  Tick();
  const auto waited = std::chrono::steady_clock::now() - started;
  // The bound keeps a stalled frame from holding the tick for long; 2 seconds is the test's
  // ceiling.
  EXPECT_LT(waited, std::chrono::seconds(2));
  EXPECT_EQ(fake.input.size(), 29u);  // the '~' went, the rest waits to be dropped
  // The 29 leftover bytes are then dropped one per tick, clearing the way for a whole frame.
  Tick(29);
  Feed(frame);
  Tick();
  EXPECT_EQ(LogLines(*form->Memo1), std::vector<std::string>{"OK"});
}

TEST_F(PollerTest, FailingStatusQueryEndsTheTickQuietly) {
  Feed(Response('b'));
  fake.faults.queryStatus = true;
  // With the status query failing, three ticks leave the queued 71-byte frame untouched and open
  // no box.
  Tick(3);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(fake.input.size(), 71u);
}

TEST_F(PollerTest, ReadFailureShowsItsBoxAndDispatchesNothing) {
  Feed(Response('b', TextPayload({'A'})));
  // A failing read opens its own error box, and nothing is logged.
  fake.faults.read = true;
  Tick();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Невозможно считать пришедшие данные из COM порта");
  EXPECT_EQ(boxes[0].caption, "ERR ");
  EXPECT_TRUE(LogLines(*form->Memo1).empty());
}

// A box opened by a tick runs its own loop; ticks inside it must not spoil
// what the outer tick still has to do.
TEST_F(PollerTest, TicksNestedInABoxKeepTheOuterFrame) {
  form->ChckBxHrdCtrl->setChecked(false);  // echo mode: the send may warn
  int clock = 0;
  // The form's clock moves one second each time it is read, so the run does not depend on the wall
  // clock.
  form->LocalClock = [&] {
    std::tm t{};
    t.tm_sec = clock++ % 60;
    return t;
  };
  bool nested = false;
  // The first box queues an inner text frame and ticks inside the box. The outer 'Y' text must
  // still be logged, after "inner".
  ui::SetBoxResponder([&](const ui::BoxRequest& request) {
    boxes.push_back(request);
    if (!nested) {
      nested = true;
      Feed(Response('b', TextPayload({'i', 'n', 'n', 'e', 'r'})));
      Tick();
    }
    return ui::IDOK;
  });
  Feed(Response('Y', TextPayload({'o', 'u', 't', 'e', 'r'})));
  Tick();
  EXPECT_EQ(LogLines(*form->Memo1), (std::vector<std::string>{"inner", "outer"}));
}

// The nested tick closes the port while the box from the 'Y' reply is open.
TEST_F(PollerTest, ClosedByANestedTickTheSendStopsCleanly) {
  form->ChckBxHrdCtrl->setChecked(false);
  int clock = 0;
  form->LocalClock = [&] {
    std::tm t{};
    t.tm_sec = clock++ % 60;
    return t;
  };
  ui::SetBoxResponder([&](const ui::BoxRequest& request) {
    boxes.push_back(request);
    if (form->IsPortOpen()) {
      // Emptying the queue makes the 'X' the next frame the nested tick takes.
      fake.input.clear();
      Feed(Response('X'));
      Tick();
    }
    return ui::IDOK;
  });
  Feed(Response('Y'));
  Tick();
  EXPECT_FALSE(form->IsPortOpen());
  // The outer frame still logs its empty text once, even though the port is gone.
  EXPECT_EQ(LogLines(*form->Memo1), std::vector<std::string>{""});
}

TEST_F(PollerTest, FramesFromAPseudoTerminalAreDispatched) {
  TAVEL_SKIP_WITHOUT_PTY();
  // The first click closes the fake port, so the real opener can be swapped in before reopening.
  form->Open_port->click();
  form->PortOpener = OpenSerialPort;
  PtySensor sensor(7);
  // The port label names the pseudo-terminal's COM number, which the real opener then uses.
  form->lblPort->setText(QString::number(sensor.ComNumber()));
  form->Open_port->click();
  ASSERT_TRUE(form->IsPortOpen());
  sensor.Send(Response('B'));
  Bytes text = Response('b', TextPayload(kCyrillicText));
  sensor.Send(text);
  // The loop stops early once text is logged; 200 ticks with a 1 ms sleep each are allowed.
  for (int i = 0; i < 200 && LogLines(*form->Memo1).empty(); ++i) {
    Tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Timer3 is running once these two frames have been handled.
  EXPECT_TRUE(form->Timer3->Enabled());
  EXPECT_EQ(LogLines(*form->Memo1), std::vector<std::string>{"Датчик готов"});
  // Unplugged: the first tick closes the port with one box, and the ticks
  // after it find the port closed at once.
  sensor.CloseMaster();
  const auto started = std::chrono::steady_clock::now();
  Tick(5);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
  EXPECT_FALSE(form->IsPortOpen());
  EXPECT_FALSE(form->Timer1->Enabled());
  // Closing the pseudo-terminal's master side makes the read fail, and only one box comes of it.
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Невозможно считать пришедшие данные из COM порта"});
}

// The real port on a pseudo-terminal: its descriptor wakes the poller, and
// the event loop alone runs the ticks.
class WokenPollerTest : public FormTest {
 protected:
  void SetUp() override {
    // The skip comes before FormTest::SetUp, so no form is built where no pseudo-terminal can be
    // opened.
    TAVEL_SKIP_WITHOUT_PTY();
    FormTest::SetUp();
    // The real handler runs first, then the log size is recorded, so each entry marks one tick.
    form->Timer1->OnTimer = [this] {
      form->Timer1Timer(form->Timer1.get());
      linesAfterTick.push_back(LogLines(*form->Memo1).size());
    };
    OpenPty(sensor);
  }

  // Runs the event loop until `done` holds or `ms` have passed.
  bool RunUntil(const std::function<bool()>& done, int ms = 2000) {
    QElapsedTimer clock;
    clock.start();
    QTimer look;  // lets the loop below check again
    look.start(10);
    while (!done() && clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // `done` is checked once more, so a condition met right at the limit still counts.
    return done();
  }

  void RunFor(int ms) {
    // The condition never holds, so the loop runs for the full `ms`.
    RunUntil([] { return false; }, ms);
  }

  PtySensor sensor{7};
  // Only ticks that go through Timer1's OnTimer are recorded.
  std::vector<std::size_t> linesAfterTick;  // log lines after each tick
};

TEST_F(WokenPollerTest, QuietLineRunsNoTicks) {
  // With no bytes arriving, no tick runs at all, though Timer1 stays enabled.
  RunFor(200);
  EXPECT_TRUE(linesAfterTick.empty());
  EXPECT_TRUE(form->Timer1->Enabled());
}

TEST_F(WokenPollerTest, BackToBackFramesTakeTwoTicks) {
  Bytes both = Response('b', TextPayload({'1'}));
  const Bytes second = Response('b', TextPayload({'2'}));
  // Both frames go out in one write, so they arrive together.
  both.insert(both.end(), second.begin(), second.end());
  sensor.Send(both);
  ASSERT_TRUE(RunUntil([&] { return LogLines(*form->Memo1).size() == 2; }));
  EXPECT_EQ(LogLines(*form->Memo1), (std::vector<std::string>{"1", "2"}));
  // Two ticks, one frame each: the log has one line after the first tick and two after the second.
  EXPECT_EQ(linesAfterTick, (std::vector<std::size_t>{1, 2}));
  RunFor(50);
  EXPECT_EQ(linesAfterTick.size(), 2u);  // and nothing more once the line is quiet
}

TEST_F(WokenPollerTest, TicksNestInABoxThatATickOpened) {
  form->ChckBxHrdCtrl->setChecked(false);  // echo mode: the missing echo warns
  int clock = 0;
  // Each read of the clock moves it six seconds, so any wait measured with it runs out after a few
  // reads.
  form->LocalClock = [&] {
    std::tm t{};
    t.tm_sec = (clock++ * 6) % 60;
    return t;
  };
  bool innerHandled = false;
  ui::SetBoxResponder([&](const ui::BoxRequest& request) {
    boxes.push_back(request);
    // Inside the box the inner frame must wake the poller and be logged by the nested loop.
    sensor.Send(Response('b', TextPayload({'i', 'n', 'n', 'e', 'r'})));
    innerHandled = RunUntil([&] { return !LogLines(*form->Memo1).empty(); });
    return ui::IDOK;
  });
  sensor.Send(Response('Y', TextPayload({'o', 'u', 't', 'e', 'r'})));
  ASSERT_TRUE(RunUntil([&] { return LogLines(*form->Memo1).size() == 2; }));
  EXPECT_TRUE(innerHandled);
  // Only the echo warning box opens; the inner frame adds none.
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{
                            "Fail traffic throw COM port\nCheck \"Half duplex Hard control\" checkbox"});
  EXPECT_EQ(LogLines(*form->Memo1), (std::vector<std::string>{"inner", "outer"}));

  sensor.Send(Response('b', TextPayload({'n', 'e', 'x', 't'})));  // the line wakes the poller again
  // After the nested loop the descriptor must still wake the poller.
  EXPECT_TRUE(RunUntil([&] { return LogLines(*form->Memo1).size() == 3; }));
}

// The tick that the descriptor woke closes the port and with it the wake.
TEST_F(WokenPollerTest, CloseRequestStopsTheTicks) {
  sensor.Send(Response('X'));
  ASSERT_TRUE(RunUntil([&] { return !form->IsPortOpen(); }));
  // Ticks counted so far; any tick after the close would add to this.
  const std::size_t ticks = linesAfterTick.size();
  sensor.Send(Response('b', TextPayload({'A'})));
  RunFor(50);
  // A frame sent after the close wakes no tick.
  EXPECT_EQ(linesAfterTick.size(), ticks);
  EXPECT_FALSE(form->Timer1->Enabled());
}

// Fewer bytes wait than a tick takes: the descriptor stays readable with
// nothing for the poller, which must fall back to the clock (TTimer::Rest)
// instead of spinning on it.
TEST_F(WokenPollerTest, ReadableLineWithNothingToTakeIsPolledAtTheIntervalNotSpunOn) {
  // Five waiting bytes never reach 100, so the poller has nothing to take while the descriptor
  // stays readable.
  form->MinRxQueue = 100;
  sensor.Send({1, 2, 3, 4, 5});
  QElapsedTimer clock;
  clock.start();
  RunFor(200);
  const auto ticks = static_cast<long long>(linesAfterTick.size());
  // At most one tick per Timer1 interval, plus 5 to spare, over the time that passed.
  EXPECT_LE(ticks, clock.elapsed() / form->Timer1->Interval() + 5);
  EXPECT_GE(ticks, 10);  // and it is polled all the while
  EXPECT_TRUE(form->IsPortOpen());
  QueueStatus status;
  ASSERT_TRUE(form->QueryPort(status));
  // All five bytes are still queued after the run.
  EXPECT_EQ(status.cbInQue, 5u);
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
}  // namespace tavel::testing
