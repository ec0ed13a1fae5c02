#include "cli/command_line.h"

#include <QApplication>
#include <QCoreApplication>
#include <cstdlib>
#include <iostream>

#include "cli/commands.h"
#include "cli/help_texts.h"
#include "cli/outcome.h"
#include "cli/several_ports.h"
#include "cli/terminal.h"

namespace tavel::cli {
namespace {

int UsageError(const Parsed& parsed) {
  std::cerr << "tavel-tool: " << parsed.error << "\nTry 'tavel-tool ";
  if (parsed.command) std::cerr << CommandName(*parsed.command) << ' ';
  std::cerr << "--help'.\n";
  return kUsage;
}

// A process of a port list passes its status up as lines; a process on its
// own shows it.
bool IsPortOfAList() { return std::getenv(kChildVariable) != nullptr; }

Feedback MakeFeedback(int port, std::unique_ptr<StatusDisplay>& display) {
  if (IsPortOfAList()) {
    return {[](const StatusSample& sample) { std::cerr << EncodeStatus(sample) << std::endl; },
            [](const std::string& line) { std::cerr << line << std::endl; }};
  }
  display =
      std::make_unique<StatusDisplay>(std::vector<int>{port}, PrepareTerminalOnStandardError(), std::cerr);
  StatusDisplay* shown = display.get();
  return {[shown, port](const StatusSample& sample) { shown->Update(port, sample); },
          [shown](const std::string& line) { shown->Message(line); }};
}

// The headless platform's notices are no business of the command's reader.
void KeepSeriousMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg) std::cerr << message.toStdString() << std::endl;
}

int RunOnOnePort(const Invocation& invocation) {
  const int port = invocation.ports.front();
  std::unique_ptr<StatusDisplay> display;
  const PortReport report = RunOnPort(invocation, port, MakeFeedback(port, display));
  if (display) display->Finish();
  if (invocation.json) {
    std::cout << JsonLine(report) << '\n';
  } else {
    for (const std::string& line : report.lines) std::cout << line << '\n';
  }
  // A port of a list shows its failure in its status line.
  if (report.code != kDone && !IsPortOfAList()) {
    std::cerr << "COM" << port << ": " << CommandName(invocation.command)
              << " failed: " << ResultWord(report.code) << " (exit code " << report.code << ")\n";
  }
  std::cout << std::flush;
  return report.code;
}

}  // namespace

int RunCommandLine(int argc, char** argv) {
  UseCallersConsole();
  const std::vector<std::string> args(argv + 1, argv + argc);
  const Parsed parsed = ParseArguments(args);
  if (!parsed.invocation) return UsageError(parsed);
  const Invocation& invocation = *parsed.invocation;
  if (invocation.command == Command::Help) {
    std::cout << HelpText(invocation.helpFor);
    return kDone;
  }
  // Headless everywhere: the window is worked, never shown.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(KeepSeriousMessages);
  int qtArgc = 1;
  if (invocation.ports.size() > 1) {
    QCoreApplication application(qtArgc, argv);
    return RunOnSeveralPorts(args, invocation);
  }
  QApplication application(qtArgc, argv);
  if (invocation.command == Command::Ports) return ListPorts(invocation, std::cout);
  return RunOnOnePort(invocation);
}

}  // namespace tavel::cli
