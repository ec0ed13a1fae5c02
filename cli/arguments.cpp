/*
 * Turns the words after the program's name into an Invocation, or into an error with the command
 * it concerns, kept for the help hint. ParseArguments picks the internal one-port entry,
 * --version, help, or a named command. For a named command, ParseCommand matches each option
 * against a table built once by MakeOptions. Each table entry's setter writes into the Invocation
 * and returns an error text, empty on success. Leftover positional words are read per command by
 * TakePositionals, then CheckRequired refuses missing options. The one-port entry reparses the
 * user's words and narrows --port to the port it was given.
 */
#include "cli/arguments.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>

namespace tavel::cli {
namespace {

// Lookups run both ways by linear search; Help and Version have no entry, so CommandName names
// them itself.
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

// `apply` receives an empty value for options that take none, and returns an empty string on
// success or the message to print.
struct OptionSpec {
  std::string_view name;
  bool takesValue;
  Scope scope;
  std::vector<Command> commands;  // with Scope::Listed
  Setter apply;
};

// A day: a longer wait is a typing error, and the deadline must not overflow.
constexpr double kMaxSeconds = 86400;
// The bound for every clock field except the one at index kWideClockField, which may use all 32
// bits.
constexpr std::uint32_t kMaxClockField = 65535;
constexpr std::uint32_t kMaxWideClockField = 4294967295u;
// Index 4 of kClockOptions, "hclk".
constexpr std::size_t kWideClockField = 4;  // hclk

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// Empty text gives false, so ParseWhole refuses an empty word, such as the item between two
// commas.
bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<double> ParseSeconds(const std::string& text) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, error] = std::from_chars(text.data(), end, value);
  // from_chars also reads "inf" and "nan", which isfinite refuses; ptr != end refuses trailing
  // text such as "5s". "0.5" gives 0.5, while "0" and "90000" give none.
  if (error != std::errc() || ptr != end || !std::isfinite(value) || value <= 0 || value > kMaxSeconds) {
    return std::nullopt;
  }
  return value;
}

// Digits only, and at most `max`.
std::optional<std::uint64_t> ParseWhole(std::string_view text, std::uint64_t max) {
  if (!AllDigits(text)) return std::nullopt;
  std::uint64_t value = 0;
  const auto [ptr, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // More digits than 64 bits hold give result_out_of_range. Leading zeros are accepted: "007"
  // gives 7.
  if (error != std::errc() || ptr != text.data() + text.size() || value > max) return std::nullopt;
  return value;
}

// An optional leading '-', then digits, within 32 signed bits.
std::optional<std::int32_t> ParseSigned32(std::string_view text) {
  const bool negative = text.starts_with('-');
  const std::string_view digits = negative ? text.substr(1) : text;
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 31;
  // The negative bound is one larger: "-2147483648" passes with magnitude 2^31, "2147483648" is
  // refused. A lone "-" or "--5" leaves no pure digits and gives none.
  const std::optional<std::uint64_t> magnitude = ParseWhole(digits, negative ? kLimit : kLimit - 1);
  if (!magnitude) return std::nullopt;
  // Negating in 64 bits keeps 2^31 from overflowing before the cast narrows it.
  const std::int64_t value = negative ? -static_cast<std::int64_t>(*magnitude) : *magnitude;
  return static_cast<std::int32_t>(value);
}

std::string SetPorts(Invocation& invocation, const std::string& value) {
  // A second --port is refused rather than appended, so the whole list must come in one word.
  if (!invocation.ports.empty())
    return "--port may be given once; name several ports as one list: --port 3,4,7";
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = value.find(',', from);
    const std::string item =
        value.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    const std::optional<PortTarget> port = ParsePortTarget(item);
    if (!port) {
      return "--port takes a port number (7, COM7), a device path (/dev/ttyUSB0) or a list of them (3,4,7), "
             "not " +
             Quoted(item);
    }
    const bool twice =
        std::any_of(invocation.ports.begin(), invocation.ports.end(), [&](const PortTarget& seen) {
          // A COM port matches by number, anything else by path, so "7,COM7" is refused as naming
          // COM7 twice; a device path never matches a COM number.
          return port->number ? seen.number == port->number : seen.devicePath == port->devicePath;
        });
    if (twice) return "--port names " + port->label + " twice";
    invocation.ports.push_back(*port);
    if (comma == std::string::npos) return {};
    from = comma + 1;
  }
}

