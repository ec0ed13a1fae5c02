#include "cli/arguments.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <set>

namespace tavel::cli {
namespace {

struct CommandWord {
  std::string_view word;
  Command command;
};

constexpr CommandWord kCommands[] = {
    {"ports", Command::Ports},        {"upload", Command::Upload},
    {"settings", Command::Settings},  {"id", Command::Id},
    {"clock", Command::Clock},        {"params", Command::Params},
    {"link-test", Command::LinkTest}, {"exit-loader", Command::ExitLoader},
    {"monitor", Command::Monitor},
};

using Setter = std::function<std::string(Invocation&, const std::string& value)>;

// Which commands take an option: all, every command on a port, or a listed few.
enum class Scope { All, PortCommands, Listed };

struct OptionSpec {
  std::string_view name;
  bool takesValue;
  Scope scope;
  std::vector<Command> commands;  // with Scope::Listed
  Setter apply;
};

std::optional<double> ParseSeconds(const std::string& text) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || ptr != end || !std::isfinite(value) || value <= 0) return std::nullopt;
  return value;
}

std::optional<int> ParseDecimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || ptr != end || value < 0) return std::nullopt;
  return value;
}

std::string SetPorts(Invocation& invocation, const std::string& value) {
  std::set<int> seen;
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = value.find(',', from);
    const std::string item =
        value.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    const std::optional<int> port = ParsePortNumber(item);
    if (!port) return "--port takes a port number (7 or COM7) or a list of them (3,4,7), not '" + item + "'";
    if (!seen.insert(*port).second) return "--port names COM" + std::to_string(*port) + " twice";
    invocation.ports.push_back(*port);
    if (comma == std::string::npos) return {};
    from = comma + 1;
  }
}

Setter SecondsInto(double Invocation::*field, std::string_view option) {
  return [field, option](Invocation& invocation, const std::string& value) -> std::string {
    const std::optional<double> seconds = ParseSeconds(value);
    if (!seconds)
      return "--" + std::string(option) + " takes a number of seconds above 0, not '" + value + "'";
    invocation.*field = *seconds;
    return {};
  };
}

Setter Flag(bool Invocation::*field) {
  return [field](Invocation& invocation, const std::string&) {
    invocation.*field = true;
    return std::string();
  };
}

Setter AnswerWith(Answer answer) {
  return [answer](Invocation& invocation, const std::string&) -> std::string {
    if (invocation.answer != Answer::None && invocation.answer != answer)
      return "--yes and --no exclude each other";
    invocation.answer = answer;
    return {};
  };
}

Setter ClockValue(std::size_t index) {
  return [index](Invocation& invocation, const std::string& value) {
    invocation.clockValues[index] = value;
    return std::string();
  };
}

std::vector<OptionSpec> MakeOptions() {
  std::vector<OptionSpec> options = {
      {"port", true, Scope::PortCommands, {}, SetPorts},
      {"echo", false, Scope::PortCommands, {}, Flag(&Invocation::echo)},
      {"trace",
       true,
       Scope::PortCommands,
       {},
       [](Invocation& invocation, const std::string& value) {
         invocation.traceFile = value;
         return value.empty() ? std::string("--trace takes a file name") : std::string();
       }},
      {"json", false, Scope::All, {}, Flag(&Invocation::json)},
      {"wait-loader",
       true,
       Scope::PortCommands,
       {},
       SecondsInto(&Invocation::waitLoaderSeconds, "wait-loader")},
      {"stall", true, Scope::PortCommands, {}, SecondsInto(&Invocation::stallSeconds, "stall")},
      {"yes", false, Scope::Listed, {Command::Upload}, AnswerWith(Answer::Yes)},
      {"no", false, Scope::Listed, {Command::Upload}, AnswerWith(Answer::No)},
      {"interval",
       true,
       Scope::Listed,
       {Command::Settings},
       [](Invocation& invocation, const std::string& value) {
         invocation.interval = value;
         return std::string();
       }},
      {"full", false, Scope::Listed, {Command::Settings}, Flag(&Invocation::full)},
      {"low-power", false, Scope::Listed, {Command::Settings}, Flag(&Invocation::lowPower)},
      {"sensor",
       true,
       Scope::Listed,
       {Command::Clock},
       [](Invocation& invocation, const std::string& value) -> std::string {
         const std::optional<int> sensor = ParseDecimal(value);
         if (!sensor || *sensor < 1 || *sensor > 4) return "--sensor takes 1, 2, 3 or 4, not '" + value + "'";
         invocation.sensor = *sensor;
         return {};
       }},
      {"read", false, Scope::Listed, {Command::Clock}, Flag(&Invocation::readClock)},
  };
  // --full is the FULL signal for settings and the clock field "Full" for clock.
  for (std::size_t i = 0; i < kClockOptions.size(); ++i) {
    options.push_back({kClockOptions[i], true, Scope::Listed, {Command::Clock}, ClockValue(i)});
  }
  return options;
}

const OptionSpec* FindOption(const std::vector<OptionSpec>& options, std::string_view name, Command command) {
  for (const OptionSpec& option : options) {
    if (option.name != name) continue;
    if (option.scope == Scope::All) return &option;
    if (option.scope == Scope::PortCommands && command != Command::Ports) return &option;
    if (std::find(option.commands.begin(), option.commands.end(), command) != option.commands.end())
      return &option;
  }
  return nullptr;
}

