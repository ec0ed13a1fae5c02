/*
 * Builds TForm's fixed-size top-level window and passes its caption, position and size calls on to
 * the QWidget. Position and outer size come from the frame geometry, while client size comes from
 * the widget itself. FirstPaintWatch is a child of the window and runs OnFirstShown once, through
 * RunHandler, after the first paint.
 */
#include "ui/widgets/form.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include "ui/widgets/application.h"

namespace tavel::ui {
namespace {

// Hands the window's first paint to a handler, posted so that it runs once
// the paint is done. A window paints only after the system has shown it, so
// the handler cannot hold up its appearance.
class FirstPaintWatch : public QObject {
 public:
  FirstPaintWatch(QWidget* window, const Handler& handler) : QObject(window), handler_(handler) {
    window->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      watched->removeEventFilter(this);
      // The filter is removed first so that later paints post nothing more. The zero-delay single
      // shot lets the paint finish before the handler runs.
      QTimer::singleShot(0, this, [this] { RunHandler(handler_); });
    }
    // Returning false lets the paint go on to the window.
    return false;
  }

 private:
  // This refers to the form's OnFirstShown member, so a handler assigned after construction is the
  // one that runs. The watch is deleted with the window, which the form owns.
  const Handler& handler_;
};

}  // namespace

TForm::TForm(int clientWidth, int clientHeight, const std::string& caption)
    : window_(std::make_unique<QWidget>(nullptr, Qt::Window | Qt::MSWindowsFixedSizeDialogHint |
                                                     Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                                     Qt::WindowCloseButtonHint)) {
  window_->setFixedSize(clientWidth, clientHeight);
  window_->setWindowTitle(QString::fromStdString(caption));
  // The window owns the watch as its QObject parent, so nothing deletes it here.
  new FirstPaintWatch(window_.get(), OnFirstShown);
}

TForm::~TForm() = default;

// After this window_ is empty, and every accessor below dereferences it, so none of them may be
// called afterwards.
void TForm::DestroyWindow() { window_.reset(); }

void TForm::SetCaption(const std::string& caption) {
  window_->setWindowTitle(QString::fromStdString(caption));
}
std::string TForm::Caption() const { return window_->windowTitle().toStdString(); }
int TForm::Top() const { return window_->frameGeometry().top(); }
int TForm::Left() const { return window_->frameGeometry().left(); }
void TForm::SetTop(int top) { window_->move(window_->frameGeometry().left(), top); }
void TForm::SetLeft(int left) { window_->move(left, window_->frameGeometry().top()); }
int TForm::Width() const { return window_->frameGeometry().width(); }
int TForm::Height() const { return window_->frameGeometry().height(); }
int TForm::ClientWidth() const { return window_->width(); }
int TForm::ClientHeight() const { return window_->height(); }

}  // namespace tavel::ui
