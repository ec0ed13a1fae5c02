/*
 * Entry of the window tool. It refuses a command-line word and a session without a display, each
 * with its own exit code and before Qt starts. Otherwise it starts the trace, makes the one window
 * and runs the event loop. An exception from the window is shown through ShowException, and the
 * window is destroyed while the QApplication still exists. Every path past the two refusals
 * returns 0.
 */
#include <QApplication>
#include <QFont>
#include <cstdio>

#include "app/display.h"
#include "app/form1.h"
#include "cli/arguments.h"
#include "protocol/trace/line_trace.h"
#include "ui/widgets/conversion.h"
#include "ui/widgets/handler.h"

namespace {

constexpr int kCommandLineRefused = 2;
constexpr int kNoDisplay = 1;

// "MS Sans Serif" is what the form names; Linux has it under other names.
void Initialize() {
  QFont::insertSubstitutions("MS Sans Serif", {"Liberation Sans", "DejaVu Sans", "Sans Serif"});
  QFont font("MS Sans Serif");
  font.setPixelSize(11);
  QApplication::setFont(font);
  QApplication::setApplicationName("Tavel Tool");
}

}  // namespace

int main(int argc, char** argv) {
  // Only the first argument is checked.
  if (argc > 1 && tavel::cli::IsCommandLineWord(argv[1])) {
    std::fprintf(stderr, "tavel-tool is the window only; run the command line as: tavel-cli %s ...\n",
                 argv[1]);
    return kCommandLineRefused;
  }
  // This check comes before QApplication is made, because Qt aborts when its platform finds no
  // display.
  if (const std::string missing = tavel::MissingDisplay(); !missing.empty()) {
    std::fprintf(stderr, "tavel-tool: %s; the command line is tavel-cli\n", missing.c_str());
    return kNoDisplay;
  }
  tavel::StartToolTrace();
  try {
    QApplication application(argc, argv);
    try {
      Initialize();
      tavel::Form1 = std::make_unique<tavel::TForm1>();
      tavel::Form1->show();
      QApplication::exec();
    } catch (const tavel::ui::Exception& e) {
      tavel::ui::ShowException(e.Message());
    } catch (...) {
      tavel::ui::ShowException("");
    }
    // The window is released inside the application's scope, so it goes before the QApplication.
    tavel::Form1.reset();
  } catch (...) {
  }
  return 0;
}
