#include <QLineEdit>

#include "app/form1.h"
#include "ui/widgets/message_box.h"

namespace tavel {
namespace {

// Only the last character is tested; a refused text empties the whole field.
void FilterDigits(QLineEdit& field, const char* message) {
  const QString text = field.text();
  if (text.isEmpty()) return;
  const QChar last = text.back();
  if (last >= '0' && last <= '9') return;
  ui::SystemMessageBox(ui::BoxReason::NotDigits, message, "", ui::MB_TASKMODAL | ui::MB_ICONINFORMATION);
  field.setText("");
}

}  // namespace

void TForm1::ButClearClick(TObject*) { Memo1->clear(); }

void TForm1::Intrval_LblChange(TObject*) { FilterDigits(*Intrval_Lbl, "Введите действительные числа"); }

void TForm1::Lbl_ID_devChange(TObject* Sender) {
  auto* field = qobject_cast<QLineEdit*>(Sender);
  if (field != nullptr) FilterDigits(*field, "Должны быть цифры");
}

}  // namespace tavel