// `option` is kept as a view; the names passed in MakeOptions are literals, so it outlives the
// setter.
Setter SecondsInto(double Invocation::*field, std::string_view option) {
  return [field, option](Invocation& invocation, const std::string& value) -> std::string {
    const std::optional<double> seconds = ParseSeconds(value);
    if (!seconds) {
      return "--" + std::string(option) + " takes a number of seconds above 0 and at most 86400, not " +
             Quoted(value);
    }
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
    // Repeating the same answer is accepted; only --yes with --no conflicts.
    if (invocation.answer != Answer::None && invocation.answer != answer)
      return "--yes and --no exclude each other";
    invocation.answer = answer;
    return {};
  };
}

Setter SetInterval() {
  return [](Invocation& invocation, const std::string& value) -> std::string {
    const std::optional<std::uint64_t> minutes = ParseWhole(value, 10);
    // ParseWhole already caps at 10; this adds the lower bound, refusing "0".
    if (!minutes || *minutes < 1)
      return "--interval takes a whole number of minutes from 1 to 10, not " + Quoted(value);
    invocation.interval = static_cast<int>(*minutes);
    return {};
  };
}

Setter SetSensor() {
  return [](Invocation& invocation, const std::string& value) -> std::string {
    const std::optional<std::uint64_t> sensor = ParseWhole(value, 4);
    if (!sensor || *sensor < 1) return "--sensor takes 1, 2, 3 or 4, not " + Quoted(value);
    invocation.sensor = static_cast<int>(*sensor);
    return {};
  };
}

Setter ClockValue(std::size_t index) {
  return [index](Invocation& invocation, const std::string& value) -> std::string {
    // "--pllm 70000" is refused at 65535, while "--hclk 70000" is accepted.
    const std::uint32_t max = index == kWideClockField ? kMaxWideClockField : kMaxClockField;
    const std::optional<std::uint64_t> number = ParseWhole(value, max);
    if (!number) {
      return "--" + std::string(kClockOptions[index]) + " takes a whole number from 0 to " +
             std::to_string(max) + ", not " + Quoted(value);
    }
    invocation.clockValues[index] = static_cast<std::uint32_t>(*number);
    return {};
  };
}

