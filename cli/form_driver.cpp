#include "cli/form_driver.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <optional>

#include "app/form1.h"
#include "serial/device/enum_serial.h"
#include "ui/widgets/handler.h"
#include "ui/widgets/log_lines.h"
#include "ui/widgets/open_dialog.h"

namespace tavel::cli {
namespace {

// A button of a hidden page cannot be clicked; its handler runs as the
// click would run it, with the button as the sender.
void Press(const std::function<void()>& handler) { ui::RunHandler(handler); }

// In the order of the clock options.
std::array<QLineEdit*, kClockOptions.size()> ClockEdits(const TForm1& form) {
  return {form.Lbl_PLLM, form.Lbl_PLLN,     form.Lbl_PLLP, form.Lbl_AHB_Psc,
          form.Lbl_HCLK, form.Lbl_APB1_Psc, form.Lbl_Smpl, form.Lbl_Full};
}

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// Every open goes through here, so that the report can name the device.
FormDriver::FormDriver() : form_(std::make_unique<TForm1>()) {
  form_->PortOpener = [this, open = form_->PortOpener](const std::string& name) {
    OpenResult result = open(name);
    devicePath_ = result.devicePath;
    return result;
  };
}
FormDriver::~FormDriver() = default;

void FormDriver::OnResponse(std::function<void(char code)> observer) {
  form_->ResponseSeen = std::move(observer);
}

void FormDriver::SetEchoMode(bool echo) {
  form_->ChckBxHrdCtrl->setChecked(!echo);
  Press([&] { form_->ChckBxHrdCtrlClick(form_->ChckBxHrdCtrl); });
}

void FormDriver::OpenPort(const PortTarget& port) {
  if (!port.devicePath.empty()) {
    const std::string path = QFileInfo(Q(port.devicePath)).absoluteFilePath().toStdString();
    form_->PortOpener = [path, open = form_->PortOpener](const std::string&) { return open(path); };
  }
  form_->lblPort->setText(QString::number(port.number.value_or(0)));
  Press([&] { form_->Open_portClick(form_->Open_port); });
}

// The port button may be disabled by an upload that did not end; its
// handler closes the port all the same.
void FormDriver::ClosePort() {
  if (form_->IsPortOpen()) Press([&] { form_->Open_portClick(form_->Open_port); });
}

bool FormDriver::PortOpen() const { return form_->IsPortOpen(); }
bool FormDriver::BootloaderMode() const { return form_->Timer3->Enabled(); }

void FormDriver::SendSettings(int interval, bool full, bool lowPower) {
  form_->Intrval_Lbl->setText(QString::number(interval));
  form_->ChkBx_Gerk->setChecked(full);
  form_->sLowPowChkBx->setChecked(lowPower);
  Press([&] { form_->ButChngPLLsetClick(form_->ButChngPLLset); });
}

void FormDriver::SendDeviceId(const std::string& id) {
  form_->Lbl_ID_dev->setText(Q(id));
  Press([&] { form_->ButCh_ID_devClick(form_->ButCh_ID_dev); });
}

void FormDriver::ReadClock(int sensor) {
  form_->CmbBx_Sel_sens->setCurrentIndex(sensor - 1);
  Press([&] { form_->ButChngFREQClick(form_->ButFill); });
}

void FormDriver::WriteClock(int sensor,
                            const std::array<std::optional<std::uint32_t>, kClockOptions.size()>& values) {
  form_->CmbBx_Sel_sens->setCurrentIndex(sensor - 1);
  const std::array<QLineEdit*, kClockOptions.size()> fields = ClockEdits(*form_);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    fields[i]->setText(values[i] ? QString::number(*values[i]) : QString());
  }
  Press([&] { form_->ButChngFREQClick(form_->ButChngFREQ); });
}

std::array<std::string, kClockOptions.size()> FormDriver::ClockFields() const {
  std::array<std::string, kClockOptions.size()> texts;
  const std::array<QLineEdit*, kClockOptions.size()> fields = ClockEdits(*form_);
  for (std::size_t i = 0; i < fields.size(); ++i) texts[i] = fields[i]->text().toStdString();
  return texts;
}

void FormDriver::SendParams(const std::array<std::int32_t, kParamCount>& values) {
  for (std::size_t i = 0; i < values.size(); ++i) form_->lblParam[i]->setText(QString::number(values[i]));
  Press([&] { form_->ButCHEXTPARAMClick(form_->ButCHEXTPARAM); });
}

void FormDriver::StartLinkTest() {
  Press([&] { form_->But_TestClick(form_->But_Test); });
}

// The file dialog is answered with the path, as the operator would choose it.
void FormDriver::ChooseImage(const std::string& path) {
  ui::SetOpenDialogResponder([path](const std::string&) { return std::optional<std::string>(path); });
  Press([&] { form_->Find_New_SWClick(form_->Find_New_SW); });
  ui::SetOpenDialogResponder(nullptr);
}

void FormDriver::StartUpload() {
  Press([&] { form_->ButChangeSWClick(form_->ButChangeSW); });
}

void FormDriver::ExitLoader() {
  Press([&] { form_->ButExitClick(form_->ButExit); });
}

ProgressReading FormDriver::Progress() const {
  return {!form_->ProgressBar1->isHidden(), form_->ProgressBar1->value(),
          form_->LabelPrgrsBar->text().toStdString()};
}

UploadCounts FormDriver::Counts() const {
  return {form_->BlockIndex, form_->BlockCount, static_cast<long>(form_->ImageSize)};
}

std::string FormDriver::ImageSha256() const {
  const QByteArray image(reinterpret_cast<const char*>(form_->ImageBuffer.data()),
                         static_cast<qsizetype>(form_->ImageSize));
  return QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex().toStdString();
}

int FormDriver::ErrorCount() const { return form_->ErrorCount; }

std::vector<std::string> FormDriver::LogLines() const { return ui::Lines(*form_->Memo1); }

// The window fills its list once it is first painted, which a window never
// shown is not: the search button fills it here.
std::vector<PortListEntry> FormDriver::SearchPorts() {
  Press([&] { form_->SpeedButton1Click(form_->SpeedButton1); });
  std::vector<PortListEntry> ports;
  for (int i = 0; i < form_->ListCOMPORTS->count() && i < form_->EnumSerial->PortCount; ++i) {
    ports.push_back({form_->EnumSerial->Ports[static_cast<std::size_t>(i)].PortNumber,
                     form_->ListCOMPORTS->itemText(i).toStdString()});
  }
  return ports;
}

}  // namespace tavel::cli
