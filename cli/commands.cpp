/*
 * Carries out one command of the command line on one port by driving the hidden window through a
 * Session, and gathers what happened into a PortReport. RunOnPort sets up the port's trace and
 * builds the Session. RunSession chooses the image for an upload, opens the port, and then either
 * monitors or waits for the loader before RunCommand presses the button the command names. Most
 * commands go through SendAndWait, which presses a button and ends once the sensor's answer code
 * has been seen. Afterwards the port is closed and the report takes the time, device, failure and
 * log, which JsonLine writes as one compact JSON object.
 */
#include "cli/commands.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QString>
#include <cmath>
#include <iomanip>
#include <sstream>

#include "cli/outcome.h"
#include "protocol/trace/line_trace.h"
#include "serial/device/adapter_info.h"
#include "serial/device/port_names.h"
#include "tavel_version.h"

namespace tavel::cli {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Rounds to three decimals so that JSON times carry whole milliseconds: 1.23456 s gives
// round(1234.56) = 1235, and 1235 / 1000 = 1.235.
double Milliseconds(double seconds) { return std::round(seconds * 1000) / 1000; }

// The compact form holds no line breaks, so each report or monitor event fills exactly one output
// line.
std::string Compact(const QJsonObject& object) {
  return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// The port as the JSON names it: its COM number where it has one, and always its name.
void InsertPort(QJsonObject& object, const PortTarget& port) {
  if (port.number) object.insert("port", *port.number);
  object.insert("port_name", Q(port.label));
}

// A field the window filled from the sensor's answer, as a number.
QJsonValue FieldValue(const std::string& text) {
  // Text that parses as an unsigned decimal becomes a JSON number, held as a double; anything that
  // does not parse, such as an empty field, stays text.
  bool ok = false;
  const qulonglong value = Q(text).toULongLong(&ok);
  return ok ? QJsonValue(static_cast<double>(value)) : QJsonValue(Q(text));
}

// The command counts as done once the session has seen the answer code at least once; the status
// reads, for example, "settings sent, waiting for 'P'".
int SendAndWait(Session& session, const std::string& what, char answer, const std::function<void()>& press) {
  return session.Exchange(what + " sent, waiting for '" + std::string(1, answer) + "'", press,
                          [&session, answer] { return session.Seen(answer) > 0; });
}

int Clock(Session& session, const Invocation& invocation, PortReport& report) {
  FormDriver& form = session.Form();
  // Reading and writing both end on the sensor's 'J'; only the button pressed differs.
  const int code = SendAndWait(session, invocation.readClock ? "clock read" : "clock settings", 'J', [&] {
    if (invocation.readClock) {
      form.ReadClock(invocation.sensor);
    } else {
      form.WriteClock(invocation.sensor, invocation.clockValues);
    }
  });
  // A failed exchange adds no figures, so the report then holds neither the sensor nor any clock
  // values.
  if (code != kDone) return code;
  // The fields are read after the answer, which the window has filled them from; kClockOptions
  // names them in the same order, so index i pairs each name with its value.
  const auto fields = form.ClockFields();
  QJsonObject clock;
  std::ostringstream line;
  line << session.Port().label << ": clock of sensor " << invocation.sensor << ':';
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

// Nothing is added until the link test has produced an error count; the seconds are read under the
// same condition.
void AddLinkTestFigures(const Session& session, PortReport& report) {
  if (!session.LinkTestErrors()) return;
  report.figures.insert("link_test_errors", *session.LinkTestErrors());
  report.figures.insert("link_test_seconds", Milliseconds(*session.LinkTestSeconds()));
}

// The exchange ends as soon as the session holds an error count.
int LinkTest(Session& session, PortReport& report) {
  const int code = session.Exchange(
      "link test", [&] { session.Form().StartLinkTest(); },
      [&session] { return session.LinkTestErrors().has_value(); });
  // The figures and the line are added whatever the code, so a run that failed after the count
  // arrived still reports it.
  AddLinkTestFigures(session, report);
  if (session.LinkTestErrors()) {
    report.lines.push_back(session.Port().label + ": link test " + std::to_string(*session.LinkTestErrors()) +
                           " errors");
  }
  return code;
}

// The upload ends on the sensor's 'Q'.
int Upload(Session& session, PortReport& report) {
  FormDriver& form = session.Form();
  const int code = session.Exchange(
      "link test", [&] { form.StartUpload(); }, [&session] { return session.Seen('Q') > 0; });
  // Counts and link-test figures are taken before the code is checked, so a failed upload still
  // shows how far it got, e.g. blocks 40 and blocks_sent 17.
  const UploadCounts counts = form.Counts();
  report.figures.insert("blocks", counts.blockCount);
  report.figures.insert("blocks_sent", counts.blocksSent);
  AddLinkTestFigures(session, report);
  if (code != kDone) return code;
  // A missing upload time is reported as 0.
  const double seconds = session.UploadSeconds().value_or(0);
  report.figures.insert("upload_seconds", Milliseconds(seconds));
  std::ostringstream line;
  // std::fixed with precision 2 affects only the double seconds, e.g. 12.3456 prints as 12.35; the
  // integer counts print unchanged.
  line << std::fixed << std::setprecision(2) << session.Port().label << ": uploaded " << counts.imageSize
       << " bytes in " << counts.blockCount << " blocks, " << seconds << " s, link test "
       << session.LinkTestErrors().value_or(0) << " errors";
  report.lines.push_back(line.str());
  return kDone;
}

// One event of the monitor, as it happens.
void MonitorEvent(Session& session, const Invocation& invocation, const std::string& event,
                  const std::string& key, const std::string& value) {
  // Plain output is just "label: value"; the event name and key appear only in JSON.
  if (!invocation.json) {
    session.Feed().output(session.Port().label + ": " + value);
    return;
  }
  // Each JSON event carries its UTC time, the event name, one key with its value, and the port
  // fields.
  QJsonObject line{{"time", Q(UtcNow())}, {"event", Q(event)}, {Q(key), Q(value)}};
  InsertPort(line, session.Port());
  session.Feed().output(Compact(line));
}

// Prints the sensor's texts and the loader's coming and going as they come,
// until the sensor closes the port or an interruption.
int Monitor(Session& session, const Invocation& invocation) {
  session.Status("monitoring, Ctrl+C ends");
  std::size_t printed = 0;
  bool loader = false;
  std::optional<int> failure;
  // Each spin may end the loop with a code; the log and loader state are still read after that
  // spin, so what came before the failure is printed.
  while (!failure) {
    failure = session.Spin();
    const std::vector<std::string> lines = session.Form().LogLines();
    // printed counts the lines already sent, so each pass sends only the lines beyond it.
    for (; printed < lines.size(); ++printed)
      MonitorEvent(session, invocation, "log", "text", lines[printed]);
    // Only changes are reported. The loop starts from "not in loader", so a sensor already in its
    // loader reports "loader ready" after the first spin.
    if (session.Form().BootloaderMode() != loader) {
      loader = !loader;
      MonitorEvent(session, invocation, "loader", "state", loader ? "loader ready" : "loader left");
    }
  }
  // The sensor may end the session itself by asking the tool to close the port.
  if (*failure == kLineLost && session.Seen('X') > 0 && session.Failed()->key == "port-closed") {
    MonitorEvent(session, invocation, "closed", "text", "port closed by the sensor");
    return kDone;
  }
  return *failure;
}

int RunCommand(Session& session, const Invocation& invocation, PortReport& report) {
  FormDriver& form = session.Form();
  // The done line is built before the switch; it is pushed only when the command succeeds and
  // Upload, LinkTest or Clock did not return their own result.
  const std::string done =
      session.Port().label + ": " + std::string(CommandName(invocation.command)) + " done";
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
    // Any command without a case here sends nothing and counts as done.
    default: break;
  }
  if (code == kDone) report.lines.push_back(done);
  return code;
}

void AddImageFigures(const Invocation& invocation, FormDriver& form, PortReport& report) {
  report.figures.insert("image", Q(invocation.file));
  report.figures.insert("bytes", static_cast<double>(form.Counts().imageSize));
  report.figures.insert("sha256", Q(form.ImageSha256()));
}

// The image is chosen before the port opens, so a refused file ends the run before anything is
// opened or sent. Monitor skips the loader wait; every other command waits for the loader before
// its button is pressed.
int RunSession(Session& session, const Invocation& invocation, PortReport& report) {
  if (invocation.command == Command::Upload) {
    if (const int code = session.Press([&] { session.Form().ChooseImage(invocation.file); }); code != kDone) {
      return code;
    }
    AddImageFigures(invocation, session.Form(), report);
  }
  if (const int code = session.OpenPort(); code != kDone) return code;
  if (invocation.command == Command::Monitor) return Monitor(session, invocation);
  if (const int code = session.WaitForLoader(); code != kDone) return code;
  return RunCommand(session, invocation, report);
}

}  // namespace

std::string UtcNow() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString(); }