// Order matters: FindOption takes the first entry whose name and scope fit. The two entries named
// "full" never clash, because one is only for settings and the other only for clock.
std::vector<OptionSpec> MakeOptions() {
  std::vector<OptionSpec> options = {
      {"port", true, Scope::PortCommands, {}, SetPorts},
      {"echo", false, Scope::PortCommands, {}, Flag(&Invocation::echo)},
      {"trace",
       true,
       Scope::PortCommands,
       {},
       [](Invocation& invocation, const std::string& value) {
         // The file name is stored before the check, but an empty name fails the parse, so it is
         // never used.
         invocation.traceFile = value;
         return value.empty() ? std::string("--trace takes a file name") : std::string();
       }},
      {"json", false, Scope::All, {}, Flag(&Invocation::json)},
      {"quiet", false, Scope::PortCommands, {}, Flag(&Invocation::quiet)},
      {"wait-loader",
       true,
       Scope::PortCommands,
       {},
       SecondsInto(&Invocation::waitLoaderSeconds, "wait-loader")},
      {"stall", true, Scope::PortCommands, {}, SecondsInto(&Invocation::stallSeconds, "stall")},
      {"yes", false, Scope::Listed, {Command::Upload}, AnswerWith(Answer::Yes)},
      {"no", false, Scope::Listed, {Command::Upload}, AnswerWith(Answer::No)},
      {"interval", true, Scope::Listed, {Command::Settings}, SetInterval()},
      {"full", false, Scope::Listed, {Command::Settings}, Flag(&Invocation::full)},
      {"low-power", false, Scope::Listed, {Command::Settings}, Flag(&Invocation::lowPower)},
      {"sensor", true, Scope::Listed, {Command::Clock}, SetSensor()},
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
    // Ports is the one command that opens no port, so port options are unknown to it.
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

bool IsHelpWord(std::string_view word) { return word == "--help" || word == "-h"; }

// A word that starts with '-' is an option, but for '-' and a digit: a
// negative number, which only the parameters take and the others refuse by
// name.
bool IsOption(const std::string& word) {
  // "-5" is a positional, "-h" and "-x" are options, and a lone "-" is a positional.
  return word.size() >= 2 && word[0] == '-' && !std::isdigit(static_cast<unsigned char>(word[1]));
}

std::string TakeDeviceId(Invocation& invocation, const std::string& word) {
  // The ID stays text, so leading zeros such as "0042" survive.
  if (word.size() != kDeviceIdDigits || !AllDigits(word)) {
    return "the device ID must be exactly four digits (0000 to 9999), not " + Quoted(word);
  }
  invocation.deviceId = word;
  return {};
}

std::string TakeParams(Invocation& invocation, const std::vector<std::string>& words) {
  // Expects exactly kParamCount words, which TakePositionals has already checked.
  for (std::size_t i = 0; i < kParamCount; ++i) {
    const std::optional<std::int32_t> value = ParseSigned32(words[i]);
    if (!value) {
      return "P" + std::to_string(i + 1) + " takes a whole number from -2147483648 to 2147483647, not " +
             Quoted(words[i]);
    }
    invocation.params[i] = *value;
  }
  return {};
}

// What the positional words mean for each command.
std::string TakePositionals(Invocation& invocation, const std::vector<std::string>& words) {
  const auto count = [&](std::size_t wanted, const char* what) -> std::string {
    if (words.size() == wanted) return {};
    if (words.size() < wanted) return std::string("missing ") + what;
    // With too many words, the first extra one is named: "clock 5" reports unexpected '5'.
    return "unexpected " + Quoted(words[wanted]);
  };
  switch (invocation.command) {
    case Command::Upload: {
      std::string error = count(1, "the firmware file");
      if (error.empty()) invocation.file = words[0];
      return error;
    }
    case Command::Id: {
      std::string error = count(1, "the new device ID (four digits)");
      return error.empty() ? TakeDeviceId(invocation, words[0]) : error;
    }
    case Command::Params: {
      std::string error = count(kParamCount, "parameters: params takes six values P1 .. P6");
      return error.empty() ? TakeParams(invocation, words) : error;
    }
    default: return count(0, "");
  }
}

std::string CheckRequired(const Invocation& invocation) {
  if (invocation.command == Command::Ports) return {};
  if (invocation.ports.empty()) return "missing --port N";
  // Checks run in this order, so a clock run without --port reports the port first.
  if (invocation.command == Command::Settings && invocation.interval == 0) return "missing --interval M";
  if (invocation.command != Command::Clock) return {};
  if (invocation.sensor == 0) return "missing --sensor K";
  const bool anyValue = std::any_of(invocation.clockValues.begin(), invocation.clockValues.end(),
                                    [](const auto& value) { return value.has_value(); });
  // --read with no clock values, or values without --read, both pass here.
  if (invocation.readClock && anyValue) return "--read takes no clock values";
  return {};
}

Parsed Fail(std::optional<Command> command, std::string error) {
  return Parsed{std::nullopt, std::move(error), command};
}

// The hint command is helpFor, so --version and the overview carry none.
Parsed Simple(Command what, std::optional<Command> helpFor = std::nullopt) {
  Invocation invocation;
  invocation.command = what;
  invocation.helpFor = helpFor;
  return Parsed{invocation, {}, helpFor};
}

Parsed ParseCommand(Command command, const std::vector<std::string>& args) {
  // Built once, on the first call, and shared by every later parse.
  static const std::vector<OptionSpec> options = MakeOptions();
  Invocation invocation;
  invocation.command = command;
  std::vector<std::string> positionals;
  bool optionsEnd = false;
  // Index 0 is the command word, checked by ParseArguments.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (optionsEnd || !IsOption(word)) {
      positionals.push_back(word);
      continue;
    }
    if (word == "--") {
      optionsEnd = true;
      continue;
    }
    // A single-dash word such as "-x" is never looked up; only IsHelpWord words were handled
    // before.
    if (!word.starts_with("--")) return Fail(command, "unknown option " + word + " for " + args[0]);
    const std::size_t equals = word.find('=');
    // "--stall=5" gives name "stall" and value "5"; "--stall=" gives an empty value, which
    // ParseSeconds refuses.
    const std::string name = word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    const OptionSpec* option = FindOption(options, name, command);
    if (option == nullptr) return Fail(command, "unknown option --" + name + " for " + args[0]);
    std::string value;
    if (equals != std::string::npos) {
      if (!option->takesValue) return Fail(command, "--" + name + " takes no value");
      value = word.substr(equals + 1);
    } else if (option->takesValue) {
      if (i + 1 == args.size()) return Fail(command, "--" + name + " needs a value");
      // The next word is taken even if it looks like an option: "--trace --json" sets the trace
      // file to "--json".
      value = args[++i];
    }
    if (std::string error = option->apply(invocation, value); !error.empty()) return Fail(command, error);
  }
  // Positionals are read only after every option, so options may stand anywhere among them.
  if (std::string error = TakePositionals(invocation, positionals); !error.empty())
    return Fail(command, error);
  if (std::string error = CheckRequired(invocation); !error.empty()) return Fail(command, error);
  return Parsed{invocation, {}, command};
}

