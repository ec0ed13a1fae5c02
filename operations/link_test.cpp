/*
 * Tests the link by sending frames of pseudorandom data under the test code, numbered by
 * TestIndex. Each echo from the sensor has its payload sum checked, and each mismatch counts as an
 * error. After the last frame the result is shown. If an upload is pending, the code goes on to
 * BeginUpload unless the user answers No.
 */
#include <ctime>
#include <random>

#include "app/form1.h"
#include "ui/widgets/log_lines.h"
#include "ui/widgets/message_box.h"

namespace tavel {
namespace {

// Indexes 0 through 11 are used, so twelve frames go out in each test.
constexpr std::uint16_t kLastTestFrame = 11;

}  // namespace

void TForm1::But_TestClick(TObject*) {
  if (!ReadyForCommand()) return;
  TestIndex = 0;
  ErrorCount = 0;
  ProgressBar1->setValue(0);
  ProgressBar1->setVisible(true);
  LabelPrgrsBar->setVisible(true);
  LabelPrgrsBar->setText("Тест связи с датчиком");
  SendTestFrame();
}

// Seeded anew before every frame, so frames filled within one second match.
void TForm1::SendTestFrame() {
  std::minstd_rand generator(static_cast<std::minstd_rand::result_type>(std::time(nullptr)));
  for (std::uint8_t& byte : TxFrame.Data()) byte = static_cast<std::uint8_t>(generator() & 0xFF);
  SendCommand(cmd::kTest, TestIndex, cmdframe::kDataSize);
}

void TForm1::HandleTestResponse() {
  // CheckPayloadSum returns 1 when the sum does not match.
  if (CheckPayloadSum() == 1) ++ErrorCount;
  ProgressBar1->setValue(TestIndex * 100 / 10);
  if (TestIndex < kLastTestFrame) {
    ++TestIndex;
    SendTestFrame();
    return;
  }
  ProgressBar1->setVisible(false);
  LabelPrgrsBar->setVisible(false);
  TestIndex = 0;
  if (ErrorCount == 0) {
    ui::AddLine(*Memo1, QString::fromStdString("Связь хорошая. Тест завершен с " +
                                               std::to_string(ErrorCount) + " ошибками"));
  } else {
    // With an upload pending, errors turn the box into a Yes/No question. No ends the test here
    // without starting the upload.
    const bool uploadPending = PendingAction == cmd::kBeginUpload;
    std::string text = "Связь плохая. Тест завершен с " + std::to_string(ErrorCount) + " ошибками";
    if (uploadPending) text += "\nПродолжить?";
    const unsigned buttons = uploadPending ? ui::MB_YESNO : ui::MB_OK;
    const int answer = ui::SystemMessageBox(ui::BoxReason::LinkTestErrors, text, "",
                                            ui::MB_TASKMODAL | ui::MB_ICONERROR | buttons);
    if (answer == ui::IDNO) return;
  }
  if (PendingAction == cmd::kBeginUpload) BeginUpload();
}

}  // namespace tavel
