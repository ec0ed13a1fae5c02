/*
 * Timer1 polls the serial port for response frames. A '~' byte is read on its own. The code then
 * waits a bounded time for the other 70 bytes, reads them, traces them, checks the frame and
 * dispatches it by its code byte. The dispatcher copies the frame, runs the handler for that code,
 * then notifies ResponseSeen. A repeat request sends the current command frame again, up to a
 * limit.
 */
#include <chrono>

#include "app/form1.h"
#include "protocol/trace/line_trace.h"
#include "text/text.h"
#include "ui/widgets/log_lines.h"
#include "ui/widgets/message_box.h"

namespace tavel {
namespace {

// The 70 bytes that follow the start byte.
constexpr std::uint32_t kFrameRest = rspframe::kSize - 1;
constexpr int kFrameDirectionMs = 500;
constexpr std::int32_t kRepeatLimit = 20;
// Three times the 146 ms that the rest of a frame takes at 4800 baud.
constexpr std::chrono::milliseconds kFrameRestBound{440};

// The payload is text in CP1251 and is converted to UTF-8 for the log.
QString PayloadText(const std::array<std::uint8_t, rspframe::kSize>& frame) {
  return QString::fromStdString(Cp1251ToUtf8(frame.data() + rspframe::kPayload, rspframe::kPayloadSize));
}

}  // namespace

// False when the rest did not come within the bound or the line went away
// (the port is then closed).
bool TForm1::WaitForFrameRest() {
  using namespace std::chrono;
  const auto deadline = steady_clock::now() + kFrameRestBound;
  for (;;) {
    QueueStatus status;
    const bool queried = QueryPort(status);
    // The port state is checked after every query, so a line that went away ends the wait at once.
    if (!IsPortOpen()) return false;
    if (queried && status.cbInQue >= kFrameRest) return true;
    const auto left = deadline - steady_clock::now();
    if (left <= steady_clock::duration::zero()) return false;
    // Waits at most the time that is left, rounded up to whole milliseconds, so a remainder under
    // 1 ms does not become a zero wait.
    WaitForPortInput(kFrameRest, static_cast<int>(ceil<milliseconds>(left).count()));
  }
}

void TForm1::Timer1Timer(TObject*) {
  if (!IsPortOpen()) return;
  QueueStatus status;
  // With too few bytes queued, nothing is read on this tick.
  if (!QueryPort(status) || status.cbInQue < MinRxQueue) {
    Timer1->Rest();
    return;
  }
  if (ReadPort(&RxBuffer[0], 1) != 1) return;
  // A byte that is not '~' is traced alone and dropped. The next tick looks at the byte after it,
  // which keeps the reader in step with frame starts.
  if (RxBuffer[0] != rspframe::kStartByte) {
    TraceReceived({RxBuffer.data(), 1});
    return;
  }
  Timer2->SetInterval(kFrameDirectionMs);
  Timer2->SetEnabled(true);
  if (!IsPortOpen() || !WaitForFrameRest()) return;
  const std::int32_t got = ReadPort(&RxBuffer[1], kFrameRest);
  // Whatever arrived is traced, even a short read. A short read is then dropped.
  if (got >= 0) TraceReceived({RxBuffer.data(), static_cast<std::size_t>(got) + 1});
  if (got != static_cast<std::int32_t>(kFrameRest)) return;
  const std::uint8_t check = CheckResponseFrame();
  // A 0x0D byte inside the payload stops the end search early and reports a bad length, so such
  // frames are still dispatched. Frames with no end or a bad marker are dropped.
  if (check != kFrameGood && check != kFrameBadLength) return;
  DispatchResponse(static_cast<char>(RxFrame[rspframe::kCode]));
}

// Ticks nest inside any box a handler opens and reuse the receive buffer, so
// what a handler needs after its box is taken from this copy.
void TForm1::DispatchResponse(char code) {
  std::array<std::uint8_t, rspframe::kSize> frame{};
  std::copy(RxFrame, RxFrame + rspframe::kSize, frame.begin());
  switch (code) {
    case rsp::kLoaderReady: HandleLoaderReady(); break;
    case rsp::kLoaderLeft: HandleLoaderLeft(); break;
    case rsp::kUploadStart: HandleUploadStart(); break;
    case rsp::kNextBlock: HandleNextBlock(); break;
    case rsp::kUploadEnded: HandleUploadEnded(); break;
    case rsp::kClockSettings:
      ui::AddLine(*Memo1, "Запись новых параметров - OK");
      ShowClockSettings(frame.data() + rspframe::kPayload);
      break;
    case rsp::kExtParamsDone: ui::AddLine(*Memo1, "Запись раширенных параметров - OK"); break;
    case rsp::kTestEcho: HandleTestResponse(); break;
    case rsp::kRepeat: HandleRepeatRequest(); break;
    // A close-port response runs the same handler as the port button.
    case rsp::kClosePort: Open_portClick(nullptr); break;
    case rsp::kAskStay:
      ButStayBLClick(nullptr);
      ui::AddLine(*Memo1, PayloadText(frame));
      break;
    case rsp::kText: ui::AddLine(*Memo1, PayloadText(frame)); break;
    default: break;
  }
  // ResponseSeen is told of every code, unknown codes included.
  if (ResponseSeen) ResponseSeen(code);
}

void TForm1::HandleRepeatRequest() {
  // ErrorCount is shared with the link test and the settings and ID buttons, and is counted from
  // their last reset. With a limit of 20, the 21st repeat request shows the box instead of
  // sending.
  ++ErrorCount;
  if (ErrorCount <= kRepeatLimit) {
    SendTxFrame();
    return;
  }
  ui::ApplicationMessageBox(ui::BoxReason::RepeatLimit,
                            "Много ошибок!\nПроверьте линию связи с датчиком и питание", "ERR ",
                            ui::MB_TASKMODAL | ui::MB_ICONERROR);
  ProgressBar1->setVisible(false);
  TestIndex = 0;
}

}  // namespace tavel
