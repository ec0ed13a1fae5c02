#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The command line's words, read into what to do; nothing here touches the
// window, the line or the system.
namespace tavel::cli {

enum class Command {
  Window,
  Help,
  Ports,
  Upload,
  Settings,
  Id,
  Clock,
  Params,
  LinkTest,
  ExitLoader,
  Monitor
};

enum class Answer { None, Yes, No };

// The clock page's eight fields, in the window's order, by option name.
inline constexpr std::array<std::string_view, 8> kClockOptions = {"pllm", "plln", "pllp", "ahb",
                                                                  "hclk", "apb1", "smpl", "full"};
inline constexpr std::size_t kParamCount = 6;

struct Invocation {
  Command command = Command::Window;
  std::optional<Command> helpFor;  // with Command::Help: the command asked about, none for the overview
  std::vector<int> ports;
  bool echo = false;
  std::string traceFile;
  bool json = false;
  double waitLoaderSeconds = 30;
  double stallSeconds = 10;
  Answer answer = Answer::None;
  std::string file;      // upload
  std::string interval;  // settings: the field's text as given
  bool full = false;
  bool lowPower = false;
  std::string deviceId;  // id: the field's text as given
  int sensor = 0;        // clock: 1 to 4
  bool readClock = false;
  std::array<std::optional<std::string>, kClockOptions.size()> clockValues;
  std::array<std::string, kParamCount> params;
};

// Either what to do, or why the words make no command.
struct Parsed {
  std::optional<Invocation> invocation;
  std::string error;
  std::optional<Command> command;  // the command named, for the hint after an error
};

// `args` are the words after the program's name.
Parsed ParseArguments(const std::vector<std::string>& args);

// "7" or "COM7" (any case); none for anything else.
std::optional<int> ParsePortNumber(std::string_view text);

// The same words for one port of a list: --port names that port alone and a
// trace file gets the port's name appended, so that ports do not share it.
std::vector<std::string> ArgumentsForPort(const std::vector<std::string>& args, int port);

std::string_view CommandName(Command command);

}  // namespace tavel::cli
