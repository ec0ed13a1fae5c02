#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The command line's words, read and checked into what to do; nothing here
// touches the window, the line or the system.
namespace tavel::cli {

enum class Command {
  Help,
  Version,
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
inline constexpr std::size_t kDeviceIdDigits = 4;

// The first word of the entry that runs one port of a list: it takes exactly
// one port and never starts processes of its own.
inline constexpr std::string_view kPortOfListWord = "--port-of-list";

// One port as --port names it: a COM number, or a device path.
struct PortTarget {
  std::string label;          // "COM12", or the device path as given
  std::optional<int> number;  // none for a device path
  std::string devicePath;     // empty for a COM number

  bool operator==(const PortTarget&) const = default;
};

struct Invocation {
  Command command = Command::Help;
  std::optional<Command> helpFor;  // with Command::Help: the command asked about, none for the overview
  std::vector<PortTarget> ports;
  bool portOfList = false;  // run as one port of a list by its parent
  bool echo = false;
  std::string traceFile;
  bool json = false;
  bool quiet = false;
  double waitLoaderSeconds = 30;
  double stallSeconds = 10;
  Answer answer = Answer::None;
  std::string file;  // upload
  int interval = 0;  // settings: minutes, 1 to 10
  bool full = false;
  bool lowPower = false;
  std::string deviceId;  // id: exactly four digits
  int sensor = 0;        // clock: 1 to 4
  bool readClock = false;
  std::array<std::optional<std::uint32_t>, kClockOptions.size()> clockValues;
  std::array<std::int32_t, kParamCount> params{};
};

// Either what to do, or why the words make no command.
struct Parsed {
  std::optional<Invocation> invocation;
  std::string error;
  std::optional<Command> command;  // the command named, for the hint after an error
};

// `args` are the words after the program's name. Every word is checked here,
// so that a command that starts has nothing left to refuse.
Parsed ParseArguments(const std::vector<std::string>& args);

// "7", "COM7" (any case) or "\\.\COM7"; a path with '/' names a device.
std::optional<PortTarget> ParsePortTarget(std::string_view text);

// The words that start the process of one port of a list: the internal
// entry, the port, then the user's words unchanged.
std::vector<std::string> ArgumentsForPort(const std::vector<std::string>& args, const PortTarget& port);

// The trace file of one port of a list, so that ports do not share one.
std::string TraceFileForPort(const std::string& traceFile, const PortTarget& port, bool ofList);

std::string_view CommandName(Command command);

// Whether the word starts a command line: a command, help or --version.
bool IsCommandLineWord(std::string_view word);

}  // namespace tavel::cli
