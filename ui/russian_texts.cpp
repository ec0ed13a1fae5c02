/*
 * Replaces the form's English captions and hints with Russian ones once the controls exist. Check
 * boxes and edit labels are widened to a longer new caption but never narrowed, and tab texts are
 * set through the page control by the sheet's index.
 */
#include <QCheckBox>
#include <algorithm>

#include "app/form1.h"

namespace tavel {
namespace {

// The skinned boxes size themselves to their caption; the form's width is the least.
void SetFittedCaption(QCheckBox& box, const char* caption) {
  box.setText(caption);
  // The width never shrinks: a 257-pixel box whose caption needs 400 grows to 400, and one needing
  // 200 stays at 257; the height is kept.
  box.resize(std::max(box.width(), box.sizeHint().width()), box.height());
}

// A labelled edit's label sizes itself to its caption, keeping its place.
void SetLabelCaption(QLabel& label, const char* caption) {
  label.setText(caption);
  // Only the width changes. The label keeps its left, top and height, so a longer caption grows to
  // the right.
  label.resize(std::max(label.width(), label.sizeHint().width()), label.height());
}

}  // namespace

void TForm1::SetRussianTexts() {
  ButExit->setText("Штатная работа");
  ButExit->setToolTip("Выход датчика из режима программирования и работа основной программы");
  ButClear->setText("Очистить");
  ButClear->setToolTip("Очистить экран сообщений");
  iLedReady->SetCentreText("ЗАГР ГОТОВ");
  iLedReady->setToolTip("Индикатор готовности загрузчика");
  // The tab is found by the sheet's index, which follows the order the sheets were built in.
  PageControl1->setTabText(PageControl1->indexOf(ChNumSen_Sheet), "Изменение текущих настроек");
  ButChngPLLset->setText("Выполнть");
  ButChngPLLset->setToolTip("Команда начала программирования");
  Intrval_Lbl->setToolTip("Время между посылкаи (1-10 мин)");
  SetLabelCaption(*Intrval_LblLabel, "Интервал посылок, мин");
  SetFittedCaption(*ChkBx_Gerk, "Активация сигнала \"НАПОЛНЕНИЕ\" по срабатыванию вытяжного механизма");
  ListCOMPORTS->setToolTip("Выбор из существующих COM портов");
  SpeedButton1->setToolTip("Поиск существующих COM портов");
  But_Test->setText("Тест связи");
  But_Test->setToolTip("Тестирование связи с датчиком");
  Open_port->setText("Открыть порт");
  Open_port->setToolTip("Открыть выбранный COM порт");
  SetLabelCaption(*lblPortLabel, "Порт №");
  lblPort->setToolTip("Номер выбранного COM порта");
  ComboBoxNoSens->setToolTip("Выбор номера кода датчика");
  Label1->setText("Загружаемый файл, *.bin");
  EditPathBin->setToolTip("Путь к загружаемому файлу");
  PageControl1->setTabText(PageControl1->indexOf(ChSWSheet), "Обновление ПО");
  ChSWSheet->setToolTip("Обновление програмного обеспечения Tavel");
  Find_New_SW->setToolTip("Поиск загружаемого файла *.bin");
  ButChangeSW->setToolTip("Загрузка нового ПО в Tavel");
  ButChangeSW->setText("Обновить");
  SetFittedCaption(*sLowPowChkBx, "Пониженная мощность сигнала");
  // This caption goes in unfitted, so the box keeps its laid-out width.
  ChckBxHrdCtrl->setText("Аппаратный контроль двунаправленной шины");
}

}  // namespace tavel
