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
  // Opens the port as the port button does; a device path is opened through
  // the window's port opener, in place of the COM number's device.
  void OpenPort(const PortTarget& port);
  // The device the last open reached; empty before.
  const std::string& DevicePath() const { return devicePath_; }
  void ClosePort();
  bool PortOpen() const;
  bool BootloaderMode() const;

  // The values are checked by the command line; the fields get their plain decimal text.
  void SendSettings(int interval, bool full, bool lowPower);
  void SendDeviceId(const std::string& id);
  void ReadClock(int sensor);
  void WriteClock(int sensor, const std::array<std::optional<std::uint32_t>, kClockOptions.size()>& values);
  std::array<std::string, kClockOptions.size()> ClockFields() const;
  void SendParams(const std::array<std::int32_t, kParamCount>& values);
  void StartLinkTest();
  void ChooseImage(const std::string& path);
  void StartUpload();
  void ExitLoader();

  ProgressReading Progress() const;
  UploadCounts Counts() const;
  // SHA-256 of the image the window read, in lower-case hex.
  std::string ImageSha256() const;
  int ErrorCount() const;
  std::vector<std::string> LogLines() const;
  std::vector<PortListEntry> SearchPorts();

 private:
  std::unique_ptr<TForm1> form_;
  std::string devicePath_;
};

}  // namespace tavel::cli
