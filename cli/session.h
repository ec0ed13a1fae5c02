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

// Where a session's status and messages go.
struct Feedback {
  std::function<void(const StatusSample&)> status;
  std::function<void(const std::string&)> message;
};

// One command on one port: the window worked headless, its boxes written
// out and answered, every wait bounded by the command line's own limits.
class Session {
 public:
  Session(const Invocation& invocation, int port, Feedback feedback);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  FormDriver& Form() { return form_; }
  int Port() const { return port_; }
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
  void Message(const std::string& text) { feedback_.message(text); }
  // The link-test errors counted when its run ended; none while it runs.
  std::optional<int> LinkTestErrors() const { return linkTestErrors_; }

 private:
  int AnswerBox(const ui::BoxRequest& request);
  void OnResponse(char code);
  void ReportProgress();

  const Invocation& invocation_;
  int port_;
  Feedback feedback_;
  FormDriver form_;
  std::optional<int> failure_;
  std::map<char, int> seen_;
  std::optional<int> linkTestErrors_;
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point lastAnswer_;
  std::chrono::steady_clock::time_point uploadStarted_;
  std::chrono::steady_clock::time_point reportedAt_;
};

}  // namespace tavel::cli
