/*
 * Starts Qt on the offscreen platform and routes every message box to a test's responder while the
 * responder object lives.
 */
#include "tests/support/offscreen_window.h"

#include "tests/support/scoped_env.h"

namespace tavel::testing {

namespace {

// The variable is set inside the argument list, so it is in place before QApplication's
// constructor reads it.
int& OnOffscreenPlatform(int& argc) {
  PutEnv("QT_QPA_PLATFORM", "offscreen");
  return argc;
}

}  // namespace

OffscreenApp::OffscreenApp(int& argc, char** argv) : app_(OnOffscreenPlatform(argc), argv) {}

void StartLastingOffscreenApp() {
  static int argc = 1;
  static char name[] = "tavel-offscreen";
  static char* argv[] = {name, nullptr};
  static OffscreenApp* app = new OffscreenApp(argc, argv);
  (void)app;
}

ScopedBoxResponder::ScopedBoxResponder(Answer answer) { ui::SetBoxResponder(std::move(answer)); }

ScopedBoxResponder::~ScopedBoxResponder() { ui::SetBoxResponder(nullptr); }

OffscreenWindow::OffscreenWindow(int answer)
    : answer(answer), responder_([this](const ui::BoxRequest& request) {
        boxes.push_back(request);
        // The low four bits of the flags hold the button set; only Yes/No boxes get the chosen
        // answer, and all the others get OK.
        return (request.flags & 0x0F) == ui::MB_YESNO ? this->answer : ui::IDOK;
      }) {}

OffscreenWindow::OffscreenWindow(ScopedBoxResponder::Answer answer) : responder_(std::move(answer)) {}

TForm1& OffscreenWindow::CreateForm() {
  form = std::make_unique<TForm1>();
  return *form;
}

}  // namespace tavel::testing
