#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/arguments.h"

namespace tavel {
class TForm1;
}

namespace tavel::cli {

struct ProgressReading {
  bool shown = false;
  int percent = 0;
  std::string phase;  // the caption over the progress bar
};

struct UploadCounts {
  int blocksSent = 0;
  int blockCount = 0;
  long imageSize = 0;
};

struct PortListEntry {
  int number = 0;
  std::string entry;  // the line of the window's port list
};

// The window, never shown, worked as an operator works it: fields filled,
// boxes ticked, buttons pressed, the progress bar and the log read. The only
// code of the command line that knows the window's controls.
class FormDriver {
 public:
  FormDriver();
  ~FormDriver();
  FormDriver(const FormDriver&) = delete;
  FormDriver& operator=(const FormDriver&) = delete;

  // Told of every response frame once the window has handled it.
  void OnResponse(std::function<void(char code)> observer);

  void SetEchoMode(bool echo);
  void OpenPort(int number);
  void ClosePort();
  bool PortOpen() const;
  bool BootloaderMode() const;

  void SendSettings(const std::string& interval, bool full, bool lowPower);
  void SendDeviceId(const std::string& id);
  void ReadClock(int sensor);
  void WriteClock(int sensor, const std::array<std::optional<std::string>, kClockOptions.size()>& values);
  std::array<std::string, kClockOptions.size()> ClockFields() const;
  void SendParams(const std::array<std::string, kParamCount>& values);
  void StartLinkTest();
  void ChooseImage(const std::string& path);
  void StartUpload();
  void ExitLoader();

  ProgressReading Progress() const;
  UploadCounts Counts() const;
  int ErrorCount() const;
  std::vector<std::string> LogLines() const;
  std::vector<PortListEntry> SearchPorts();

 private:
  std::unique_ptr<TForm1> form_;
};

}  // namespace tavel::cli
