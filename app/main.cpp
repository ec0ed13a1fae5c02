#include "app/form1.h"
#include "cli/command_line.h"
#include "protocol/trace/line_trace.h"
#include "ui/widgets/application.h"

int main(int argc, char** argv) {
  tavel::StartToolTrace();
  if (argc > 1) return tavel::cli::RunCommandLine(argc, argv);
  try {
    tavel::ui::TApplication application(argc, argv);
    try {
      application.Initialize();
      application.CreateForm(tavel::Form1);
      application.Run();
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
