/*
 * Shows the main window for real and drives it with key presses, mouse clicks and wheel events.
 * The tests check that only the settings page can ever be seen or reached, and that some buttons
 * take no Tab stop. SetUp waits for the port scan that follows the first paint, so no test races
 * it. TabRound records where focus lands after each press. ExpectOnlyTheSettingsPage is the shared
 * check: the three other pages stay hidden with their tabs disabled, and the ID controls stay
 * invisible or disabled.
 */
#include <QApplication>
#include <QElapsedTimer>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <QWidget>
#include <vector>

#include "tests/support/form_fixture.h"
#include "ui/widgets/screen.h"

namespace tavel::testing {
namespace {

// The window on screen, taking real key and mouse events.
class ShownWindowTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    form->lblPort->setText("-");  // cleared by the port scan after the first paint
    form->show();
    form->activateWindow();
    // Key events go to the active window, so the tests need the window active before any press.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QElapsedTimer clock;
    clock.start();
    while (!form->lblPort->text().isEmpty() && clock.elapsed() < 2000) QCoreApplication::processEvents();
  }

  // Where focus goes on each of `presses` Tab presses from `start`.
  std::vector<QWidget*> TabRound(QWidget* start, int presses) {
    // Focus is set directly first so that each round starts from a known widget. Each press then
    // goes to whichever widget holds focus at that moment.
    start->setFocus();
    std::vector<QWidget*> reached;
    for (int i = 0; i < presses; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      reached.push_back(QApplication::focusWidget());
    }
    return reached;
  }

  bool OnAHiddenPage(const QWidget* widget) const {
    for (QWidget* page : {form->Ch_ID_Dev_Sheet, form->ChSWSheet, form->TabChPLL_SET}) {
      // Checks the page itself and everything inside it, so a field on a hidden page counts too.
      if (widget == page || page->isAncestorOf(widget)) return true;
    }
    return false;
  }

  void ExpectOnlyTheSettingsPage() {
    EXPECT_EQ(form->PageControl1->currentWidget(), form->ChNumSen_Sheet);
    for (QWidget* page : {form->Ch_ID_Dev_Sheet, form->ChSWSheet, form->TabChPLL_SET}) {
      EXPECT_FALSE(page->isVisible()) << page->objectName().toStdString();
      EXPECT_FALSE(form->PageControl1->isTabEnabled(form->PageControl1->indexOf(page)));
    }
    EXPECT_FALSE(form->Lbl_ID_dev->isVisible());
    EXPECT_FALSE(form->ButCh_ID_dev->isEnabled());
  }
};

struct PageKey {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
};
void PrintTo(const PageKey& key, std::ostream* out) { *out << key.name; }

class HiddenPageKeyTest : public ShownWindowTest, public ::testing::WithParamInterface<PageKey> {};

TEST_P(HiddenPageKeyTest, PageKeysFromASettingsFieldNeverShowAHiddenPage) {
  // Each key is pressed four times from three starting points, the tab widget itself among them.
  // The pages are checked after every press.
  for (QWidget* field :
       std::initializer_list<QWidget*>{form->Intrval_Lbl, form->ChkBx_Gerk, form->PageControl1}) {
    field->setFocus();
    for (int press = 0; press < 4; ++press) {
      QTest::keyClick(QApplication::focusWidget(), GetParam().key, GetParam().modifiers);
      ExpectOnlyTheSettingsPage();
    }
  }
}

