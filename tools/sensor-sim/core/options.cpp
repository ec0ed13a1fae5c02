/*
 * Parses command-line arguments against a fixed table of option specs, each holding a name,
 * whether it takes a value, and a captureless function that checks the value and writes it into
 * Options. ParseOptions accepts both "--name=value" and "--name value", stops at the first problem
 * and returns its message, and otherwise returns the options with defaults for anything not given.
 * Shared helpers keep range checks and error wording alike across options. Usage returns the help
 * text, and ToLoaderConfig copies the loader's settings out of the parsed options.
 */
#include "core/options.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace tavel::sim {
namespace {

using Error = std::optional<std::string>;
using Apply = Error (*)(Options&, std::string_view);

// One row of the option table; apply returns an error message or nothing.
struct OptionSpec {
  std::string_view name;
  bool takesValue;
  Apply apply;
};

// Upper bound for every millisecond option: 3,600,000 ms is one hour.
constexpr std::uint64_t kMaxMillis = 3'600'000;
// 65536 blocks, as many as a 16-bit block index can address, of 128 bytes each: 8,388,608 bytes.
constexpr std::uint64_t kMaxImageSize = std::uint64_t{65536} * 128;

// The whole text must be a decimal number inside [min, max]; empty text, a sign, spaces, trailing
// characters such as "10ms" or an overflowing value all fail.
std::optional<std::uint64_t> ParseUnsigned(std::string_view text, std::uint64_t min, std::uint64_t max) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value < min || value > max) {
    return std::nullopt;
  }
  return value;
}

// Accepts forms like "0.5" or "1e-1"; "nan" parses but fails the negated range test because every
// comparison with NaN is false, and "inf" is outside the range.
std::optional<double> ParseRate(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || !(value >= 0 && value <= 1)) {
    return std::nullopt;
  }
  return value;
}

// E.g. "invalid value 'x' for --seed: expected an unsigned 32-bit number".
Error Invalid(std::string_view option, std::string_view value, std::string_view expected) {
  return "invalid value '" + std::string(value) + "' for " + std::string(option) + ": expected " +
         std::string(expected);
}

// The setter chooses the field, so every millisecond option shares one range check and one
// message.
template <typename Setter>
Error SetMillis(std::string_view option, std::string_view value, Setter set) {
  const auto millis = ParseUnsigned(value, 0, kMaxMillis);
  if (!millis) {
    return Invalid(option, value, "milliseconds 0.." + std::to_string(kMaxMillis));
  }
  set(std::chrono::milliseconds{*millis});
  return std::nullopt;
}

// The rate is written only when the whole value parses and lies in 0..1.
Error SetRate(std::string_view option, std::string_view value, double& rate) {
  const auto parsed = ParseRate(value);
  if (!parsed) {
    return Invalid(option, value, "a rate 0..1");
  }
  rate = *parsed;
  return std::nullopt;
}

// Exactly one byte is required. --stall-once only sets stallCode too, so this letter alone already
// turns the stall on.
Error SetStallCode(Options& options, std::string_view value) {
  if (value.size() != 1) {
    return Invalid("--stall-code", value, "one response code letter");
  }
  options.faults.stallCode = value.front();
  return std::nullopt;
}

