#include "cli/commands.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QString>
#include <csignal>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "cli/outcome.h"
#include "protocol/trace/line_trace.h"
#include "serial/device/port_names.h"

namespace tavel::cli {
namespace {

volatile std::sig_atomic_t interrupted = 0;
void Interrupt(int) { interrupted = 1; }

QString Q(const std::string& text) { return QString::fromStdString(text); }

std::string PortName(int port) { return "COM" + std::to_string(port); }

// A field the window filled from the sensor's answer, as a number.
QJsonValue FieldValue(const std::string& text) {
  bool ok = false;
  const qulonglong value = Q(text).toULongLong(&ok);
  return ok ? QJsonValue(static_cast<double>(value)) : QJsonValue(Q(text));
}

int SendAndWait(Session& session, const std::string& what, char answer, const std::function<void()>& press) {
  return session.Exchange(what + " sent, waiting for '" + std::string(1, answer) + "'", press,
                          [&session, answer] { return session.Seen(answer) > 0; });
}

int Clock(Session& session, const Invocation& invocation, PortReport& report) {
  FormDriver& form = session.Form();
  const int code = SendAndWait(session, invocation.readClock ? "clock read" : "clock settings", 'J', [&] {
    if (invocation.readClock) {
      form.ReadClock(invocation.sensor);
    } else {
      form.WriteClock(invocation.sensor, invocation.clockValues);
    }
  });
  if (code != kDone) return code;
  const auto fields = form.ClockFields();
  QJsonObject clock;
  std::ostringstream line;
  line << PortName(session.Port()) << ": clock of sensor " << invocation.sensor << ':';
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string name(kClockOptions[i]);
    clock.insert(Q(name), FieldValue(fields[i]));
    line << ' ' << name << '=' << fields[i];
  }
  report.figures.insert("sensor", invocation.sensor);
  report.figures.insert("clock", clock);
  report.lines.push_back(line.str());
  return kDone;
}

int LinkTest(Session& session, PortReport& report) {
  const int code = session.Exchange(
      "link test", [&] { session.Form().StartLinkTest(); },
      [&session] { return session.LinkTestErrors().has_value(); });
  if (session.LinkTestErrors()) {
    report.figures.insert("link_test_errors", *session.LinkTestErrors());
    report.lines.push_back(PortName(session.Port()) + ": link test " +
                           std::to_string(*session.LinkTestErrors()) + " errors");
  }
  return code;
}

int Upload(Session& session, PortReport& report) {
  FormDriver& form = session.Form();
  const double started = session.Seconds();
  const int code = session.Exchange(
      "link test", [&] { form.StartUpload(); }, [&session] { return session.Seen('Q') > 0; });
  const UploadCounts counts = form.Counts();
  const double seconds = session.Seconds() - started;
  report.figures.insert("blocks", counts.blockCount);
  report.figures.insert("bytes", static_cast<double>(counts.imageSize));
  report.figures.insert("blocks_sent", counts.blocksSent);
  if (session.LinkTestErrors()) report.figures.insert("link_test_errors", *session.LinkTestErrors());
  if (code != kDone) return code;
  report.figures.insert("upload_seconds", seconds);
  std::ostringstream line;
  line << std::fixed << std::setprecision(2) << PortName(session.Port()) << ": uploaded " << counts.imageSize
       << " bytes in " << counts.blockCount << " blocks, " << seconds << " s, link test "
       << session.LinkTestErrors().value_or(0) << " errors";
  report.lines.push_back(line.str());
  return kDone;
}

// Prints the sensor's texts and the loader's coming and going as they come.
int Monitor(Session& session, const Invocation& invocation) {
  interrupted = 0;
  std::signal(SIGINT, Interrupt);
  std::signal(SIGTERM, Interrupt);
  session.Status("monitoring, Ctrl+C ends");
  const std::string prefix = PortName(session.Port()) + ": ";
  std::size_t printed = 0;
  bool loader = false;
  std::optional<int> failure;
  while (!interrupted && !failure) {
    failure = session.Spin();
    if (invocation.json) continue;
    const std::vector<std::string> lines = session.Form().LogLines();
    for (; printed < lines.size(); ++printed) std::cout << prefix << lines[printed] << '\n';
    if (session.Form().BootloaderMode() != loader) {
      loader = !loader;
      std::cout << prefix << (loader ? "loader ready" : "loader left") << '\n';
    }
    std::cout << std::flush;
  }
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  // The sensor may end the session itself by asking the tool to close the port.
  if (failure == kLineLost && session.Seen('X') > 0) {
    std::cout << prefix << "port closed by the sensor" << std::endl;
    return kDone;
  }
  return failure.value_or(kDone);
}

int RunCommand(Session& session, const Invocation& invocation, PortReport& report) {
  FormDriver& form = session.Form();
  const std::string done =
      PortName(session.Port()) + ": " + std::string(CommandName(invocation.command)) + " done";
  int code = kDone;
  switch (invocation.command) {
    case Command::Upload: return Upload(session, report);
    case Command::LinkTest: return LinkTest(session, report);
    case Command::Clock: return Clock(session, invocation, report);
    case Command::Settings:
      code = SendAndWait(session, "settings", 'P', [&] {
        form.SendSettings(invocation.interval, invocation.full, invocation.lowPower);
      });
      break;
    case Command::Id:
      code = SendAndWait(session, "device ID", 'I', [&] { form.SendDeviceId(invocation.deviceId); });
      break;
    case Command::Params:
      code = SendAndWait(session, "parameters", 'Z', [&] { form.SendParams(invocation.params); });
      break;
    case Command::ExitLoader:
      code = SendAndWait(session, "normal operation", 'O', [&] { form.ExitLoader(); });
      break;
    default: break;
  }
  if (code == kDone) report.lines.push_back(done);
  return code;
}

int RunSession(Session& session, const Invocation& invocation, PortReport& report) {
  if (invocation.command == Command::Upload) {
    if (const int code = session.Press([&] { session.Form().ChooseImage(invocation.file); }); code != kDone) {
      return code;
    }
  }
  if (const int code = session.OpenPort(); code != kDone) return code;
  if (invocation.command == Command::Monitor) return Monitor(session, invocation);
  if (const int code = session.WaitForLoader(); code != kDone) return code;
  return RunCommand(session, invocation, report);
}

}  // namespace

