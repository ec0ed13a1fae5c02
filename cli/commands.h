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
  int port = 0;
  Command command = Command::Window;
  int code = 0;
  double seconds = 0;
  QJsonObject figures;             // blocks, bytes, link-test errors, clock values ...
  std::vector<std::string> lines;  // the result for standard output
};

// Runs the command of `invocation` on one port through the window.
PortReport RunOnPort(const Invocation& invocation, int port, const Feedback& feedback);

// The window's port list with the device each port opens; the exit code.
int ListPorts(const Invocation& invocation, std::ostream& out);

// The report as one JSON line: port, command, result, exit_code, seconds and the figures.
std::string JsonLine(const PortReport& report);

}  // namespace tavel::cli
