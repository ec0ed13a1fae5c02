#pragma once

#include <QJsonObject>
#include <ostream>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/session.h"

namespace tavel::cli {

// What one command did on one port.
struct PortReport {
  PortTarget port;
  Command command = Command::Help;
  int code = 0;
  std::string errorKey;  // empty when done
  std::string errorText;
  std::string device;   // the device the port opened
  std::string started;  // ISO 8601, UTC
  double seconds = 0;
  QJsonObject figures;             // blocks, bytes, link-test errors, clock values ...
  std::vector<std::string> lines;  // the result for standard output
};

// Runs the command of `invocation` on one port through the window.
PortReport RunOnPort(const Invocation& invocation, const PortTarget& port, const Feedback& feedback);

// The window's port list with the device each port opens and its adapter; the exit code.
int ListPorts(const Invocation& invocation, std::ostream& out);

// The report as one JSON line: the tool and its version, when and where it
// ran, what, how it ended and why, and the command's figures.
std::string JsonLine(const PortReport& report);

// Now as ISO 8601 in UTC, to the millisecond.
std::string UtcNow();

// Why the trace file cannot be written, in the system's words; empty when it can.
std::string TraceFileProblem(const std::string& path);

}  // namespace tavel::cli
