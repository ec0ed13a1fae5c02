#include <QApplication>
#include <QFont>

#include "app/form1.h"
#include "cli/command_line.h"
#include "protocol/trace/line_trace.h"
#include "ui/widgets/conversion.h"
#include "ui/widgets/handler.h"

namespace {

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
  tavel::StartToolTrace();
  if (argc > 1) return tavel::cli::RunCommandLine(argc, argv);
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
    tavel::Form1.reset();
  } catch (...) {
  }
  return 0;
}
