#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>

#include "app/form1.h"
#include "ui/widgets/handler.h"

// The form's picture resources live in this static library; this pulls them in.
static void InitFormResources() { Q_INIT_RESOURCE(form1); }

namespace tavel {
namespace {

// The form gives fonts in points at 96 dots per inch, as the design does;
// in pixels the fixed layout keeps its look on screens of other densities.
void PinFontToPixels(QWidget& widget) {
  QFont font = widget.font();
  if (font.pointSizeF() <= 0) return;
  font.setPixelSize(qRound(font.pointSizeF() * 96.0 / 72.0));
  widget.setFont(font);
}

void PinFontsToPixels(QWidget& window) {
  PinFontToPixels(window);
  for (QWidget* child : window.findChildren<QWidget*>()) {
    if (child->testAttribute(Qt::WA_SetFont)) PinFontToPixels(*child);
  }
}

// QTabWidget's Ctrl+Tab and Ctrl+PageDown step over disabled tabs only, so a
// hidden page's tab is disabled as well as hidden.
void HidePage(QTabWidget& pages, QWidget& page) {
  const int index = pages.indexOf(&page);
  pages.setTabEnabled(index, false);
  pages.setTabVisible(index, false);
}

}  // namespace

void TForm1::SetUpControls() {
  InitFormResources();
  setupUi(this);
  PinFontsToPixels(*this);
  lblParam = {lblParam1, lblParam2, lblParam3, lblParam4, lblParam5, lblParam6};
  HidePage(*PageControl1, *Ch_ID_Dev_Sheet);
  HidePage(*PageControl1, *ChSWSheet);
  HidePage(*PageControl1, *TabChPLL_SET);
  Timer1 = std::make_unique<ui::TTimer>(2);
  Timer2 = std::make_unique<ui::TTimer>(360);
  Timer3 = std::make_unique<ui::TTimer>(500);
  OpenDialog1 = std::make_unique<ui::OpenFileDialog>("SoftWare Tavel, *.bin|*.bin|All|*.*");
}

// "Change" handlers run for the operator's edits only where Qt's signal says
// so (activated, textEdited); the digit filters run on every change.
void TForm1::WireHandlers() {
  Timer1->OnTimer = [this] { Timer1Timer(Timer1.get()); };
  Timer2->OnTimer = [this] { Timer2Timer(Timer2.get()); };
  Timer3->OnTimer = [this] { Timer3Timer(Timer3.get()); };
  const auto click = [this](QAbstractButton* button, void (TForm1::*handler)(TObject*)) {
    ui::OnSignal(button, &QAbstractButton::clicked, this,
                 [this, button, handler] { (this->*handler)(button); });
  };
  click(Open_port, &TForm1::Open_portClick);
  click(SpeedButton1, &TForm1::SpeedButton1Click);
  click(ButChngPLLset, &TForm1::ButChngPLLsetClick);
  click(ButCh_ID_dev, &TForm1::ButCh_ID_devClick);
  click(ButChngFREQ, &TForm1::ButChngFREQClick);
  click(ButFill, &TForm1::ButChngFREQClick);
  click(ButCHEXTPARAM, &TForm1::ButCHEXTPARAMClick);
  click(But_Test, &TForm1::But_TestClick);
  click(Find_New_SW, &TForm1::Find_New_SWClick);
  click(ButChangeSW, &TForm1::ButChangeSWClick);
  click(ButExit, &TForm1::ButExitClick);
  click(ButClear, &TForm1::ButClearClick);
  ui::OnSignal(ChckBxHrdCtrl, &QCheckBox::toggled, this, [this] { ChckBxHrdCtrlClick(ChckBxHrdCtrl); });
  ui::OnSignal(ListCOMPORTS, &QComboBox::activated, this, [this] { ListCOMPORTSChange(ListCOMPORTS); });
  ui::OnSignal(ListCOMPORTS->lineEdit(), &QLineEdit::textEdited, this,
               [this] { ListCOMPORTSChange(ListCOMPORTS); });
  ui::OnSignal(Intrval_Lbl, &QLineEdit::textChanged, this, [this] { Intrval_LblChange(Intrval_Lbl); });
  for (QLineEdit* field :
       {Lbl_ID_dev, Lbl_PLLM, Lbl_PLLN, Lbl_PLLP, Lbl_AHB_Psc, Lbl_HCLK, Lbl_APB1_Psc, Lbl_Smpl, Lbl_Full,
        lblParam1, lblParam2, lblParam3, lblParam4, lblParam5, lblParam6}) {
    ui::OnSignal(field, &QLineEdit::textChanged, this, [this, field] { Lbl_ID_devChange(field); });
  }
}

}  // namespace tavel
