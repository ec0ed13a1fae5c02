/*
 * Builds two command frames from form fields and sends them. The settings frame holds five ASCII
 * bytes. The device-ID frame holds a two-byte little-endian value. Both check their input first.
 * ErrorCount is reset after sending, so repeat requests for the new command count from zero.
 */
#include "app/form1.h"
#include "text/text.h"
#include "ui/widgets/message_box.h"

namespace tavel {
namespace {

// Byte positions inside the data area of the settings frame.
enum SettingsByte { kSensorCode = 0, kIntervalTens = 1, kIntervalUnits = 2, kFullSignal = 3, kLowPower = 4 };
constexpr std::uint16_t kSettingsLength = 5;
constexpr std::uint16_t kDeviceIdLength = 2;
constexpr std::size_t kDeviceIdChars = 4;

std::size_t CharacterCount(const std::string& utf8) {
  std::size_t count = 0;
  // Counts UTF-8 characters by skipping continuation bytes (10xxxxxx). A two-byte Cyrillic letter
  // counts once.
  for (const char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

}  // namespace

void TForm1::ButChngPLLsetClick(TObject*) {
  if (!ReadyForCommand()) return;
  // The head goes in before the interval is checked: a refused interval
  // leaves this half-written frame, which a repeat request sends as it is.
  TxFrame.SetCode(cmd::kSettings);
  TxFrame.SetLength(kSettingsLength);
  TxFrame.SetNumber(1);
  DataCursor = TxFrame.Data().data();
  DataCursor[kSensorCode] = '1';
  // 'P' when the box is unchecked, 'Q' when it is checked. Byte 3 below works the same way with
  // 'F' and 'G'.
  DataCursor[kLowPower] = static_cast<std::uint8_t>('P' + (sLowPowChkBx->isChecked() ? 1 : 0));
  const std::int32_t interval = DecimalValue(Intrval_Lbl->text().toStdString());
  if (interval < 1) {
    ui::SystemMessageBox(ui::BoxReason::IntervalMissing, "Введите интервал минут в диапазоне 1-10", "",
                         ui::MB_TASKMODAL | ui::MB_ICONWARNING);
    return;
  }
  if (interval > 10) {
    ui::SystemMessageBox(ui::BoxReason::IntervalTooLarge, "Интервал более 10 мин", "",
                         ui::MB_TASKMODAL | ui::MB_ICONINFORMATION);
    return;
  }
  // The interval goes out as two ASCII digits: 7 gives '0' '7', and 10 gives '1' '0'.
  DataCursor[kIntervalUnits] = static_cast<std::uint8_t>('0' + interval % 10);
  DataCursor[kIntervalTens] = static_cast<std::uint8_t>('0' + interval / 10);
  DataCursor[kFullSignal] = static_cast<std::uint8_t>('F' + (ChkBx_Gerk->isChecked() ? 1 : 0));
  // SendCommand writes the same code, number and length again, then seals the frame.
  SendCommand(cmd::kSettings, 1, kSettingsLength);
  ErrorCount = 0;
}

void TForm1::ButCh_ID_devClick(TObject*) {
  if (!ReadyForCommand()) return;
  const std::string text = Lbl_ID_dev->text().toStdString();
  // Only the character count is checked here. The value itself comes from DecimalValue.
  if (CharacterCount(text) != kDeviceIdChars) {
    ui::SystemMessageBox(ui::BoxReason::DeviceIdLength, "Значение ID датчика должно содержать 4 цифры", "",
                         ui::MB_TASKMODAL | ui::MB_ICONWARNING);
    return;
  }
  NewDeviceId = static_cast<std::uint32_t>(DecimalValue(text));
  // Only the low 16 bits are sent, little-endian in data bytes 0 and 1. For example, 1234 is
  // 0x04D2 and goes out as D2 04.
  PutLe16(TxFrame.Data(), 0, static_cast<std::uint16_t>(NewDeviceId & 0xFFFF));
  SendCommand(cmd::kDeviceId, 0, kDeviceIdLength);
  ErrorCount = 0;
}

}  // namespace tavel
