/*
 * Checks how command-line arguments become Options and a LoaderConfig, covering defaults, every
 * option, refused input and the --stall-once default. It also checks how the ports directory is
 * chosen from environment variables, which the tests supply through a lookup function instead of
 * the real environment.
 */
#include "core/options.h"
#include "core/ports_dir.h"
#include "sim_fixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace tavel::sim {
namespace {

using fixtures::PrintTo;

std::variant<Options, std::string> Parse(std::initializer_list<std::string_view> args) {
  const std::vector<std::string_view> list(args);
  return ParseOptions(list);
}

// On a parse error, this records a failure with the parser's message and returns default Options,
// so the calling test still runs its checks.
Options Parsed(std::initializer_list<std::string_view> args) {
  auto result = Parse(args);
  if (auto* error = std::get_if<std::string>(&result)) {
    ADD_FAILURE() << *error;
    return {};
  }
  return std::get<Options>(result);
}

TEST(Options, DefaultsWithoutArguments) {
  const Options options = Parsed({});
  EXPECT_EQ(options.com, 100u);
  EXPECT_EQ(options.announce, std::chrono::milliseconds{1000});
  EXPECT_EQ(options.rerequest, std::chrono::milliseconds{0});
  EXPECT_FALSE(options.device || options.pace || options.echo || options.quiet);
  EXPECT_FALSE(options.faults.stallCode.has_value());
}

// The argument list uses both "--name value" and "--name=value" forms, and each form must reach
// its field.
TEST(Options, EveryOptionReachesItsField) {
  const Options o = Parsed({"--com",
                            "7",
                            "--device=/dev/ttyUSB1",
                            "--pace",
                            "--turnaround",
                            "25",
                            "--echo",
                            "--announce-ms",
                            "0",
                            "--rerequest=900",
                            "--ask-stay",
                            "--image-out",
                            "fw.bin",
                            "--image-size",
                            "129",
                            "--exit-after-q",
                            "--seed",
                            "99",
                            "--bad-sum",
                            "0.25",
                            "--repeat",
                            "1",
                            "--noise",
                            "0.5",
                            "--drop",
                            "0.01",
                            "--stall-code",
                            "T",
                            "--trace",
                            "t.jsonl",
                            "--frames-json",
                            "f.jsonl",
                            "--log-file",
                            "l.txt",
                            "--quiet"});
  EXPECT_EQ(o.com, 7u);
  EXPECT_EQ(o.device, "/dev/ttyUSB1");
  EXPECT_TRUE(o.pace && o.echo && o.askStay && o.exitAfterQ && o.quiet);
  EXPECT_EQ(o.turnaround, std::chrono::milliseconds{25});
  EXPECT_EQ(o.announce, std::chrono::milliseconds{0});
  EXPECT_EQ(o.rerequest, std::chrono::milliseconds{900});
  EXPECT_EQ(o.imageOut, "fw.bin");
  EXPECT_EQ(o.imageSize, 129u);
  EXPECT_EQ(o.seed, 99u);
  EXPECT_DOUBLE_EQ(o.faults.badSum, 0.25);
  EXPECT_DOUBLE_EQ(o.faults.repeat, 1.0);
  EXPECT_DOUBLE_EQ(o.faults.noise, 0.5);
  EXPECT_DOUBLE_EQ(o.faults.drop, 0.01);
  EXPECT_EQ(o.faults.stallCode, 'T');
  EXPECT_EQ(o.trace, "t.jsonl");
  EXPECT_EQ(o.framesJson, "f.jsonl");
  EXPECT_EQ(o.logFile, "l.txt");
}

// --stall-once sets 'N' only when no stall code was chosen, even if --stall-once comes after
// --stall-code.
TEST(Options, StallOnceDefaultsToTheBlockAnswerButKeepsAChosenCode) {
  EXPECT_EQ(Parsed({"--stall-once"}).faults.stallCode, 'N');
  EXPECT_EQ(Parsed({"--stall-code", "G", "--stall-once"}).faults.stallCode, 'G');
}

TEST(Options, LoaderConfigCarriesTheLoaderOptions) {
  const LoaderConfig config =
      ToLoaderConfig(Parsed({"--pace", "--turnaround", "3", "--rerequest", "4", "--image-size", "5"}));
  EXPECT_TRUE(config.pace);
  EXPECT_EQ(config.turnaround, std::chrono::milliseconds{3});
  EXPECT_EQ(config.rerequest, std::chrono::milliseconds{4});
  EXPECT_EQ(config.imageSize, 5u);
}

class OptionError : public ::testing::TestWithParam<std::vector<std::string_view>> {};

TEST_P(OptionError, IsRefused) { EXPECT_TRUE(std::holds_alternative<std::string>(ParseOptions(GetParam()))); }

// Each of these is refused: an unknown option, a missing value, a com of 0, a number with trailing
// characters, a rate outside 0 to 1 or nan, a negative turnaround, a seed of 2^32, a stall code
// longer than one character, and a value given to a plain flag.
INSTANTIATE_TEST_SUITE_P(Options, OptionError,
                         ::testing::Values(std::vector<std::string_view>{"--bogus"},
                                           std::vector<std::string_view>{"--com"},
                                           std::vector<std::string_view>{"--com", "0"},
                                           std::vector<std::string_view>{"--com", "12x"},
                                           std::vector<std::string_view>{"--noise", "1.5"},
                                           std::vector<std::string_view>{"--drop", "-0.1"},
                                           std::vector<std::string_view>{"--repeat", "nan"},
                                           std::vector<std::string_view>{"--turnaround", "-5"},
                                           std::vector<std::string_view>{"--seed", "4294967296"},
                                           std::vector<std::string_view>{"--stall-code", "NN"},
                                           std::vector<std::string_view>{"--pace=1"}));

using Env = std::map<std::string, std::string>;

// An empty expected path means the lookup must fail with an error message.
struct PortsDirCase {
  const char* name;
  Env env;
  std::string expected;
};

class PortsDirectory : public ::testing::TestWithParam<PortsDirCase> {};

TEST_P(PortsDirectory, FollowsTheEnvironment) {
  const Env& env = GetParam().env;
  // The lookup returns null for an unset name, and a pointer to the stored string for a set one.
  const auto dir = FindPortsDirectory([&env](const char* name) -> const char* {
    const auto found = env.find(name);
    return found == env.end() ? nullptr : found->second.c_str();
  });
  if (GetParam().expected.empty()) {
    EXPECT_TRUE(std::holds_alternative<std::string>(dir));
  } else {
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(dir));
    EXPECT_EQ(std::get<std::filesystem::path>(dir), GetParam().expected);
  }
}

// TAVEL_PORTS_DIR wins when it is set and non-empty. Otherwise XDG_CONFIG_HOME gives
// X/tavel-tool/ports, and failing that HOME gives H/.config/tavel-tool/ports. An empty value
// counts as unset, and with nothing set the result is an error.
INSTANTIATE_TEST_SUITE_P(
    Options, PortsDirectory,
    ::testing::Values(PortsDirCase{"explicit", {{"TAVEL_PORTS_DIR", "/p"}, {"HOME", "/h"}}, "/p"},
                      PortsDirCase{"empty_explicit_falls_back",
                                   {{"TAVEL_PORTS_DIR", ""}, {"XDG_CONFIG_HOME", "/x"}},
                                   "/x/tavel-tool/ports"},
                      PortsDirCase{"empty_xdg_uses_home",
                                   {{"XDG_CONFIG_HOME", ""}, {"HOME", "/h"}},
                                   "/h/.config/tavel-tool/ports"},
                      PortsDirCase{"nothing_set", {}, ""}),
    [](const auto& named) { return std::string(named.param.name); });

}  // namespace
}  // namespace tavel::sim
