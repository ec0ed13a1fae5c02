#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "cli/arguments.h"
#include "cli/form_driver.h"
#include "cli/progress.h"

namespace tavel::ui {
struct BoxRequest;
}

namespace tavel::cli {

// Where a session's status, messages and results go.
struct Feedback {
  std::function<void(const StatusSample&)> status;
  std::function<void(const std::string&)> message;  // standard error: boxes, errors
  std::function<void(const std::string&)> output;   // standard output, at once: the monitor's lines
};

// Why a command ended without being done.
struct Failure {
  int code = 0;
  std::string key;   // stable, for scripts: "port-open-failed", "stalled", ...
  std::string text;  // for a person: the box's text or the command line's own words
};

// One command on one port: the window worked headless, its boxes written
// out and answered, every wait bounded by the command line's own limits and
// by an interruption.
class Session {
 public:
  Session(const Invocation& invocation, const PortTarget& port, Feedback feedback);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  FormDriver& Form() { return form_; }
  const PortTarget& Port() const { return port_; }
  const Feedback& Feed() const { return feedback_; }
  double Seconds() const;

  // Each returns kDone or the code that ends the command.
  int Press(const std::function<void()>& press);
  int OpenPort();
  int WaitForLoader();
  // Runs `press`, then the window until `ended` holds or the sensor stalls.
  int Exchange(const std::string& status, const std::function<void()>& press,
               const std::function<bool()>& ended);
  // The window's events for a moment; the code of a failure, if one came.
  std::optional<int> Spin();
  void ClosePort();

  // Response frames of this code handled since the last exchange began.
  int Seen(char code) const;
  void Status(const std::string& text);
  // The link-test errors counted when its run ended; none while it runs.
  std::optional<int> LinkTestErrors() const { return linkTestErrors_; }
  // Seconds of the link test and of the upload after it; none until each ended.
  std::optional<double> LinkTestSeconds() const { return linkTestSeconds_; }
  std::optional<double> UploadSeconds() const;
  const std::optional<Failure>& Failed() const { return failure_; }

 private:
  int Fail(int code, std::string key, std::string text);
  void NoteInterrupt();
  int AnswerBox(const ui::BoxRequest& request);
  void OnResponse(char code);
  void ReportProgress();

  const Invocation& invocation_;
  PortTarget port_;
  Feedback feedback_;
  FormDriver form_;
  std::optional<Failure> failure_;
  std::map<char, int> seen_;
  std::optional<int> linkTestErrors_;
  std::optional<double> linkTestSeconds_;
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point exchangeStarted_;
  std::chrono::steady_clock::time_point lastAnswer_;
  std::optional<std::chrono::steady_clock::time_point> uploadStarted_;
  std::optional<std::chrono::steady_clock::time_point> uploadEnded_;
  std::chrono::steady_clock::time_point reportedAt_;
};

}  // namespace tavel::cli