// The last argument names each instance after its key, so a failure reads as, for example,
// CtrlPageUp.
INSTANTIATE_TEST_SUITE_P(
    Keys, HiddenPageKeyTest,
    ::testing::Values(PageKey{"CtrlTab", Qt::Key_Tab, Qt::ControlModifier},
                      PageKey{"CtrlShiftTab", Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier},
                      PageKey{"CtrlBacktab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier},
                      PageKey{"CtrlPageDown", Qt::Key_PageDown, Qt::ControlModifier},
                      PageKey{"CtrlPageUp", Qt::Key_PageUp, Qt::ControlModifier},
                      PageKey{"Right", Qt::Key_Right, Qt::NoModifier},
                      PageKey{"Left", Qt::Key_Left, Qt::NoModifier}),
    [](const ::testing::TestParamInfo<PageKey>& info) { return std::string(info.param.name); });

TEST_F(ShownWindowTest, TabAndClicksNeverReachAHiddenPage) {
  // Every widget that Tab reaches in 30 presses is checked, not just the last one.
  for (QWidget* reached : TabRound(form->Intrval_Lbl, 30)) {
    EXPECT_FALSE(OnAHiddenPage(reached)) << reached->objectName().toStdString();
  }
  ExpectOnlyTheSettingsPage();
  QTabBar* tabs = form->PageControl1->tabBar();
  // Clicks 2 pixels in from the right end of the tab bar, halfway down.
  QTest::mouseClick(tabs, Qt::LeftButton, {}, QPoint(tabs->width() - 2, tabs->height() / 2));
  // One wheel notch each way, then back; a tab bar can switch tabs on the wheel, so the pages are
  // checked after each turn.
  for (const int turn : {-120, 120, -120}) {
    const QPointF at(5, 5);
    QWheelEvent wheel(at, tabs->mapToGlobal(at), QPoint(), QPoint(0, turn), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(tabs, &wheel);
    ExpectOnlyTheSettingsPage();
  }
  // Asking focus for Lbl_ID_dev, which the page check expects to be invisible, must neither change
  // the page nor leave focus on a hidden page.
  form->Lbl_ID_dev->setFocus();
  ExpectOnlyTheSettingsPage();
  EXPECT_FALSE(OnAHiddenPage(QApplication::focusWidget()));
}

TEST_F(ShownWindowTest, SearchButtonTakesNoTabStopAndKeepsItsClick) {
  const std::vector<QWidget*> reached = TabRound(form->Open_port, 30);
  // SpeedButton1 must be absent from the Tab chain, while the port list beside it stays reachable.
  EXPECT_EQ(std::count(reached.begin(), reached.end(), form->SpeedButton1), 0);
  EXPECT_GT(std::count(reached.begin(), reached.end(), form->ListCOMPORTS), 0);
  // '5' is a marker: a rescan empties lblPort, so the click's effect becomes visible.
  form->lblPort->setText("5");
  form->ListCOMPORTS->setFocus();
  QTest::mouseClick(form->SpeedButton1, Qt::LeftButton);
  EXPECT_EQ(form->lblPort->text().toStdString(), "");  // the list was searched again
  // Clicking the button must leave focus on the list.
  EXPECT_EQ(QApplication::focusWidget(), form->ListCOMPORTS);
}

TEST_F(ShownWindowTest, UploadPageFileButtonTakesNoTabStop) {
  // Shown here only to walk its Tab chain; the window never shows it.
  form->PageControl1->setTabEnabled(form->PageControl1->indexOf(form->ChSWSheet), true);
  form->PageControl1->setTabVisible(form->PageControl1->indexOf(form->ChSWSheet), true);
  form->PageControl1->setCurrentWidget(form->ChSWSheet);
  // Starts from the path field so that the round walks the upload page's controls.
  const std::vector<QWidget*> reached = TabRound(form->EditPathBin, 30);
  EXPECT_EQ(std::count(reached.begin(), reached.end(), form->Find_New_SW), 0);
  EXPECT_GT(std::count(reached.begin(), reached.end(), form->ButChangeSW), 0);
  // NoFocus also keeps a click from taking focus, not only Tab.
  EXPECT_EQ(form->Find_New_SW->focusPolicy(), Qt::NoFocus);
}

TEST_F(ShownWindowTest, ShownWindowIsCentredWithItsFrame) {
  // The reported screen becomes 1024 × 768 whatever the host has. The call with 0, 0 at the end
  // keeps this size away from later tests.
  ui::OverrideScreenSize(1024, 768);
  form->hide();
  // A new window is needed because the fixture's form was placed for the screen size in force when
  // it was built.
  auto shown = std::make_unique<TForm1>();
  shown->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.get()));
  const QRect outer = shown->frameGeometry();
  ASSERT_GT(outer.width(), shown->width());  // the offscreen platform gives a frame too
  // Half the screen less half the outer size, each half truncated.
  EXPECT_EQ(outer.topLeft(), QPoint(512 - outer.width() / 2, 384 - outer.height() / 2));
  ui::OverrideScreenSize(0, 0);
}

}  // namespace
}  // namespace tavel::testing
