#include "cli/form_driver.h"

#include <optional>

#include "app/form1.h"
#include "serial/device/enum_serial.h"
#include "ui/widgets/application.h"
#include "ui/widgets/controls.h"

namespace tavel::cli {
namespace {

// A button of a hidden page cannot be clicked; its handler runs as the
// click would run it, with the button as the sender.
void Press(const std::function<void()>& handler) { ui::RunHandler(handler); }

// In the order of the clock options.
std::array<ui::TLabeledEdit*, kClockOptions.size()> ClockEdits(const TForm1& form) {
  return {form.Lbl_PLLM.get(), form.Lbl_PLLN.get(),     form.Lbl_PLLP.get(), form.Lbl_AHB_Psc.get(),
          form.Lbl_HCLK.get(), form.Lbl_APB1_Psc.get(), form.Lbl_Smpl.get(), form.Lbl_Full.get()};
}

}  // namespace

FormDriver::FormDriver() : form_(std::make_unique<TForm1>()) {}
FormDriver::~FormDriver() = default;

void FormDriver::OnResponse(std::function<void(char code)> observer) {
  form_->ResponseSeen = std::move(observer);
}

void FormDriver::SetEchoMode(bool echo) {
  form_->ChckBxHrdCtrl->SetChecked(!echo);
  Press([&] { form_->ChckBxHrdCtrlClick(form_->ChckBxHrdCtrl.get()); });
}

void FormDriver::OpenPort(int number) {
  form_->lblPort->SetText(std::to_string(number));
  Press([&] { form_->Open_portClick(form_->Open_port.get()); });
}

// The port button may be disabled by an upload that did not end; its
// handler closes the port all the same.
void FormDriver::ClosePort() {
  if (form_->IsPortOpen()) Press([&] { form_->Open_portClick(form_->Open_port.get()); });
}

bool FormDriver::PortOpen() const { return form_->IsPortOpen(); }
bool FormDriver::BootloaderMode() const { return form_->Timer3->Enabled(); }

void FormDriver::SendSettings(const std::string& interval, bool full, bool lowPower) {
  form_->Intrval_Lbl->SetText(interval);
  form_->ChkBx_Gerk->SetChecked(full);
  form_->sLowPowChkBx->SetChecked(lowPower);
  Press([&] { form_->ButChngPLLsetClick(form_->ButChngPLLset.get()); });
}

void FormDriver::SendDeviceId(const std::string& id) {
  form_->Lbl_ID_dev->SetText(id);
  Press([&] { form_->ButCh_ID_devClick(form_->ButCh_ID_dev.get()); });
}

void FormDriver::ReadClock(int sensor) {
  form_->CmbBx_Sel_sens->SetItemIndex(sensor - 1);
  Press([&] { form_->ButChngFREQClick(form_->ButFill.get()); });
}

void FormDriver::WriteClock(int sensor,
                            const std::array<std::optional<std::string>, kClockOptions.size()>& values) {
  form_->CmbBx_Sel_sens->SetItemIndex(sensor - 1);
  const std::array<ui::TLabeledEdit*, kClockOptions.size()> fields = ClockEdits(*form_);
  for (std::size_t i = 0; i < fields.size(); ++i) fields[i]->SetText(values[i].value_or(""));
  Press([&] { form_->ButChngFREQClick(form_->ButChngFREQ.get()); });
}

std::array<std::string, kClockOptions.size()> FormDriver::ClockFields() const {
  std::array<std::string, kClockOptions.size()> texts;
  const std::array<ui::TLabeledEdit*, kClockOptions.size()> fields = ClockEdits(*form_);
  for (std::size_t i = 0; i < fields.size(); ++i) texts[i] = fields[i]->Text();
  return texts;
}

void FormDriver::SendParams(const std::array<std::string, kParamCount>& values) {
  for (std::size_t i = 0; i < values.size(); ++i) form_->lblParam[i]->SetText(values[i]);
  Press([&] { form_->ButCHEXTPARAMClick(form_->ButCHEXTPARAM.get()); });
}

void FormDriver::StartLinkTest() {
  Press([&] { form_->But_TestClick(form_->But_Test.get()); });
}

// The file dialog is answered with the path, as the operator would choose it.
void FormDriver::ChooseImage(const std::string& path) {
  ui::SetOpenDialogResponder([path](const std::string&) { return std::optional<std::string>(path); });
  Press([&] { form_->Find_New_SWClick(form_->Find_New_SW.get()); });
  ui::SetOpenDialogResponder(nullptr);
}

void FormDriver::StartUpload() {
  Press([&] { form_->ButChangeSWClick(form_->ButChangeSW.get()); });
}

void FormDriver::ExitLoader() {
  Press([&] { form_->ButExitClick(form_->ButExit.get()); });
}

ProgressReading FormDriver::Progress() const {
  return {form_->ProgressBar1->Visible(), form_->ProgressBar1->Position(), form_->LabelPrgrsBar->Caption()};
}

UploadCounts FormDriver::Counts() const {
  return {form_->BlockIndex, form_->BlockCount, static_cast<long>(form_->ImageSize), form_->TestIndex};
}

int FormDriver::ErrorCount() const { return form_->ErrorCount; }

std::vector<std::string> FormDriver::LogLines() const { return form_->Memo1->Lines(); }

// The window fills its list once it is first painted, which a window never
// shown is not: the search button fills it here.
std::vector<PortListEntry> FormDriver::SearchPorts() {
  Press([&] { form_->SpeedButton1Click(form_->SpeedButton1.get()); });
  std::vector<PortListEntry> ports;
  for (int i = 0; i < form_->ListCOMPORTS->ItemCount() && i < form_->EnumSerial->PortCount; ++i) {
    ports.push_back(
        {form_->EnumSerial->Ports[static_cast<std::size_t>(i)].PortNumber, form_->ListCOMPORTS->Item(i)});
  }
  return ports;
}

}  // namespace tavel::cli