std::optional<Command> CommandNamed(std::string_view word) {
  for (const CommandWord& entry : kCommands) {
    if (entry.word == word) return entry.command;
  }
  return std::nullopt;
}

bool IsOption(const std::string& word) { return word.size() > 2 && word.compare(0, 2, "--") == 0; }

// What the positional words mean for each command.
std::string TakePositionals(Invocation& invocation, const std::vector<std::string>& words) {
  const auto count = [&](std::size_t wanted, const char* what) -> std::string {
    if (words.size() == wanted) return {};
    if (words.size() < wanted) return std::string("missing ") + what;
    return "unexpected '" + words[wanted] + "'";
  };
  switch (invocation.command) {
    case Command::Upload: {
      std::string error = count(1, "the firmware file");
      if (error.empty()) invocation.file = words[0];
      return error;
    }
    case Command::Id: {
      std::string error = count(1, "the new device ID (four digits)");
      if (error.empty()) invocation.deviceId = words[0];
      return error;
    }
    case Command::Params: {
      std::string error = count(kParamCount, "parameters: params takes six values P1 .. P6");
      if (error.empty()) std::copy(words.begin(), words.end(), invocation.params.begin());
      return error;
    }
    default: return count(0, "");
  }
}

std::string CheckRequired(const Invocation& invocation) {
  if (invocation.command == Command::Ports) return {};
  if (invocation.ports.empty()) return "missing --port N";
  if (invocation.command == Command::Settings && invocation.interval.empty()) return "missing --interval M";
  if (invocation.command != Command::Clock) return {};
  if (invocation.sensor == 0) return "missing --sensor K";
  const bool anyValue = std::any_of(invocation.clockValues.begin(), invocation.clockValues.end(),
                                    [](const auto& value) { return value.has_value(); });
  if (invocation.readClock && anyValue) return "--read takes no clock values";
  return {};
}

Parsed Fail(std::optional<Command> command, std::string error) {
  return Parsed{std::nullopt, std::move(error), command};
}

Parsed Help(std::optional<Command> command) {
  Invocation invocation;
  invocation.command = Command::Help;
  invocation.helpFor = command;
  return Parsed{invocation, {}, command};
}

}  // namespace

std::optional<int> ParsePortNumber(std::string_view text) {
  if (text.size() > 3) {
    std::string prefix(text.substr(0, 3));
    std::transform(prefix.begin(), prefix.end(), prefix.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    if (prefix == "COM") text.remove_prefix(3);
  }
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  return ParseDecimal(text);
}

std::string_view CommandName(Command command) {
  for (const CommandWord& entry : kCommands) {
    if (entry.command == command) return entry.word;
  }
  return command == Command::Help ? "help" : "window";
}

Parsed ParseArguments(const std::vector<std::string>& args) {
  if (args.empty()) return Parsed{Invocation{}, {}, Command::Window};
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    if (args.size() > 1) {
      if (const std::optional<Command> command = CommandNamed(args[1])) return Help(command);
    }
    return Help(std::nullopt);
  }
  const std::optional<Command> command = CommandNamed(args[0]);
  if (!command) return Fail(std::nullopt, "unknown command '" + args[0] + "'");
  if (std::find(args.begin() + 1, args.end(), "--help") != args.end()) return Help(command);

  static const std::vector<OptionSpec> options = MakeOptions();
  Invocation invocation;
  invocation.command = *command;
  std::vector<std::string> positionals;
  bool optionsEnd = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (optionsEnd || !IsOption(word)) {
      if (!optionsEnd && word == "--") {
        optionsEnd = true;
        continue;
      }
      positionals.push_back(word);
      continue;
    }
    const std::size_t equals = word.find('=');
    const std::string name = word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    const OptionSpec* option = FindOption(options, name, *command);
    if (option == nullptr) return Fail(command, "unknown option --" + name + " for " + args[0]);
    std::string value;
    if (equals != std::string::npos) {
      if (!option->takesValue) return Fail(command, "--" + name + " takes no value");
      value = word.substr(equals + 1);
    } else if (option->takesValue) {
      if (i + 1 == args.size()) return Fail(command, "--" + name + " needs a value");
      value = args[++i];
    }
    if (std::string error = option->apply(invocation, value); !error.empty()) return Fail(command, error);
  }
  if (std::string error = TakePositionals(invocation, positionals); !error.empty())
    return Fail(command, error);
  if (std::string error = CheckRequired(invocation); !error.empty()) return Fail(command, error);
  return Parsed{invocation, {}, command};
}

std::vector<std::string> ArgumentsForPort(const std::vector<std::string>& args, int port) {
  std::vector<std::string> result;
  const std::string portName = "COM" + std::to_string(port);
  bool optionsEnd = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    optionsEnd = optionsEnd || word == "--";
    const bool spaced = !optionsEnd && i + 1 < args.size();
    if (!optionsEnd && word.rfind("--port=", 0) == 0) {
      result.push_back("--port=" + std::to_string(port));
    } else if (spaced && word == "--port") {
      result.insert(result.end(), {word, std::to_string(port)});
      ++i;
    } else if (!optionsEnd && word.rfind("--trace=", 0) == 0) {
      result.push_back(word + "." + portName);
    } else if (spaced && word == "--trace") {
      result.insert(result.end(), {word, args[i + 1] + "." + portName});
      ++i;
    } else {
      result.push_back(word);
    }
  }
  return result;
}

}  // namespace tavel::cli