// The internal entry: the words of the whole list, run on the one port named.
Parsed ParsePortOfList(const std::vector<std::string>& args) {
  // The expected shape is the entry word, a port, then at least the command word.
  if (args.size() < 3)
    return Fail(std::nullopt, std::string(kPortOfListWord) + " needs a port and a command");
  const std::vector<std::string> words(args.begin() + 2, args.end());
  if (words[0] == kPortOfListWord)
    return Fail(std::nullopt, std::string(kPortOfListWord) + " cannot be nested");
  // The user's words get the same full parse as in the parent, so a child refuses nothing the
  // parent accepted.
  Parsed parsed = ParseArguments(words);
  if (!parsed.invocation) return parsed;
  Invocation& invocation = *parsed.invocation;
  const std::optional<PortTarget> port = ParsePortTarget(args[1]);
  // The port must equal an entry of --port in every field. ArgumentsForPort passes label "COM7",
  // which reparses to the same target; a path reparses unchanged because it holds '/'. An
  // unparsable port is an empty optional and matches nothing.
  const auto listed = std::find(invocation.ports.begin(), invocation.ports.end(), port);
  if (!port || listed == invocation.ports.end()) {
    return Fail(parsed.command,
                std::string(kPortOfListWord) + " names a port not in --port: " + Quoted(args[1]));
  }
  // The child runs on this one port; portOfList makes TraceFileForPort suffix its trace file.
  invocation.ports = {*port};
  invocation.portOfList = true;
  return parsed;
}

}  // namespace

std::optional<PortTarget> ParsePortTarget(std::string_view text) {
  // Any '/' makes a device path, taken verbatim with no number.
  if (text.find('/') != std::string_view::npos)
    return PortTarget{std::string(text), std::nullopt, std::string(text)};
  if (text.starts_with("\\\\.\\")) text.remove_prefix(4);
  // Only a longer word loses its prefix: "com12" becomes "12", giving label "COM12". Plain "COM"
  // stays, fails as digits and gives none.
  if (text.size() > 3) {
    std::string prefix(text.substr(0, 3));
    std::transform(prefix.begin(), prefix.end(), prefix.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (prefix == "COM") text.remove_prefix(3);
  }
  const std::optional<std::uint64_t> number = ParseWhole(text, std::numeric_limits<int>::max());
  // Port 0 is refused; the upper bound is int's maximum, so the cast below cannot overflow.
  if (!number || *number == 0) return std::nullopt;
  const int value = static_cast<int>(*number);
  return PortTarget{"COM" + std::to_string(value), value, {}};
}

std::string_view CommandName(Command command) {
  for (const CommandWord& entry : kCommands) {
    if (entry.command == command) return entry.word;
  }
  // Only Help and Version reach here, since every other command has a word.
  return command == Command::Version ? "version" : "help";
}

bool IsCommandLineWord(std::string_view word) {
  return CommandNamed(word) || IsHelpWord(word) || word == "help" || word == "--version" ||
         word == kPortOfListWord;
}

Parsed ParseArguments(const std::vector<std::string>& args) {
  if (args.empty()) return Fail(std::nullopt, "missing command");
  if (args[0] == kPortOfListWord) return ParsePortOfList(args);
  if (args[0] == "--version") return Simple(Command::Version);
  if (IsHelpWord(args[0]) || args[0] == "help") {
    if (args.size() > 1) {
      // An unknown word after help gives the overview, not an error.
      if (const std::optional<Command> command = CommandNamed(args[1])) return Simple(Command::Help, command);
    }
    return Simple(Command::Help);
  }
  const std::optional<Command> command = CommandNamed(args[0]);
  if (!command) return Fail(std::nullopt, "unknown command " + Quoted(args[0]));
  // Help words after "--" are positionals: "upload -- -h" uploads a file named "-h".
  const auto end = std::find(args.begin() + 1, args.end(), "--");
  // Help wins before any other word is checked, so "upload --bogus -h" shows upload's help.
  if (std::find_if(args.begin() + 1, end, [](const std::string& word) { return IsHelpWord(word); }) != end) {
    return Simple(Command::Help, command);
  }
  return ParseCommand(*command, args);
}

std::vector<std::string> ArgumentsForPort(const std::vector<std::string>& args, const PortTarget& port) {
  // The user's words follow unchanged, so ParsePortOfList can parse them as the parent did.
  std::vector<std::string> result = {std::string(kPortOfListWord), port.label};
  result.insert(result.end(), args.begin(), args.end());
  return result;
}

std::string TraceFileForPort(const std::string& traceFile, const PortTarget& port, bool ofList) {
  // Only a port of a list gets its own name: "log.txt" on COM7 becomes "log.txt.COM7", and on
  // /dev/ttyUSB0 becomes "log.txt.ttyUSB0".
  if (traceFile.empty() || !ofList) return traceFile;
  const std::size_t slash = port.label.find_last_of('/');
  return traceFile + "." + (slash == std::string::npos ? port.label : port.label.substr(slash + 1));
}

}  // namespace tavel::cli