// A folder is refused first. Opening in append mode tests writing without truncating an existing
// trace, but it creates the file when it is missing.
std::string TraceFileProblem(const std::string& path) {
  if (QFileInfo(Q(path)).isDir()) return "it is a folder";
  QFile file(Q(path));
  if (file.open(QIODevice::Append)) return {};
  return file.errorString().toStdString();
}

PortReport RunOnPort(const Invocation& invocation, const PortTarget& port, const Feedback& feedback) {
  PortReport report;
  report.port = port;
  report.command = invocation.command;
  report.started = UtcNow();
  // An empty name means this port gets no trace.
  const std::string trace = TraceFileForPort(invocation.traceFile, port, invocation.portOfList);
  if (!trace.empty()) {
    // The path is put into TAVEL_TRACE before StartToolTrace is called again, after the call main
    // makes at start-up.
    qputenv("TAVEL_TRACE", QByteArray::fromStdString(trace));
    StartToolTrace();
  }
  Session session(invocation, port, feedback);
  report.code = RunSession(session, invocation, report);
  // Closed as the port button closes it; an interruption that comes now changes nothing.
  session.ClosePort();
  // The time, device and log are read after the close, so they cover the whole session.
  report.seconds = session.Seconds();
  report.device = session.Form().DevicePath();
  // Error fields are filled only when the run failed, so a failure the run recovered from leaves
  // them empty.
  if (const std::optional<Failure>& failure = session.Failed(); failure && report.code != kDone) {
    report.errorKey = failure->key;
    report.errorText = failure->text;
  }
  QJsonArray log;
  for (const std::string& line : session.Form().LogLines()) log.append(Q(line));
  report.figures.insert("log", log);
  session.Status(report.code == kDone ? "done" : "failed: " + std::string(ResultWord(report.code)));
  return report;
}

