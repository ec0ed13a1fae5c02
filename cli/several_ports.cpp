/*
 * Runs the one-port command once per port as child processes of this same program, all at the same
 * time, under one Qt event loop. Each child's standard error is split into lines: those that
 * decode as status samples update the shared StatusDisplay, and the rest print above it, prefixed
 * with the port's label. Standard output is kept and printed per port, in list order, once all
 * have ended. A timer passes interruptions on to the children still running, and the result is the
 * highest exit code among them.
 */
#include "cli/several_ports.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <iostream>
#include <memory>

#include "cli/commands.h"
#include "cli/interrupt.h"
#include "cli/outcome.h"
#include "cli/progress.h"
#include "cli/terminal.h"

namespace tavel::cli {
namespace {

// How often, in milliseconds, the loop looks for an interruption to pass on.
constexpr int kInterruptCheckMs = 50;

struct PortProcess {
  PortTarget port;
  std::unique_ptr<QProcess> process;
  QByteArray errorText;  // an unfinished line of its standard error
  QByteArray output;
  // -1 while the process runs; finished sets it once, to the exit code or kFailed.
  int code = -1;
};

// With --quiet only the ports' messages are shown, not their status.
void TakeStatusLines(PortProcess& child, StatusDisplay& display, bool quiet, bool all) {
  // The text after the last line break stays in errorText until the rest arrives; with all set,
  // once the process has ended, that tail is taken as a last line too.
  child.errorText += child.process->readAllStandardError();
  for (;;) {
    qsizetype end = child.errorText.indexOf('\n');
    if (end < 0 && (!all || child.errorText.isEmpty())) return;
    if (end < 0) end = child.errorText.size();
    const std::string line = child.errorText.left(end).toStdString();
    child.errorText.remove(0, end + 1);
    if (const std::optional<StatusSample> sample = DecodeStatus(line)) {
      if (!quiet) display.Update(child.port.label, *sample);
    } else {
      display.Message(child.port.label + ": " + line);
    }
  }
}

QStringList ToQt(const std::vector<std::string>& words) {
  QStringList list;
  for (const std::string& word : words) list << QString::fromStdString(word);
  return list;
}

std::vector<std::string> Labels(const std::vector<PortTarget>& ports) {
  std::vector<std::string> labels;
  for (const PortTarget& port : ports) labels.push_back(port.label);
  return labels;
}

std::unique_ptr<StatusDisplay> MakeDisplay(const Invocation& invocation) {
  // With --quiet no width function is given, so the display prints plain lines instead of
  // redrawing in place.
  const bool terminal = !invocation.quiet && PrepareTerminalOnStandardError();
  return std::make_unique<StatusDisplay>(Labels(invocation.ports),
                                         terminal ? TerminalColumns : std::function<int()>(), std::cerr);
}

// A port whose process ended without its report still gets one.
std::string MissingReport(const PortProcess& child, Command command) {
  PortReport report;
  report.port = child.port;
  report.command = command;
  report.code = child.code;
  report.errorKey = "no-report";
  report.errorText = "the port's process ended without a report";
  return JsonLine(report);
}

}  // namespace

int RunOnSeveralPorts(const std::vector<std::string>& args, const Invocation& invocation) {
  const std::unique_ptr<StatusDisplay> display = MakeDisplay(invocation);
  // Sized once and never resized, since the lambdas below hold references to its elements.
  std::vector<PortProcess> children(invocation.ports.size());
  QEventLoop loop;
  std::size_t running = children.size();
  const auto finished = [&](PortProcess& child, int code) {
    // Both finished and errorOccurred can lead here; the code already set makes a second call do
    // nothing, so running drops once per child.
    if (child.code >= 0) return;
    child.code = code;
    // What is left on both streams is read before the child is counted out, so nothing written
    // just before it ended is lost once the loop stops.
    TakeStatusLines(child, *display, invocation.quiet, true);
    child.output += child.process->readAllStandardOutput();
    if (--running == 0) loop.quit();
  };
  for (std::size_t i = 0; i < children.size(); ++i) {
    PortProcess& child = children[i];
    child.port = invocation.ports[i];
    child.process = std::make_unique<QProcess>();
    QProcess* process = child.process.get();
    process->setProgram(QCoreApplication::applicationFilePath());
    process->setArguments(ToQt(ArgumentsForPort(args, child.port)));
    QObject::connect(
        process, &QProcess::readyReadStandardError,
        [&child, &display, quiet = invocation.quiet] { TakeStatusLines(child, *display, quiet, false); });
    QObject::connect(process, &QProcess::readyReadStandardOutput,
                     [&child] { child.output += child.process->readAllStandardOutput(); });
    QObject::connect(process, &QProcess::finished,
                     [&child, &finished](int exitCode, QProcess::ExitStatus status) {
                       // A crash has no usable exit code, so it counts as kFailed.
                       finished(child, status == QProcess::NormalExit ? exitCode : kFailed);
                     });
    QObject::connect(process, &QProcess::errorOccurred, [&child, &finished](QProcess::ProcessError error) {
      // A failed start is counted here, since that process sends no finished signal.
      if (error == QProcess::FailedToStart) finished(child, kFailed);
    });
  }
  // This process stays to report: an interruption is passed on once, and
  // each port stops and reports on its own.
  int passedOn = 0;
  QTimer interruptCheck;
  QObject::connect(&interruptCheck, &QTimer::timeout, [&] {
    const int code = InterruptCode();
    // Each new code is passed on once: a repeated SIGINT is not sent again, but a SIGTERM after it
    // is.
    if (code == 0 || code == passedOn) return;
    passedOn = code;
    for (const PortProcess& child : children) {
      if (child.code < 0) PassInterruptOn(child.process->processId(), code);
    }
  });
  interruptCheck.start(kInterruptCheckMs);
  for (PortProcess& child : children) child.process->start();
  // With no ports, or every child already ended during start, quit would have come before exec and
  // the loop would never return.
  if (running > 0) loop.exec();
  interruptCheck.stop();
  display->Finish();
  int worst = 0;
  for (const PortProcess& child : children) {
    std::cout << child.output.toStdString();
    // With --json every port gets a line: a child that wrote nothing to standard output gets a
    // no-report line with its exit code.
    if (invocation.json && child.output.isEmpty())
      std::cout << MissingReport(child, invocation.command) << '\n';
    // The highest code wins: ports ending with 0, 5 and 130 give 130.
    worst = std::max(worst, child.code);
  }
  std::cout << std::flush;
  return worst;
}

}  // namespace tavel::cli
