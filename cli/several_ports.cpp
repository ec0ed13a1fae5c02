#include "cli/several_ports.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <csignal>
#include <iostream>
#include <memory>

#include "cli/commands.h"
#include "cli/progress.h"
#include "cli/terminal.h"

namespace tavel::cli {
namespace {

constexpr int kChildFailed = 1;

// Ctrl+C reaches every process of the terminal: the ports stop on their own
// and this one stays to report them.
void KeepRunning(int) {}

struct PortProcess {
  int port = 0;
  std::unique_ptr<QProcess> process;
  QByteArray errorText;  // an unfinished line of its standard error
  QByteArray output;
  int code = -1;
};

void TakeStatusLines(PortProcess& child, StatusDisplay& display, bool all) {
  child.errorText += child.process->readAllStandardError();
  for (;;) {
    qsizetype end = child.errorText.indexOf('\n');
    if (end < 0 && (!all || child.errorText.isEmpty())) return;
    if (end < 0) end = child.errorText.size();
    const std::string line = child.errorText.left(end).toStdString();
    child.errorText.remove(0, end + 1);
    if (const std::optional<StatusSample> sample = DecodeStatus(line)) {
      display.Update(child.port, *sample);
    } else {
      display.Message("COM" + std::to_string(child.port) + ": " + line);
    }
  }
}

QStringList ToQt(const std::vector<std::string>& words) {
  QStringList list;
  for (const std::string& word : words) list << QString::fromStdString(word);
  return list;
}

}  // namespace

int RunOnSeveralPorts(const std::vector<std::string>& args, const Invocation& invocation) {
  StatusDisplay display(invocation.ports, PrepareTerminalOnStandardError(), std::cerr);
  std::vector<PortProcess> children(invocation.ports.size());
  QEventLoop loop;
  std::size_t running = children.size();
  const auto finished = [&](PortProcess& child, int code) {
    if (child.code >= 0) return;
    child.code = code;
    TakeStatusLines(child, display, true);
    child.output += child.process->readAllStandardOutput();
    if (--running == 0) loop.quit();
  };
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(kChildVariable, "1");
  for (std::size_t i = 0; i < children.size(); ++i) {
    PortProcess& child = children[i];
    child.port = invocation.ports[i];
    child.process = std::make_unique<QProcess>();
    QProcess* process = child.process.get();
    process->setProgram(QCoreApplication::applicationFilePath());
    process->setArguments(ToQt(ArgumentsForPort(args, child.port)));
    process->setProcessEnvironment(environment);
    QObject::connect(process, &QProcess::readyReadStandardError,
                     [&child, &display] { TakeStatusLines(child, display, false); });
    QObject::connect(process, &QProcess::readyReadStandardOutput,
                     [&child] { child.output += child.process->readAllStandardOutput(); });
    QObject::connect(process, &QProcess::finished,
                     [&child, &finished](int exitCode, QProcess::ExitStatus status) {
                       finished(child, status == QProcess::NormalExit ? exitCode : kChildFailed);
                     });
    QObject::connect(process, &QProcess::errorOccurred, [&child, &finished](QProcess::ProcessError error) {
      if (error == QProcess::FailedToStart) finished(child, kChildFailed);
    });
  }
  std::signal(SIGINT, KeepRunning);
  for (PortProcess& child : children) child.process->start();
  if (running > 0) loop.exec();
  std::signal(SIGINT, SIG_DFL);
  display.Finish();
  int worst = 0;
  for (const PortProcess& child : children) {
    std::cout << child.output.toStdString();
    // A port whose process ended without its report still gets one.
    if (invocation.json && child.output.isEmpty()) {
      std::cout << JsonLine({child.port, invocation.command, child.code, 0, {}, {}}) << '\n';
    }
    worst = std::max(worst, child.code);
  }
  std::cout << std::flush;
  return worst;
}

}  // namespace tavel::cli
