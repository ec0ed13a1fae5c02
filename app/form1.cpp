#include "app/form1.h"

#include <QEvent>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <thread>

#include "app/local_clock.h"
#include "serial/device/enum_serial.h"
#include "ui/widgets/handler.h"
#include "ui/widgets/message_box.h"
#include "ui/widgets/screen.h"

namespace tavel {

std::unique_ptr<TForm1> Form1;

namespace {

void SleepFor(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

constexpr Qt::WindowFlags kWindowFlags = Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

}  // namespace

ScreenPlace CentredPlace(int screenWidth, int screenHeight, int windowWidth, int windowHeight) {
  return {screenWidth / 2 - windowWidth / 2, screenHeight / 2 - windowHeight / 2};
}

TForm1::TForm1() : QWidget(nullptr, kWindowFlags), Pause(SleepFor), LocalClock(LocalClockNow) {
  SetUpControls();
  WireHandlers();
  FirmwarePath.clear();
  EnumSerial = std::make_unique<CEnumSerial>();
  CentreOnScreen(QMargins());
  setWindowTitle("Tavel Tool");
  Intrval_Lbl->setText("1");
  ComboBoxNoSens->setEnabled(false);
  ComboBoxNoSens->setVisible(false);
  SetRussianTexts();
  MinRxQueue = 1;
  TxFrame.SetStart('*');
  ImageLoaded = false;
  FrameMarker = {'H', 'E', 'A', 'D', '\0'};
  PendingAction = 255;
  ChckBxHrdCtrlClick(nullptr);
  // The port scan waits until the window is up (ScanPortsAfterFirstPaint); it
  // is done before the operator can reach the list.
}

TForm1::~TForm1() {
  EnumSerial.reset();
  FirmwarePath.clear();
}

// The outer size counts the frame, which the platform knows only once the
// window is shown; until then it is taken as none.
void TForm1::CentreOnScreen(const QMargins& frame) {
  const int screenHeight = ui::GetSystemMetrics(ui::SM_CYSCREEN);
  const int screenWidth = ui::GetSystemMetrics(ui::SM_CXSCREEN);
  const int outerWidth = width() + frame.left() + frame.right();
  const int outerHeight = height() + frame.top() + frame.bottom();
  const ScreenPlace place = CentredPlace(screenWidth, screenHeight, outerWidth, outerHeight);
  move(place.left, place.top);
}

void TForm1::CentreOnceFrameKnown() {
  if (centredWithFrame_ || windowHandle() == nullptr) return;
  const QMargins frame = windowHandle()->frameMargins();
  if (frame.isNull()) return;
  centredWithFrame_ = true;
  CentreOnScreen(frame);
}

// Posted, so that it runs once the first paint is done. A window paints only
// after the system has shown it, so the scan cannot hold up its appearance.
void TForm1::ScanPortsAfterFirstPaint() {
  if (paintedOnce_) return;
  paintedOnce_ = true;
  QTimer::singleShot(0, this, [this] { ui::RunHandler([this] { FillPortList(); }); });
}

bool TForm1::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::Move: CentreOnceFrameKnown(); break;
    case QEvent::Paint: ScanPortsAfterFirstPaint(); break;
    default: break;
  }
  return handled;
}

bool TForm1::ReadyForCommand() {
  if (!IsPortOpen()) {
    ui::SystemMessageBox(ui::BoxReason::PortNotOpen, "COM порт не открыт", "",
                         ui::MB_TASKMODAL | ui::MB_ICONINFORMATION);
    return false;
  }
  if (!Timer3->Enabled()) {
    ui::SystemMessageBox(ui::BoxReason::NotInLoader, "Tavel не в режиме программирования", "",
                         ui::MB_TASKMODAL | ui::MB_ICONINFORMATION);
    return false;
  }
  return true;
}
}  // namespace tavel
