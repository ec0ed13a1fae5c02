#include <QComboBox>

#include "app/form1.h"
#include "serial/device/enum_serial.h"

namespace tavel {
namespace {

// The line whose text the box shows; none while the text matches no line.
int ChosenLine(const QComboBox& box) {
  const int index = box.currentIndex();
  if (index < 0 || box.currentText() != box.itemText(index)) return -1;
  return index;
}

}  // namespace

void TForm1::FillPortList() {
  lblPort->setText("");
  ListCOMPORTS->clear();
  EnumSerial->Enumerate();
  EnumSerial->SortByPortNumber();
  for (int i = 0; i < EnumSerial->PortCount; ++i) {
    ListCOMPORTS->addItem(QString::fromStdString(ListEntry(EnumSerial->Ports[static_cast<std::size_t>(i)])));
    ListCOMPORTS->setCurrentIndex(0);
  }
}

// A typed text that matches no line chooses nothing and leaves the field alone.
void TForm1::ListCOMPORTSChange(TObject*) {
  const int index = ChosenLine(*ListCOMPORTS);
  if (index < 0 || index >= EnumSerial->PortCount) return;
  lblPort->setText(QString::number(EnumSerial->Ports[static_cast<std::size_t>(index)].PortNumber));
}

void TForm1::SpeedButton1Click(TObject*) { FillPortList(); }

}  // namespace tavel
