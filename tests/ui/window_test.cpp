/*
 * Checks the main window, mostly without showing it. The tests cover its start-up state, its
 * Russian texts, the places of its controls and its centring on screen. They also cover the digit
 * filters on text fields, the log's Clear button, the guard in front of commands, the port field's
 * integer conversion and TTimer on real Qt timers. Form tests come from FormTest. It records each
 * message box the window asks for in boxes and offers a fake port whose written bytes can be read
 * back. The plain TEST cases build what they need themselves.
 */
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <vector>

#include "tests/support/form_fixture.h"
#include "ui/widgets/conversion.h"
#include "ui/widgets/log_lines.h"
#include "ui/widgets/screen.h"

namespace tavel::testing {
namespace {

// Each coordinate is half the screen less half the window, with each half truncated: 512 - 325 =
// 187 and 384 - 242 = 142. A window larger than the screen gets negative coordinates: 400 - 500 =
// -100 and 300 - 350 = -50.
TEST(CentredPlace, TruncatesEachHalfAndDoesNotClamp) {
  const ScreenPlace normal = CentredPlace(1024, 768, 651, 485);
  EXPECT_EQ(normal.left, 187);
  EXPECT_EQ(normal.top, 142);
  const ScreenPlace large = CentredPlace(800, 600, 1001, 701);
  EXPECT_EQ(large.left, -100);
  EXPECT_EQ(large.top, -50);
}

// The window is 640 x 457 inside; centred by its outer size on the
// reported screen, each half truncated.
TEST(StartUp, CentresTheOuterWindowOnTheReportedScreen) {
  struct Case {
    const char* name;
    int screenWidth;
    int screenHeight;
    QMargins frame;  // none: as built, before the frame is known
    QPoint place;
  };
  // Without a frame, the inner 640 × 457 is used: 512 - 320 = 192 and 384 - 228 = 156. Margins of
  // 5 + 6 and 23 + 5 make 651 × 485, giving 187, 142. On a 600 × 400 screen that is 300 - 325 =
  // -25 and 200 - 242 = -42.
  const Case cases[] = {
      {"as built, no frame yet", 1024, 768, QMargins(), QPoint(192, 156)},
      {"frame 651 x 485 outside", 1024, 768, QMargins(5, 23, 6, 5), QPoint(187, 142)},
      {"screen smaller than the window", 600, 400, QMargins(5, 23, 6, 5), QPoint(-25, -42)},
  };
  // Any box the window raises while being built is answered at once with IDOK, so construction
  // never waits on a dialog.
  ui::SetBoxResponder([](const ui::BoxRequest&) { return ui::IDOK; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::OverrideScreenSize(c.screenWidth, c.screenHeight);
    TForm1 form;
    // CentreOnScreen runs only when margins are given, placing the window again by its outer size.
    if (!c.frame.isNull()) form.CentreOnScreen(c.frame);
    EXPECT_EQ(form.pos(), c.place);
  }
  // Both are reset after the loop so that the screen override and the responder do not carry into
  // later tests.
  ui::OverrideScreenSize(0, 0);
  ui::SetBoxResponder(nullptr);
}

// WindowTest adds nothing to FormTest; it only gives these form tests their own suite name.
class WindowTest : public FormTest {};

TEST_F(WindowTest, StartUpState) {
  EXPECT_EQ(form->windowTitle().toStdString(), "Tavel Tool");
  EXPECT_EQ(form->width(), 640);
  EXPECT_EQ(form->height(), 457);
  // Only the settings page's tab shows. The other three pages keep their captions but are hidden
  // and disabled.
  EXPECT_EQ(ShownTabCount(*form->PageControl1), 1);
  EXPECT_EQ(form->PageControl1->currentWidget(), form->ChNumSen_Sheet);
  EXPECT_EQ(TabCaption(*form->PageControl1, form->ChNumSen_Sheet), "Изменение текущих настроек");
  for (QWidget* hidden : {form->Ch_ID_Dev_Sheet, form->ChSWSheet, form->TabChPLL_SET}) {
    EXPECT_FALSE(form->PageControl1->isTabVisible(form->PageControl1->indexOf(hidden)));
    EXPECT_FALSE(hidden->isEnabled());
  }
  EXPECT_EQ(TabCaption(*form->PageControl1, form->Ch_ID_Dev_Sheet), "SERVISE FUNC");
  EXPECT_EQ(TabCaption(*form->PageControl1, form->TabChPLL_SET), "CHANGE PLL SETT");
  EXPECT_EQ(form->Intrval_Lbl->text().toStdString(), "1");
  EXPECT_FALSE(Shown(form->ComboBoxNoSens));
  EXPECT_FALSE(form->ComboBoxNoSens->isEnabled());
  EXPECT_FALSE(Shown(form->But_Test));
  EXPECT_FALSE(form->But_Test->isEnabled());
  EXPECT_FALSE(Shown(form->ProgressBar1));
  EXPECT_FALSE(Shown(form->LabelPrgrsBar));
  EXPECT_FALSE(form->iLedReady->Active());
  EXPECT_FALSE(form->IsPortOpen());
  EXPECT_FALSE(form->Timer1->Enabled());
  EXPECT_FALSE(form->Timer2->Enabled());
  EXPECT_FALSE(form->Timer3->Enabled());
  EXPECT_EQ(form->Timer1->Interval(), 2);
  EXPECT_EQ(form->Timer2->Interval(), 360);
  EXPECT_EQ(form->Timer3->Interval(), 500);
  EXPECT_EQ(form->TxFrame.Start(), '*');
  EXPECT_EQ(form->PendingAction, 255);
  EXPECT_EQ(form->MinRxQueue, 1u);
  EXPECT_EQ(std::string(form->FrameMarker.data()), "HEAD");
  EXPECT_EQ(form->EchoMode, 0);
  EXPECT_TRUE(form->ChckBxHrdCtrl->isChecked());
  // Building the window must not ask for any message box.
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(form->ProgressBar1->value(), 51);
}

TEST_F(WindowTest, PortListIsFilledRightAfterTheWindowIsFirstShown) {
  TAVEL_SKIP_WITHOUT_PTY();
  // The pty sensor presents itself as COM42, which the scan must list.
  PtySensor sensor(42);
  // '5' is a marker, cleared by the scan that follows the first show.
  form->lblPort->setText("5");
  EXPECT_EQ(form->ListCOMPORTS->count(), 0);
  form->show();
  QElapsedTimer clock;
  clock.start();
  // Waits up to 2 s; processEvents lets the first paint and the scan that follows it run.
  while (form->lblPort->text().toStdString() != "" && clock.elapsed() < 2000)
    QCoreApplication::processEvents();
  EXPECT_EQ(form->lblPort->text().toStdString(), "");
  bool listed = false;
  for (int i = 0; i < form->ListCOMPORTS->count(); ++i)
    listed |= form->ListCOMPORTS->itemText(i).toStdString().rfind(
                  "COM" + std::to_string(sensor.ComNumber()) + " ", 0) == 0;
  EXPECT_TRUE(listed);

  form->lblPort->setText("5");  // showing again does not scan again
  form->hide();
  form->show();
  // repaint forces a paint now, so a scan tied to painting would have had its chance to run.
  form->repaint();
  QCoreApplication::processEvents();
  EXPECT_EQ(form->lblPort->text().toStdString(), "5");
}

TEST_F(WindowTest, VisibleTextsAreRussian) {
  // Texts are compared exactly, character for character, as the window shows them.
  EXPECT_EQ(form->ButExit->text().toStdString(), "Штатная работа");
  EXPECT_EQ(form->ButClear->text().toStdString(), "Очистить");
  EXPECT_EQ(form->ButChngPLLset->text().toStdString(), "Выполнть");
  EXPECT_EQ(form->Intrval_LblLabel->text().toStdString(), "Интервал посылок, мин");
  EXPECT_EQ(form->ChkBx_Gerk->text().toStdString(),
            "Активация сигнала \"НАПОЛНЕНИЕ\" по срабатыванию вытяжного механизма");
  EXPECT_EQ(form->sLowPowChkBx->text().toStdString(), "Пониженная мощность сигнала");
  EXPECT_EQ(form->ChckBxHrdCtrl->text().toStdString(), "Аппаратный контроль двунаправленной шины");
  EXPECT_EQ(form->Open_port->text().toStdString(), "Открыть порт");
  EXPECT_EQ(form->Open_port->toolTip().toStdString(), "Открыть выбранный COM порт");
  EXPECT_EQ(form->lblPortLabel->text().toStdString(), "Порт №");
  EXPECT_EQ(form->iLedReady->CentreText().toStdString(), "ЗАГР ГОТОВ");
  EXPECT_EQ(form->iLedReady->toolTip().toStdString(), "Индикатор готовности загрузчика");
  EXPECT_EQ(form->Intrval_Lbl->toolTip().toStdString(), "Время между посылкаи (1-10 мин)");
  EXPECT_EQ(form->SpeedButton1->toolTip().toStdString(), "Поиск существующих COM портов");
  EXPECT_EQ(form->ButChangeSW->text().toStdString(), "Обновить");
  EXPECT_EQ(TabCaption(*form->PageControl1, form->ChSWSheet), "Обновление ПО");
  EXPECT_EQ(form->Label1->text().toStdString(), "Загружаемый файл, *.bin");
  EXPECT_EQ(form->ButCh_ID_dev->text().toStdString(), "CHANGE ID");  // hidden pages keep their texts
  EXPECT_EQ(form->ComboBoxNoSens->itemText(0).toStdString(), "Num 1, f = 69800 - 70200");
}

TEST_F(WindowTest, ControlsSitAtTheirPlaces) {
  struct Placed {
    const QWidget* control;
    QRect place;
  };
  // Rectangles are given as left, top, width and height; each part is compared on its own so that
  // a failure names the one that differs.
  const Placed table[] = {
      {form->Memo1, {32, 8, 489, 153}},          {form->iLedReady, {528, 16, 97, 20}},
      {form->ButExit, {528, 96, 97, 25}},        {form->ButClear, {528, 136, 97, 25}},
      {form->PageControl1, {32, 176, 593, 169}}, {form->ChckBxHrdCtrl, {8, 360, 257, 17}},
      {form->ProgressBar1, {40, 384, 569, 17}},  {form->Open_port, {8, 424, 83, 25}},
      {form->lblPort, {96, 424, 33, 21}},        {form->ListCOMPORTS, {136, 424, 361, 21}},
      {form->SpeedButton1, {496, 424, 23, 22}},  {form->Intrval_Lbl, {8, 72, 65, 21}},
      {form->ButChngPLLset, {488, 56, 75, 25}},
  };
  for (const Placed& p : table) {
    const QRect r = p.control->geometry();
    EXPECT_EQ(r.left(), p.place.left());
    EXPECT_EQ(r.top(), p.place.top());
    EXPECT_EQ(r.width(), p.place.width());
    EXPECT_EQ(r.height(), p.place.height());
  }
  for (const QCheckBox* box : {form->sLowPowChkBx, form->ChkBx_Gerk}) {
    EXPECT_EQ(box->geometry().height(), 22);  // these size their width to the caption
  }
  EXPECT_EQ(form->sLowPowChkBx->geometry().left(), 200);
  EXPECT_EQ(form->ChkBx_Gerk->geometry().top(), 112);
  // QRect::bottom() is top + height - 1, so + 1 reaches the label's lower edge, which ends 3
  // pixels above the row at 424.
  EXPECT_EQ(form->lblPortLabel->geometry().bottom() + 1 + 3, 424);
}

struct FilterCase {
  const char* typed;
  bool refused;
};

// Each typed text goes into two fields with different filters; the table fixes which texts both of
// them refuse.
class DigitFilterTest : public FormTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(DigitFilterTest, IdFamily) {
  form->Lbl_PLLN->setText(QString::fromStdString(GetParam().typed));
  // setText alone triggers the filter. A refused text raises exactly one box and leaves the field
  // empty.
  if (GetParam().refused) {
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Должны быть цифры");
    EXPECT_EQ(boxes[0].caption, "");
    EXPECT_EQ(boxes[0].flags, 0x2040u);
    EXPECT_EQ(boxes[0].owner, ui::BoxOwner::System);
    EXPECT_EQ(form->Lbl_PLLN->text().toStdString(), "");
  } else {
    EXPECT_TRUE(boxes.empty());
    // Accepted texts stay as typed, including "a-1", " -5" and the empty text.
    EXPECT_EQ(form->Lbl_PLLN->text().toStdString(), GetParam().typed);
  }
}

TEST_P(DigitFilterTest, IntervalFamily) {
  form->Intrval_Lbl->setText(QString::fromStdString(GetParam().typed));
  if (GetParam().refused) {
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Введите действительные числа");
    // The interval field shows a different box text but refuses the same inputs.
    EXPECT_EQ(form->Intrval_Lbl->text().toStdString(), "");
  } else {
    EXPECT_TRUE(boxes.empty());
  }
}

// "Ж" is a non-ASCII letter, so a multibyte character is refused as well, alone or after a digit.
INSTANTIATE_TEST_SUITE_P(Texts, DigitFilterTest,
                         ::testing::Values(FilterCase{"12", false}, FilterCase{"12a", true},
                                           FilterCase{"a", true}, FilterCase{"Ж", true},
                                           FilterCase{"1Ж", true}, FilterCase{"a-1", false},
                                           FilterCase{" -5", false}, FilterCase{"", false},
                                           FilterCase{"1 ", true}));

TEST_F(WindowTest, FilterBoxShowsWhileTheFieldStillHoldsTheText) {
  std::string seen;
  // The responder runs while the box would be up, so it sees what the field holds at that moment.
  ui::SetBoxResponder([&](const ui::BoxRequest&) {
    seen = form->Lbl_ID_dev->text().toStdString();
    return ui::IDOK;
  });
  form->Lbl_ID_dev->setText("12x");
  EXPECT_EQ(seen, "12x");
  // The field is emptied only after the box has been answered.
  EXPECT_EQ(form->Lbl_ID_dev->text().toStdString(), "");
}

TEST_F(WindowTest, ClearEmptiesTheLog) {
  // Clearing a log that is already empty must also leave it empty.
  form->ButClear->click();
  EXPECT_TRUE(LogLines(*form->Memo1).empty());
  ui::AddLine(*form->Memo1, "one");
  ui::AddLine(*form->Memo1, "two");
  form->ButClear->click();
  EXPECT_TRUE(LogLines(*form->Memo1).empty());
  ui::AddLine(*form->Memo1, "three");
  // Lines added after a clear start a fresh log, with nothing left from before.
  EXPECT_EQ(LogLines(*form->Memo1), std::vector<std::string>{"three"});
}

// The guard asks for an open port first, then for the loader; a command it
// refuses sends nothing.
TEST_F(WindowTest, GuardRefusesWithPortClosedThenOutsideLoader) {
  struct Case {
    const char* name;
    bool portOpen;
    bool loader;
    const char* box;  // none: the command passes
  };
  // The port is checked before the loader, so with the port closed the loader state makes no
  // difference to the box.
  const Case cases[] = {
      {"port closed", false, false, "COM порт не открыт"},
      {"port closed, loader indicator on", false, true, "COM порт не открыт"},
      {"port open, loader off", true, false, "Tavel не в режиме программирования"},
      {"port open, loader on", true, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Once opened, the port stays open for the remaining cases, so the closed cases must come
    // first in the table.
    if (c.portOpen && !form->IsPortOpen()) OpenFake();
    // In these cases, Timer3's enabled state is what sets the loader on or off.
    form->Timer3->SetEnabled(c.loader);
    boxes.clear();
    // ReadyForCommand must pass exactly when it raised no box.
    EXPECT_EQ(form->ReadyForCommand(), c.box == nullptr);
    if (c.box != nullptr) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, c.box);
      EXPECT_EQ(boxes[0].caption, "");
      EXPECT_EQ(boxes[0].flags, 0x2040u);
    } else {
      EXPECT_TRUE(boxes.empty());
    }
    fake.written.clear();
    // ButExit goes through the same guard, so it writes to the fake port only in the passing case.
    form->ButExit->click();
    EXPECT_EQ(fake.written.empty(), c.box != nullptr);
  }
}

TEST_F(WindowTest, PortFieldThatIsNotANumberShowsTheConversionError) {
  // A port field with letters cannot be converted, so opening reports the conversion error and
  // leaves the port closed.
  form->lblPort->setText("COM7");
  form->Open_port->click();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("'COM7' is not a valid integer value"), std::string::npos);
  // Only the icon bits under the 0xF0 mask are compared, whatever else the flags carry.
  EXPECT_EQ(boxes[0].flags & 0xF0, ui::MB_ICONERROR);
  EXPECT_FALSE(form->IsPortOpen());
}

TEST(StrToInt, AcceptsWhatTheConversionAccepts) {
  EXPECT_EQ(ui::StrToInt("007"), 7);
  EXPECT_EQ(ui::StrToInt("-12"), -12);
  // A leading $ is read as hexadecimal: $1F is 31.
  EXPECT_EQ(ui::StrToInt("$1F"), 31);
  EXPECT_EQ(ui::StrToInt("2147483647"), 2147483647);
  // Refused: empty text, letters, a trailing space, one past 2147483647, a decimal point and a
  // lone sign.
  for (const char* bad : {"", "COM7", "7 ", "2147483648", "1.5", "-"}) {
    EXPECT_THROW(ui::StrToInt(bad), ui::EConvertError) << bad;
  }
}

// Real timers through the event loop.
void RunEventsFor(int ms) {
  // A nested loop, quit by a single-shot timer, lets real timers fire for ms milliseconds.
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Runs the event loop until `done` holds or `ms` have passed.
bool WaitFor(const std::function<bool()>& done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) {
    // processEvents returns as soon as nothing is pending. The 1 ms nested loop gives timers that
    // fall due in the meantime a chance to fire, instead of spinning.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!done()) RunEventsFor(1);
  }
  return done();
}

// Lower bounds on when a tick comes hold under any load; the one upper bound
// has a full 100 ms of slack.
TEST(TTimer, SameValuesChangeNothingAndANewIntervalRestarts) {
  std::vector<qint64> tickedAt;
  QElapsedTimer clock;
  ui::TTimer timer(200);
  timer.OnTimer = [&] { tickedAt.push_back(clock.elapsed()); };
  clock.start();
  timer.SetEnabled(true);
  RunEventsFor(100);
  timer.SetInterval(200);  // same value: the period started 100 ms ago goes on
  timer.SetEnabled(true);
  ASSERT_TRUE(WaitFor([&] { return !tickedAt.empty(); }, 2000));
  // Had the repeated values restarted the period, the first tick would come about 300 ms after the
  // start. Before 300 means the first period went on.
  EXPECT_LT(tickedAt[0], 300);
  const qint64 changedAt = clock.elapsed();
  timer.SetInterval(400);  // new value: a new period starts now
  ASSERT_TRUE(WaitFor([&] { return tickedAt.size() == 2; }, 2000));
  // The second tick must wait a full new 400 ms period from the change. One ms is allowed because
  // both readings are in whole milliseconds.
  EXPECT_GE(tickedAt[1] - changedAt, 399);
  timer.SetEnabled(false);
  // 450 ms is longer than the 400 ms period, so a timer still running would have ticked again.
  RunEventsFor(450);
  EXPECT_EQ(tickedAt.size(), 2u);
}

TEST(TTimer, TicksGoOnInsideABoxOpenedByATick) {
  int ticks = 0;
  int nestedTicks = 0;
  bool inBox = false;
  ui::TTimer timer(5);
  // The first tick opens a nested loop, as a modal box does, and stays inside it until three more
  // ticks have arrived.
  timer.OnTimer = [&] {
    ++ticks;
    if (inBox) {
      ++nestedTicks;
      return;
    }
    if (ticks == 1) {
      inBox = true;
      // What a modal box's own loop does.
      static_cast<void>(WaitFor([&] { return nestedTicks >= 3; }, 2000));
      inBox = false;
    }
  };
  timer.SetEnabled(true);
  // Outer ticks are ticks minus nestedTicks. More than one means a tick came after the nested loop
  // returned: 1 outer plus 3 nested needs a fifth tick.
  const bool tickedAfterTheBox = WaitFor([&] { return ticks > nestedTicks + 1; }, 4000);
  timer.SetEnabled(false);
  EXPECT_GE(nestedTicks, 3);
  EXPECT_TRUE(tickedAfterTheBox);
}

}  // namespace
}  // namespace tavel::testing
