/*
 * Paints the indicator as a filled rectangle whose shade shows lit_, with a one-pixel lowered
 * bevel and centred text. Each setter calls update() to repaint, and SetActive skips this when the
 * state does not change.
 */
#include "ui/widgets/led_indicator.h"

#include <QPainter>

namespace tavel::ui {

LedIndicator::LedIndicator(QWidget* parent) : QWidget(parent) {}

void LedIndicator::SetActive(bool lit) {
  if (lit_ == lit) return;
  lit_ = lit;
  update();
}

void LedIndicator::SetCentreText(const QString& text) {
  text_ = text;
  update();
}

void LedIndicator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QColor litFill(0x00, 0x51, 0x53);
  // The dark fill is the lit fill with each channel divided by three, so 0x51 becomes 0x1B.
  const QColor darkFill(0x00, 0x51 / 3, 0x53 / 3);
  const QRect area = rect();
  painter.fillRect(area, lit_ ? litFill : darkFill);
  painter.setPen(QColor(0x80, 0x80, 0x80));  // lowered bevel: shadow top-left
  painter.drawLine(area.topLeft(), area.topRight());
  painter.drawLine(area.topLeft(), area.bottomLeft());
  painter.setPen(Qt::white);
  // White along the bottom and right edges completes the lowered bevel.
  painter.drawLine(area.bottomLeft(), area.bottomRight());
  painter.drawLine(area.topRight(), area.bottomRight());
  // The text colour also follows the lit state.
  painter.setPen(lit_ ? QColor(0x00, 0xFF, 0xFF) : QColor(0x00, 0x48, 0x48));
  painter.drawText(area, Qt::AlignCenter, text_);
}

}  // namespace tavel::ui
