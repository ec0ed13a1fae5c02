#pragma once

#include <QApplication>

#include <functional>
#include <memory>
#include <vector>

#include "app/form1.h"
#include "ui/widgets/message_box.h"

namespace tavel::testing {

// Qt's application on the offscreen platform, for a process that hosts the
// window without a screen.
class OffscreenApp {
 public:
  OffscreenApp(int& argc, char** argv);

 private:
  QApplication app_;
};

// The same for a process that never tears Qt down (a fuzz target): the
// application is made once and never destroyed, so no teardown order with
// Qt's globals matters.
void StartLastingOffscreenApp();

// Every message box goes to `answer` while this lives, then to real boxes.
class ScopedBoxResponder {
 public:
  using Answer = std::function<int(const ui::BoxRequest&)>;
  explicit ScopedBoxResponder(Answer answer);
  ~ScopedBoxResponder();
  ScopedBoxResponder(const ScopedBoxResponder&) = delete;
  ScopedBoxResponder& operator=(const ScopedBoxResponder&) = delete;
};

// The real window with the operator's part played: each message box is kept
// in `boxes` and answered, a Yes/No box with `answer`, any other with OK.
class OffscreenWindow {
 public:
  explicit OffscreenWindow(int answer = ui::IDYES);
  // Every box goes to `answer` instead, and none is kept.
  explicit OffscreenWindow(ScopedBoxResponder::Answer answer);

  // Builds the window, once what it reads at start (TAVEL_PORTS_DIR) is set.
  TForm1& CreateForm();

  int answer = ui::IDYES;
  std::vector<ui::BoxRequest> boxes;

 private:
  ScopedBoxResponder responder_;  // outlives the window

 public:
  std::unique_ptr<TForm1> form;
};

}  // namespace tavel::testing
