#include <algorithm>
#include <chrono>
#include <iostream>
#include <vector>

#include "app/form1.h"
#include "protocol/trace/line_trace.h"
#include "ui/widgets/conversion.h"
#include "ui/widgets/message_box.h"

namespace tavel {
namespace {

constexpr std::uint32_t kLineBaudRate = 4800;
constexpr int kDtrPulseMs = 500;
constexpr int kSendDirectionMs = 360;
constexpr int kEchoTimeoutSeconds = 5;
constexpr unsigned kErrorBox = ui::MB_TASKMODAL | ui::MB_ICONERROR;
constexpr unsigned kWarningBox = ui::MB_TASKMODAL | ui::MB_ICONWARNING;

constexpr const char* kReadFailure = "Невозможно считать пришедшие данные из COM порта";

void ShowPortError(ui::BoxReason reason, const char* text) {
  ui::ApplicationMessageBox(reason, text, "ERR ", kErrorBox);
}

constexpr int kSecondsPerHour = 3600;

// Whole clock seconds from `before` to `after`, counted within the hour so
// that a change of hour or day does not matter. A clock put back shows most
// of an hour ahead; that counts as no time passed.
int ClockSecondsForward(const std::tm& before, const std::tm& after) {
  const int from = before.tm_min * 60 + before.tm_sec;
  const int to = after.tm_min * 60 + after.tm_sec;
  const int ahead = ((to - from) % kSecondsPerHour + kSecondsPerHour) % kSecondsPerHour;
  return ahead < kSecondsPerHour / 2 ? ahead : 0;
}

// The echo wait's time-out can change only when the clock's second does.
int MsToNextClockSecond() {
  using namespace std::chrono;
  const auto intoSecond = system_clock::now().time_since_epoch() % seconds(1);
  return static_cast<int>(ceil<milliseconds>(seconds(1) - intoSecond).count());
}

void ApplyLineFormat(LineFormat& format, std::uint32_t baudRate) {
  format.baudRate = baudRate;
  format.dataBits = 8;
  format.parity = Parity::None;
  format.stopBits = StopBits::One;
}

// "4800 8N1" and the like.
std::string FormatText(const LineFormat& format) {
  static constexpr char kParityLetters[] = {'N', 'O', 'E', 'M', 'S'};
  static constexpr const char* kStopBits[] = {"1", "1.5", "2"};
  return std::to_string(format.baudRate) + " " + std::to_string(format.dataBits) +
         kParityLetters[static_cast<int>(format.parity)] + kStopBits[static_cast<int>(format.stopBits)];
}

void ReportOpenFailure(const std::string& name, const OpenResult& result) {
  std::cerr << "tavel-tool: cannot open " << name;
  if (!result.devicePath.empty()) std::cerr << " (" << result.devicePath << ")";
  std::cerr << ": " << DescribeFailure(result.failure);
  if (!result.reason.empty()) std::cerr << " - " << result.reason;
  std::cerr << '\n';
}

}  // namespace

bool TForm1::IsPortOpen() const { return hComPort != nullptr; }

void TForm1::Open_portClick(TObject*) {
  if (IsPortOpen()) {
    // Nothing may watch the port's wake once it is closed.
    Timer1->SetWake({});
    if (!hComPort->Close()) {
      Timer1->SetWake({hComPort->ReadableHandle(), hComPort->WakeEvent()});
      return;
    }
    TraceEvent("CLOSE");
    Open_port->setText("Открыть порт");
    Open_port->setToolTip("Открыть выбранный COM порт");
    lblPort->setEnabled(true);
    Timer1->SetEnabled(false);
    hComPort.reset();
    Timer3->SetEnabled(false);
    iLedReady->SetActive(false);
    SpeedButton1->setEnabled(true);
    ListCOMPORTS->setEnabled(true);
    return;
  }
  const std::string text = lblPort->text().toStdString();
  if (text.empty()) {
    ui::SystemMessageBox(ui::BoxReason::PortNotChosen,
                         "Произведите поиск и выберите COM порт для связи с Tavel", " ",
                         ui::MB_TASKMODAL | ui::MB_ICONINFORMATION);
    return;
  }
  const int number = ui::StrToInt(text);
  const std::string name = "\\\\.\\COM" + std::to_string(number);
  if (OpenPort(name, kLineBaudRate) != 0) return;
  Open_port->setText("Закрыть порт");
  Open_port->setToolTip("Закрыть выбранный COM порт");
  lblPort->setEnabled(false);
  Timer1->SetWake({hComPort->ReadableHandle(), hComPort->WakeEvent()});
  Timer1->SetEnabled(true);
  SpeedButton1->setEnabled(false);
  ListCOMPORTS->setEnabled(false);
}

std::uint8_t TForm1::OpenPort(const std::string& name, std::uint32_t baudRate) {
  OpenResult opened = PortOpener(name);
  if (!opened.port) {
    ReportOpenFailure(name, opened);
    ui::ApplicationMessageBox(ui::BoxReason::PortOpenFailed, "Невозможно открыть " + name + " порт", "ERR ",
                              kErrorBox);
    return 1;
  }
  hComPort = std::move(opened.port);
  TraceEvent("OPEN", opened.devicePath);
  LineFormat format;
  std::uint8_t result = ReadPortSettings(format);
  if (result == 0) {
    ApplyLineFormat(format, baudRate);
    result = WritePortSettings(format);
  } else {
    result = 2;
  }
  SetRts('R');
  SetDtr('D');
  Pause(kDtrPulseMs);
  SetDtr('E');
  if (result != 0 && hComPort) {
    hComPort->Close();
    hComPort.reset();
  }
  return result;
}

void TForm1::SetRts(char letter) {
  if (!IsPortOpen() || (letter != 'R' && letter != 'T')) return;
  TraceEvent("RTS", letter == 'R' ? "set" : "clear");
  hComPort->SetRts(letter == 'R');
}

void TForm1::SetDtr(char letter) {
  if (!IsPortOpen() || (letter != 'E' && letter != 'D')) return;
  TraceEvent("DTR", letter == 'E' ? "set" : "clear");
  hComPort->SetDtr(letter == 'E');
}

void TForm1::PurgeReceiveQueue() {
  TraceEvent("PURGE");
  hComPort->PurgeReceive();
}

std::uint8_t TForm1::ReadPortSettings(LineFormat& format) {
  if (!IsPortOpen()) return 1;
  if (!hComPort->ReadFormat(format)) {
    ShowPortError(ui::BoxReason::PortSettingsUnreadable, "Невозможно считать параметры COM порта");
    return 2;
  }
  return 0;
}

std::uint8_t TForm1::WritePortSettings(const LineFormat& format) {
  if (!IsPortOpen()) return 1;
  if (!hComPort->WriteFormat(format)) {
    ShowPortError(ui::BoxReason::PortSettingsRefused, "Невозможно установить параметры COM порта");
    return 3;
  }
  if (ToolTraceOn()) TraceEvent("SETTINGS", FormatText(format));
  return 0;
}

std::int32_t TForm1::ReadPort(std::uint8_t* buffer, std::uint32_t count) {
  std::uint32_t got = 0;
  if (!hComPort || !hComPort->Read(buffer, count, got)) {
    if (!DropHungUpPort()) ShowPortError(ui::BoxReason::ReadFailed, kReadFailure);
    return -1;
  }
  return static_cast<std::int32_t>(got);
}

// The queue query of every wait and of the poller. With the read, the only
// call whose failure can close the port: what the modem-line changes and the
// write return says nothing about whether the adapter is still there.
bool TForm1::QueryPort(QueueStatus& status) {
  if (hComPort->QueryStatus(status)) return true;
  DropHungUpPort();
  return false;
}

void TForm1::WaitForPortInput(std::uint32_t count, int timeoutMs) {
  hComPort->WaitForInput(count, timeoutMs);
}

// Closed first, as the sensor's 'X' closes it: that stops the poller, so no
// tick meets the dead port again while the box is open.
bool TForm1::DropHungUpPort() {
  if (!IsPortOpen() || !hComPort->HungUp()) return false;
  std::cerr << "tavel-tool: the line went away; the port is closed\n";
  TraceEvent("HANGUP");
  Open_portClick(nullptr);
  // An upload cut off here never gets its 'Q', the only thing that enables
  // the port button again; the operator must be able to reopen the port.
  Open_port->setEnabled(true);
  if (!IsPortOpen()) ShowPortError(ui::BoxReason::LineGone, kReadFailure);
  return true;
}

bool TForm1::Transmit(const std::uint8_t* bytes, std::uint32_t count) {
  if (!IsPortOpen()) return false;
  SetRts('T');
  Timer2->SetInterval(kSendDirectionMs);
  Timer2->SetEnabled(true);
  PurgeReceiveQueue();
  TraceSent({bytes, count});  // stamped as the first byte goes out
  std::uint32_t written = 0;
  hComPort->Write(bytes, count, written);
  for (;;) {
    if (!QueryPort(ComStat)) return false;
    if (ComStat.cbOutQue == 0) break;
    hComPort->WaitUntilSent();
  }
  if (EchoMode == 1) DrainEcho(bytes, count);
  return true;
}

// The echo is the first `count` bytes to arrive; whatever follows it in the
// same burst is the sensor's answer and stays for the poller. The time-out
// counts the clock's seconds from reading to reading, so that a clock put
// back during the wait does not end it.
bool TForm1::DrainEcho(const std::uint8_t* sent, std::uint32_t count) {
  EchoClock = LocalClock();
  int elapsed = 0;
  bool complete = false;
  while (count != 0) {
    if (!QueryPort(ComStat)) return false;
    const std::uint32_t waiting = ComStat.cbInQue;
    const std::tm before = EchoClock;
    EchoClock = LocalClock();
    elapsed += ClockSecondsForward(before, EchoClock);
    if (elapsed > kEchoTimeoutSeconds) {
      ui::ApplicationMessageBox(ui::BoxReason::NoEcho,
                                "Fail traffic throw COM port\nCheck \"Half duplex Hard control\" checkbox",
                                "warning!", kWarningBox);
      break;
    }
    if (waiting >= count) {
      complete = true;
      break;
    }
    WaitForPortInput(count, MsToNextClockSecond());
  }
  // The box's own event loop may have let the sensor close the port.
  if (!IsPortOpen()) return false;
  if (complete) return TakeEcho(sent, count);
  PurgeReceiveQueue();
  return QueryPort(ComStat);
}

// An echo unlike what was sent is a collision on the bus; the sensor's 'R'
// asks for the frame again, so it is only noted.
bool TForm1::TakeEcho(const std::uint8_t* sent, std::uint32_t count) {
  std::vector<std::uint8_t> echo(count);
  if (ReadPort(echo.data(), count) < 0) return false;
  const bool asSent = std::equal(echo.begin(), echo.end(), sent);
  if (!asSent) std::cerr << "tavel-tool: the echo differs from the frame sent (a collision on the line?)\n";
  if (ToolTraceOn()) {
    TraceEvent("ECHO", std::to_string(count) + (asSent ? " bytes, as sent" : " bytes, unlike what was sent"));
  }
  return IsPortOpen() && QueryPort(ComStat);
}

void TForm1::Timer2Timer(TObject*) {
  Timer2->SetEnabled(false);
  SetRts('R');
}

void TForm1::ChckBxHrdCtrlClick(TObject*) { EchoMode = ChckBxHrdCtrl->isChecked() ? 0 : 1; }

}  // namespace tavel