// ListPorts uses its own window and no Session, so no port is opened. Each number from the list is
// turned into the Windows name, \\.\COM7 for port 7, before its device is looked up.
int ListPorts(const Invocation& invocation, std::ostream& out) {
  FormDriver form;
  for (const PortListEntry& port : form.SearchPorts()) {
    const std::string device = DevicePathForPortName("\\\\.\\COM" + std::to_string(port.number));
    const AdapterInfo adapter = DescribeAdapter(device);
    QString entry = Q(port.entry).trimmed();
    if (!invocation.json) {
      // A text line reads "entry  ->  device" followed by each adapter detail that is not empty.
      out << entry.toStdString() << "  ->  " << (device.empty() ? "(no device)" : device);
      for (const std::string& detail : {adapter.description, adapter.manufacturer, adapter.stableLink}) {
        if (!detail.empty()) out << "  " << detail;
      }
      if (!adapter.vendorId.empty()) out << "  " << adapter.vendorId << ':' << adapter.productId;
      if (!adapter.serialNumber.empty()) out << "  serial " << adapter.serialNumber;
      out << '\n';
      continue;
    }
    // Every key is written even when empty, so each JSON port line has the same shape.
    QJsonObject line{{"port", port.number},
                     {"command", "ports"},
                     {"entry", entry},
                     {"device", Q(device)},
                     {"description", Q(adapter.description)},
                     {"manufacturer", Q(adapter.manufacturer)},
                     {"vendor_id", Q(adapter.vendorId)},
                     {"product_id", Q(adapter.productId)},
                     {"serial_number", Q(adapter.serialNumber)},
                     {"by_id", Q(adapter.stableLink)},
                     {"hardware_id", Q(adapter.hardwareId)}};
    out << Compact(line) << '\n';
  }
  return kDone;
}

// The fixed fields are written first, then the port, and the error fields only on failure.
std::string JsonLine(const PortReport& report) {
  QJsonObject line{{"tool", "tavel-cli"},
                   {"version", kToolVersion},
                   {"started", Q(report.started)},
                   {"device", Q(report.device)},
                   {"command", Q(std::string(CommandName(report.command)))},
                   {"result", Q(std::string(ResultWord(report.code)))},
                   {"exit_code", report.code},
                   {"seconds", Milliseconds(report.seconds)}};
  InsertPort(line, report.port);
  if (report.code != kDone) {
    line.insert("error", Q(report.errorKey));
    line.insert("error_text", Q(report.errorText));
  }
  // The figures go in last, and QJsonObject::insert replaces an existing key, so a figure named
  // like a fixed field would override it.
  for (auto it = report.figures.begin(); it != report.figures.end(); ++it) line.insert(it.key(), it.value());
  return Compact(line);
}

}  // namespace tavel::cli