PortReport RunOnPort(const Invocation& invocation, int port, const Feedback& feedback) {
  PortReport report;
  report.port = port;
  report.command = invocation.command;
  if (!invocation.traceFile.empty()) {
    qputenv("TAVEL_TRACE", QByteArray::fromStdString(invocation.traceFile));
    StartToolTrace();
  }
  Session session(invocation, port, feedback);
  report.code = RunSession(session, invocation, report);
  session.ClosePort();
  report.seconds = session.Seconds();
  QJsonArray log;
  for (const std::string& line : session.Form().LogLines()) log.append(Q(line));
  report.figures.insert("log", log);
  session.Status(report.code == kDone ? "done" : "failed: " + std::string(ResultWord(report.code)));
  return report;
}

int ListPorts(const Invocation& invocation, std::ostream& out) {
  FormDriver form;
  for (const PortListEntry& port : form.SearchPorts()) {
    const std::string device = DevicePathForPortName("\\\\.\\COM" + std::to_string(port.number));
    if (!invocation.json) {
      out << port.entry << "  ->  " << (device.empty() ? "(no device)" : device) << '\n';
      continue;
    }
    QJsonObject line{
        {"port", port.number}, {"command", "ports"}, {"entry", Q(port.entry)}, {"device", Q(device)}};
    out << QJsonDocument(line).toJson(QJsonDocument::Compact).toStdString() << '\n';
  }
  return kDone;
}

std::string JsonLine(const PortReport& report) {
  QJsonObject line{{"port", report.port},
                   {"command", Q(std::string(CommandName(report.command)))},
                   {"result", Q(std::string(ResultWord(report.code)))},
                   {"exit_code", report.code},
                   {"seconds", report.seconds}};
  for (auto it = report.figures.begin(); it != report.figures.end(); ++it) line.insert(it.key(), it.value());
  return QJsonDocument(line).toJson(QJsonDocument::Compact).toStdString();
}

}  // namespace tavel::cli