// The size must equal the number of rows: an extra row fails to compile, while a missing one
// leaves a trailing spec with an empty name and no apply function.
constexpr std::array<OptionSpec, 23> kOptions{{
    {"--com", true,
     [](Options& o, std::string_view v) -> Error {
       // Only the number is stored; the help text quotes the default 100 from Options.
       const auto com = ParseUnsigned(v, 1, 65535);
       if (!com) {
         return Invalid("--com", v, "a port number 1..65535");
       }
       o.com = static_cast<unsigned>(*com);
       return std::nullopt;
     }},
    {"--device", true,
     [](Options& o, std::string_view v) -> Error {
       // Taken as given; the path is not checked here.
       o.device = std::string(v);
       return std::nullopt;
     }},
    {"--pace", false,
     [](Options& o, std::string_view) -> Error {
       o.pace = true;
       return std::nullopt;
     }},
    {"--turnaround", true,
     [](Options& o, std::string_view v) {
       return SetMillis("--turnaround", v, [&o](std::chrono::milliseconds ms) { o.turnaround = ms; });
     }},
    {"--echo", false,
     [](Options& o, std::string_view) -> Error {
       o.echo = true;
       return std::nullopt;
     }},
    {"--announce-ms", true,
     [](Options& o, std::string_view v) {
       return SetMillis("--announce-ms", v, [&o](std::chrono::milliseconds ms) { o.announce = ms; });
     }},
    {"--rerequest", true,
     [](Options& o, std::string_view v) {
       return SetMillis("--rerequest", v, [&o](std::chrono::milliseconds ms) { o.rerequest = ms; });
     }},
    {"--ask-stay", false,
     [](Options& o, std::string_view) -> Error {
       o.askStay = true;
       return std::nullopt;
     }},
    {"--image-out", true,
     [](Options& o, std::string_view v) -> Error {
       o.imageOut = std::string(v);
       return std::nullopt;
     }},
    {"--image-size", true,
     [](Options& o, std::string_view v) -> Error {
       // Zero is allowed and cuts the written image to nothing.
       const auto size = ParseUnsigned(v, 0, kMaxImageSize);
       if (!size) {
         return Invalid("--image-size", v, "a byte count 0.." + std::to_string(kMaxImageSize));
       }
       o.imageSize = static_cast<std::size_t>(*size);
       return std::nullopt;
     }},
    {"--exit-after-q", false,
     [](Options& o, std::string_view) -> Error {
       o.exitAfterQ = true;
       return std::nullopt;
     }},
    {"--seed", true,
     [](Options& o, std::string_view v) -> Error {
       // Any 32-bit value, zero included, is accepted.
       const auto seed = ParseUnsigned(v, 0, 0xFFFF'FFFFu);
       if (!seed) {
         return Invalid("--seed", v, "an unsigned 32-bit number");
       }
       o.seed = static_cast<std::uint32_t>(*seed);
       return std::nullopt;
     }},
    {"--bad-sum", true,
     [](Options& o, std::string_view v) { return SetRate("--bad-sum", v, o.faults.badSum); }},
    {"--repeat", true,
     [](Options& o, std::string_view v) { return SetRate("--repeat", v, o.faults.repeat); }},
    {"--noise", true, [](Options& o, std::string_view v) { return SetRate("--noise", v, o.faults.noise); }},
    {"--drop", true, [](Options& o, std::string_view v) { return SetRate("--drop", v, o.faults.drop); }},
    {"--stall-once", false,
     [](Options& o, std::string_view) -> Error {
       // value_or keeps a letter an earlier --stall-code set, so the two options give the same
       // result in either order.
       o.faults.stallCode = o.faults.stallCode.value_or('N');
       return std::nullopt;
     }},
    {"--stall-code", true, SetStallCode},
    {"--trace", true,
     [](Options& o, std::string_view v) -> Error {
       o.trace = std::string(v);
       return std::nullopt;
     }},
    {"--frames-json", true,
     [](Options& o, std::string_view v) -> Error {
       o.framesJson = std::string(v);
       return std::nullopt;
     }},
    {"--log-file", true,
     [](Options& o, std::string_view v) -> Error {
       o.logFile = std::string(v);
       return std::nullopt;
     }},
    {"--quiet", false,
     [](Options& o, std::string_view) -> Error {
       o.quiet = true;
       return std::nullopt;
     }},
    {"--help", false,
     [](Options& o, std::string_view) -> Error {
       o.help = true;
       return std::nullopt;
     }},
}};

// Linear search with an exact, case-sensitive match; nullptr means the name is not an option.
const OptionSpec* FindOption(std::string_view name) {
  const auto found = std::find_if(kOptions.begin(), kOptions.end(),
                                  [name](const OptionSpec& spec) { return spec.name == name; });
  return found == kOptions.end() ? nullptr : &*found;
}

}  // namespace

