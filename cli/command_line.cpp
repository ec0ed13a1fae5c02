#include "cli/command_line.h"

#include <QApplication>
#include <QCoreApplication>
#include <iostream>

#include "cli/commands.h"
#include "cli/help_texts.h"
#include "cli/interrupt.h"
#include "cli/outcome.h"
#include "cli/several_ports.h"
#include "cli/terminal.h"
#include "tavel_version.h"

namespace tavel::cli {
namespace {

int UsageError(const Parsed& parsed) {
  std::cerr << "tavel-cli: " << parsed.error << "\nTry 'tavel-cli ";
  if (parsed.command) std::cerr << CommandName(*parsed.command) << ' ';
  std::cerr << "--help'.\n";
  return kUsage;
}

// Every trace file a run will write, checked before any port is opened.
int CheckTraceFiles(const Invocation& invocation) {
  if (invocation.traceFile.empty()) return kDone;
  const bool ofList = invocation.portOfList || invocation.ports.size() > 1;
  for (const PortTarget& port : invocation.ports) {
    const std::string path = TraceFileForPort(invocation.traceFile, port, ofList);
    if (const std::string problem = TraceFileProblem(path); !problem.empty()) {
      std::cerr << "tavel-cli: --trace: cannot write '" << path << "': " << problem << '\n';
      return kUsage;
    }
  }
  return kDone;
}

// A process of a port list passes its status up as lines; a process on its
// own shows it, unless asked to be quiet.
Feedback MakeFeedback(const Invocation& invocation, std::unique_ptr<StatusDisplay>& display) {
  const auto toStdout = [](const std::string& line) { std::cout << line << std::endl; };
  if (invocation.portOfList) {
    return {[](const StatusSample& sample) { std::cerr << EncodeStatus(sample) << std::endl; },
            [](const std::string& line) { std::cerr << line << std::endl; }, toStdout};
  }
  if (invocation.quiet) {
    return {[](const StatusSample&) {}, [](const std::string& line) { std::cerr << line << std::endl; },
            toStdout};
  }
  const bool terminal = PrepareTerminalOnStandardError();
  display = std::make_unique<StatusDisplay>(std::vector<std::string>{invocation.ports.front().label},
                                            terminal ? TerminalColumns : std::function<int()>(), std::cerr);
  StatusDisplay* shown = display.get();
  const std::string label = invocation.ports.front().label;
  return {[shown, label](const StatusSample& sample) { shown->Update(label, sample); },
          [shown](const std::string& line) { shown->Message(line); },
          [shown](const std::string& line) { shown->Above([&line] { std::cout << line << std::endl; }); }};
}

// The headless platform's notices are no business of the command's reader.
void KeepSeriousMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg) std::cerr << message.toStdString() << std::endl;
}

int RunOnOnePort(const Invocation& invocation) {
  const PortTarget& port = invocation.ports.front();
  std::unique_ptr<StatusDisplay> display;
  const PortReport report = RunOnPort(invocation, port, MakeFeedback(invocation, display));
  if (display) display->Finish();
  if (invocation.json) {
    std::cout << JsonLine(report) << '\n';
  } else {
    for (const std::string& line : report.lines) std::cout << line << '\n';
  }
  // A port of a list shows its failure in its status line.
  if (report.code != kDone && !invocation.portOfList) {
    std::cerr << port.label << ": " << CommandName(invocation.command)
              << " failed: " << ResultWord(report.code) << " (exit code " << report.code << ")";
    if (!report.errorText.empty()) std::cerr << ": " << report.errorText;
    std::cerr << '\n';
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
  if (invocation.command == Command::Version) {
    std::cout << "tavel-cli " << kToolVersion << '\n';
    return kDone;
  }
  if (const int code = CheckTraceFiles(invocation); code != kDone) return code;
  // From here on an interruption is reported, not fatal: a port that opens
  // later is closed again and its report says so.
  if (invocation.command != Command::Ports) CatchInterrupts();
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
