#pragma once

#include <QString>
#include <QWidget>

namespace tavel::ui {

// The rectangular loader indicator with its centre text; Qt has no LED. The
// form promotes a plain widget to it.
class LedIndicator : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString centreText READ CentreText WRITE SetCentreText)

 public:
  explicit LedIndicator(QWidget* parent = nullptr);
  void SetActive(bool lit);
  bool Active() const { return lit_; }
  void SetCentreText(const QString& text);
  QString CentreText() const { return text_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool lit_ = false;
  QString text_;
};

}  // namespace tavel::ui