// Later duplicates overwrite earlier values, and --help does not stop parsing, so a later bad
// argument still returns an error.
std::variant<Options, std::string> ParseOptions(std::span<const std::string_view> args) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view name = args[i];
    std::optional<std::string_view> inlineValue;
    // Split at the first '=', so "--device=a=b" gives the value "a=b".
    if (const auto equals = name.find('='); equals != std::string_view::npos) {
      inlineValue = name.substr(equals + 1);
      name = name.substr(0, equals);
    }
    const OptionSpec* spec = FindOption(name);
    if (spec == nullptr) {
      // Bare words are not accepted, since every argument is looked up as an option name.
      return "unknown option '" + std::string(name) + "'";
    }
    // Even an empty inline value, as in "--pace=", is refused for a flag.
    if (!spec->takesValue && inlineValue) {
      return "option " + std::string(name) + " takes no value";
    }
    if (spec->takesValue && !inlineValue) {
      // A value-taking option at the end of the list has nothing to consume.
      if (i + 1 == args.size()) {
        return "option " + std::string(name) + " needs a value";
      }
      // The next argument is taken whatever it looks like: "--trace --quiet" sets trace to
      // "--quiet".
      inlineValue = args[++i];
    }
    // Flags get an empty value, which their apply functions ignore.
    if (const Error error = spec->apply(options, inlineValue.value_or(""))) {
      return *error;
    }
  }
  return options;
}

// The defaults quoted in this text repeat those in Options and must be kept in line by hand.
std::string_view Usage() {
  return R"(usage: tavel-sensor-sim [options]
Plays a Tavel sensor's loader on a serial line.

Line:
  --com N            link the pseudo-terminal as COM<N> in the ports directory (default 100)
  --device PATH      use a real serial port instead of a pseudo-terminal
  --pace             emulate 4800-baud timing in both directions
  --turnaround MS    wait MS before each answer (default 0)
  --echo             echo every received byte back at once
Loader:
  --announce-ms MS   announce 'B' every MS while idle in the loader (default 1000, 0: never)
  --rerequest MS     send 'R' when an expected frame has not come within MS (default 0: never)
  --ask-stay         ask with 'Y' after the greeting and until 's' arrives
  --image-out FILE   write the uploaded image to FILE on 'q'
  --image-size N     cut the written image to N bytes
  --exit-after-q     exit after answering 'q'
Faults (seeded, deterministic):
  --seed N           seed of the fault generators (default 4800)
  --bad-sum RATE     'T' answers with a wrong payload sum, RATE 0..1
  --repeat RATE      'R' instead of an answer
  --noise RATE       stray bytes (never '~') before a frame
  --drop RATE        drop outgoing bytes, per byte
  --stall-once       send only half of the first 'N' answer
  --stall-code C     stall the first answer with code C instead of 'N' (implies --stall-once)
Output:
  --trace FILE       append the line trace to FILE, in the records of the tool's TAVEL_TRACE
  --frames-json FILE one JSON line per frame in either direction, with first and last byte times
  --log-file FILE    also write the readable log to FILE
  --quiet            no readable log on stdout
  --help             show this text
)";
}

// Millisecond fields convert to the loader's microseconds through chrono, e.g. 5 ms becomes 5000
// µs; the port, device, seed, fault and output options are not part of LoaderConfig.
LoaderConfig ToLoaderConfig(const Options& options) {
  LoaderConfig config;
  config.pace = options.pace;
  config.turnaround = options.turnaround;
  config.echo = options.echo;
  config.announce = options.announce;
  config.rerequest = options.rerequest;
  config.askStay = options.askStay;
  config.imageSize = options.imageSize;
  config.exitAfterQ = options.exitAfterQ;
  return config;
}

}  // namespace tavel::sim
