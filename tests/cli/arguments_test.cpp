/*
 * Tests ParseArguments against command lines it must accept, checking the Invocation fields it
 * fills, and against lines it must refuse, checking that the error contains a given fragment.
 * Three parameterized suites drive the table cases: Accepted runs each case's own check lambda,
 * while Refused and BadNumbers search the error text. Separate tests cover how ArgumentsForPort
 * and TraceFileForPort prepare a child run for one port of a list, which words ParsePortTarget
 * takes as a port, and that HelpText for nine commands names the command and lists the exit codes.
 */
#include "cli/arguments.h"

#include <gtest/gtest.h>

#include <functional>

#include "cli/help_texts.h"

namespace tavel::cli {
namespace {

using Words = std::vector<std::string>;

// Reduces each port to its number, with -1 for a device path that has none, so a case can compare
// a port list by number alone; "com3,4,COM007" gives {3, 4, 7}.
std::vector<int> Numbers(const std::vector<PortTarget>& ports) {
  std::vector<int> numbers;
  for (const PortTarget& port : ports) numbers.push_back(port.number.value_or(-1));
  return numbers;
}

// The case's name becomes the test's name. The args are the words ParseArguments receives,
// starting at the command or a global option. The check inspects the Invocation that results.
struct GoodCase {
  const char* name;
  Words args;
  std::function<void(const Invocation&)> check;
};

// Lets gtest print a failing case by its name rather than as the raw bytes of a struct holding a
// std::function.
void PrintTo(const GoodCase& good, std::ostream* out) { *out << good.name; }

class Accepted : public ::testing::TestWithParam<GoodCase> {};

// ASSERT stops the test before check dereferences an empty invocation, and it prints the parser's
// message for the failure.
TEST_P(Accepted, ReadsTheWords) {
  const Parsed parsed = ParseArguments(GetParam().args);
  ASSERT_TRUE(parsed.invocation) << parsed.error;
  GetParam().check(*parsed.invocation);
}

// The last argument names each instantiated test after its case, so case names must be unique and
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Cases, Accepted,
    ::testing::Values(
        GoodCase{
            "Version", {"--version"}, [](const Invocation& i) { EXPECT_EQ(i.command, Command::Version); }},
        GoodCase{"HelpAlone",
                 {"--help"},
                 [](const Invocation& i) {
                   EXPECT_EQ(i.command, Command::Help);
                   // With no command before it, --help gives the general help, so helpFor stays
                   // empty.
                   EXPECT_FALSE(i.helpFor);
                 }},
        GoodCase{"HelpOfACommandWinsOverMissingOptions",
                 {"upload", "--help"},
                 [](const Invocation& i) {
                   // A help flag after a command turns the run into Command::Help for that
                   // command, even though upload's required --port and file are missing.
                   EXPECT_EQ(i.command, Command::Help);
                   EXPECT_EQ(i.helpFor, Command::Upload);
                 }},
        GoodCase{"UploadWithDefaults",
                 {"upload", "--port", "7", "fw.bin"},
                 [](const Invocation& i) {
                   EXPECT_EQ(i.command, Command::Upload);
                   // A bare number becomes the target named COM7 with number 7 and an empty device
                   // path.
                   EXPECT_EQ(i.ports, (std::vector<PortTarget>{{"COM7", 7, ""}}));
                   EXPECT_FALSE(i.portOfList);
                   EXPECT_EQ(i.file, "fw.bin");
                   EXPECT_EQ(i.answer, Answer::None);
                   // These are the defaults when neither --wait-loader nor --stall is given: 30
                   // and 10 seconds.
                   EXPECT_EQ(i.waitLoaderSeconds, 30);
                   EXPECT_EQ(i.stallSeconds, 10);
                   EXPECT_FALSE(i.echo);
                   EXPECT_FALSE(i.json);
                 }},
        GoodCase{"ComNameWithEqualsAndYes",
                 {"upload", "--port=COM7", "fw.bin", "--yes"},
                 [](const Invocation& i) {
                   // The "--port=COM7" form parses the same as a separate value word.
                   EXPECT_EQ(Numbers(i.ports), std::vector<int>{7});
                   EXPECT_EQ(i.answer, Answer::Yes);
                 }},
        GoodCase{"PortListInAnyCaseAndNo",
                 {"upload", "--port", "com3,4,COM007", "fw.bin", "--no"},
                 [](const Invocation& i) {
                   // The COM prefix is accepted in any case and leading zeros are dropped, so
                   // "COM007" gives 7.
                   EXPECT_EQ(Numbers(i.ports), (std::vector<int>{3, 4, 7}));
                   EXPECT_EQ(i.answer, Answer::No);
                 }},
        GoodCase{"SettingsWithBothBoxes",
                 {"settings", "--interval", "5", "--full", "--low-power", "--port", "12"},
                 [](const Invocation& i) {
                   // Options may come in any order; --port is last here.
                   EXPECT_EQ(i.interval, 5);
                   EXPECT_TRUE(i.full);
                   EXPECT_TRUE(i.lowPower);
                 }},
        GoodCase{"IntervalAtItsBoundsWithLeadingZeros",
                 {"settings", "--port", "12", "--interval", "010"},
                 [](const Invocation& i) {
                   // "010" is read as decimal ten, the interval's upper bound, not as octal eight.
                   EXPECT_EQ(i.interval, 10);
                   EXPECT_FALSE(i.full);
                 }},
        GoodCase{"DevicePathAndWindowsNames",
                 {"settings", "--port", "/dev/ttyUSB0,\\\\.\\COM12,com3", "--interval", "1"},
                 [](const Invocation& i) {
                   // A device path keeps no number and repeats itself as the device path. The
                   // \\.\COM12 form is reduced to COM12 with no path.
                   EXPECT_EQ(i.ports, (std::vector<PortTarget>{{"/dev/ttyUSB0", std::nullopt, "/dev/ttyUSB0"},
                                                               {"COM12", 12, ""},
                                                               {"COM3", 3, ""}}));
                 }},
        GoodCase{"DeviceIdTextAsGiven",
                 {"id", "--port", "12", "0042"},
                 [](const Invocation& i) { EXPECT_EQ(i.deviceId, "0042"); }},
        GoodCase{"ClockRead",
                 {"clock", "--port", "12", "--sensor", "2", "--read"},
                 [](const Invocation& i) {
                   EXPECT_EQ(i.sensor, 2);
                   EXPECT_TRUE(i.readClock);
                 }},
        GoodCase{"ClockWriteFullIsTheFieldNotTheSignal",
                 {"clock", "--port", "12", "--sensor", "4", "--pllm", "8", "--hclk=100", "--full", "3"},
                 [](const Invocation& i) {
                   // For clock, --full is a field taking a value and lands in clockValues[7];
                   // i.full, the settings switch, stays false.
                   EXPECT_FALSE(i.readClock);
                   EXPECT_EQ(i.clockValues[0], 8u);
                   // A clock field that is not given tests false, while given fields compare equal
                   // to their numbers.
                   EXPECT_FALSE(i.clockValues[1]);
                   EXPECT_EQ(i.clockValues[4], 100u);
                   EXPECT_EQ(i.clockValues[7], 3u);
                   EXPECT_FALSE(i.full);
                 }},
        GoodCase{"ClockFieldsAtTheirWidths",
                 {"clock", "--port", "12", "--sensor", "1", "--pllm", "65535", "--hclk", "4294967295",
                  "--ahb", "0"},
                 [](const Invocation& i) {
                   // The largest value of each width is accepted (65535 for the 16-bit fields,
                   // 4294967295 for hclk), and zero is accepted as the least.
                   EXPECT_EQ(i.clockValues[0], 65535u);
                   EXPECT_EQ(i.clockValues[4], 4294967295u);
                   EXPECT_EQ(i.clockValues[3], 0u);
                 }},
        GoodCase{
            "ParamsWithNegativeValuesAndTheirBounds",
            {"params", "--port", "12", "-2147483648", "-2", "0", "4", "5", "2147483647"},
            [](const Invocation& i) {
              // The least int32 is written as -2147483647 - 1 because the literal 2147483648 does
              // not fit an int before it is negated. Negative words here are read as values, not
              // options.
              EXPECT_EQ(i.params, (std::array<std::int32_t, 6>{-2147483647 - 1, -2, 0, 4, 5, 2147483647}));
            }},
        GoodCase{"ParamsAfterTheEndOfOptions",
                 {"params", "--port", "12", "--", "-1", "0", "0", "0", "0", "0"},
                 [](const Invocation& i) { EXPECT_EQ(i.params[0], -1); }},
        GoodCase{"ShortHelpOfACommand",
                 {"settings", "-h"},
                 [](const Invocation& i) {
                   // -h works the same way --help does.
                   EXPECT_EQ(i.command, Command::Help);
                   EXPECT_EQ(i.helpFor, Command::Settings);
                 }},
        GoodCase{"QuietAndSecondsAsAnyNumber",
                 {"exit-loader", "--port", "7", "--quiet", "--stall", "1e1"},
                 [](const Invocation& i) {
                   // --stall accepts any decimal form, so "1e1" is ten seconds, whereas --interval
                   // refuses "1e1".
                   EXPECT_TRUE(i.quiet);
                   EXPECT_EQ(i.stallSeconds, 10);
                 }},
        GoodCase{"OnePortOfAListRunsThatPortAlone",
                 {"--port-of-list", "COM4", "upload", "--port", "3,com4", "fw.bin"},
                 [](const Invocation& i) {
                   // --port-of-list COM4 narrows the list "3,com4" to COM4 alone, matching the
                   // name whatever its case.
                   EXPECT_EQ(i.ports, (std::vector<PortTarget>{{"COM4", 4, ""}}));
                   EXPECT_TRUE(i.portOfList);
                   EXPECT_EQ(i.file, "fw.bin");
                 }},
        GoodCase{"CommonOptions",
                 {"link-test", "--port", "12", "--echo", "--trace", "t.log", "--json", "--wait-loader", "2.5",
                  "--stall=0.5"},
                 [](const Invocation& i) {
                   EXPECT_TRUE(i.echo);
                   EXPECT_EQ(i.traceFile, "t.log");
                   EXPECT_TRUE(i.json);
                   // 2.5 and 0.5 are exact in binary, so EXPECT_EQ on these doubles compares
                   // exactly.
                   EXPECT_EQ(i.waitLoaderSeconds, 2.5);
                   EXPECT_EQ(i.stallSeconds, 0.5);
                 }},
        GoodCase{"PortsTakesJson", {"ports", "--json"}, [](const Invocation& i) { EXPECT_TRUE(i.json); }},
        GoodCase{"Monitor",
                 {"monitor", "--port", "12"},
                 [](const Invocation& i) { EXPECT_EQ(i.command, Command::Monitor); }},
        GoodCase{"ExitLoader",
                 {"exit-loader", "--port", "COM12"},
                 [](const Invocation& i) { EXPECT_EQ(i.command, Command::ExitLoader); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Each case holds words and a fragment that must appear in the error, so a case need not match the
// wording around it.
struct BadCase {
  Words args;
  std::string error;  // a part of the message
};

class Refused : public ::testing::TestWithParam<BadCase> {};

// A refusal must leave no invocation, and the full error is printed when the fragment is missing.
TEST_P(Refused, SaysWhy) {
  const Parsed parsed = ParseArguments(GetParam().args);
  EXPECT_FALSE(parsed.invocation);
  EXPECT_NE(parsed.error.find(GetParam().error), std::string::npos) << parsed.error;
}

// Covered: missing or unknown words, malformed port lists (including an empty entry, and one port
// given twice as both 3 and COM3), options the command does not take, and seconds that are zero,
// too large or not numbers.
INSTANTIATE_TEST_SUITE_P(
    Cases, Refused,
    ::testing::Values(
        BadCase{{}, "missing command"}, BadCase{{"flash"}, "unknown command 'flash'"},
        BadCase{{"upload", "fw.bin"}, "missing --port"},
        BadCase{{"upload", "--port", "7"}, "missing the firmware file"},
        BadCase{{"upload", "--port", "7", "a.bin", "b.bin"}, "unexpected 'b.bin'"},
        BadCase{{"upload", "--port", "7", "a.bin", "--yes", "--no"}, "exclude each other"},
        BadCase{{"settings", "--port", "7"}, "missing --interval"},
        BadCase{{"settings", "--port", "7", "--interval"}, "--interval needs a value"},
        BadCase{{"settings", "--port", "x7", "--interval", "5"}, "not 'x7'"},
        BadCase{{"settings", "--port", "COM", "--interval", "5"}, "not 'COM'"},
        BadCase{{"settings", "--port", "3,,4", "--interval", "5"}, "not ''"},
        BadCase{{"settings", "--port", "3,COM3", "--interval", "5"}, "COM3 twice"},
        BadCase{{"settings", "--port", "7", "--interval", "5", "--yes"}, "unknown option --yes"},
        BadCase{{"ports", "--port", "7"}, "unknown option --port"},
        BadCase{{"id", "--port", "7"}, "missing the new device ID"},
        BadCase{{"clock", "--port", "7", "--read"}, "missing --sensor"},
        BadCase{{"clock", "--port", "7", "--sensor", "5", "--read"}, "--sensor takes 1, 2, 3 or 4"},
        BadCase{{"clock", "--port", "7", "--sensor", "1", "--read", "--pllm", "8"},
                "--read takes no clock values"},
        BadCase{{"params", "--port", "7", "1", "2", "3"}, "params takes six values"},
        BadCase{{"link-test", "--port", "7", "--stall", "0"}, "--stall takes a number of seconds"},
        BadCase{{"link-test", "--port", "7", "--wait-loader", "1s"}, "not '1s'"},
        BadCase{{"link-test", "--port", "7", "--echo=1"}, "--echo takes no value"},
        BadCase{{"link-test", "--port", "7", "--trace="}, "--trace takes a file name"},
        BadCase{{"link-test", "--port", "7", "--stall", "1e300"}, "at most 86400"},
        BadCase{{"link-test", "--port", "7", "--wait-loader", "nan"}, "not 'nan'"},
        // One process per port: a repeated --port or a port named twice is refused.
        BadCase{{"settings", "--interval", "5", "--port", "101", "--port", "102"},
                "--port may be given once"},
        BadCase{{"settings", "--interval", "5", "--port", "101", "--port", "101"},
                "--port may be given once"},
        BadCase{{"settings", "--interval", "5", "--port", "3,3"}, "COM3 twice"},
        BadCase{{"settings", "--interval", "5", "--port", "/dev/ttyUSB0,/dev/ttyUSB0"}, "/dev/ttyUSB0 twice"},
        BadCase{{"settings", "--interval", "5", "--port", "0"}, "not '0'"},
        BadCase{{"settings", "--interval", "5", "--port", "-3"}, "not '-3'"},
        BadCase{{"--port-of-list", "COM5", "settings", "--interval", "5", "--port", "3,4"}, "not in --port"},
        BadCase{{"--port-of-list", "COM3", "--port-of-list", "COM3", "settings"}, "cannot be nested"},
        BadCase{{"--port-of-list", "COM3"}, "needs a port and a command"}));

// Every number reaches the sensor exactly as given, or the command is refused
// by name before anything is opened.
struct NumberCase {
  Words args;
  // The fragment names the option or parameter and its allowed range.
  std::string error;
};

// Runs the same check as Refused; these cases exercise only the number rules.
class BadNumbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(BadNumbers, AreRefusedNamingTheWordAndItsRange) {
  const Parsed parsed = ParseArguments(GetParam().args);
  EXPECT_FALSE(parsed.invocation);
  EXPECT_NE(parsed.error.find(GetParam().error), std::string::npos) << parsed.error;
}

// Each prefix ends where the word under test goes: after --interval, as the id's value, or before
// a clock option.
const Words kSettings = {"settings", "--port", "7", "--interval"};
const Words kId = {"id", "--port", "7"};
const Words kClock = {"clock", "--port", "7", "--sensor", "1"};

// Takes words by value so each case appends to its own copy of the shared prefix.
Words With(Words words, const Words& more) {
  words.insert(words.end(), more.begin(), more.end());
  return words;
}

// Six params with the fourth as the word under test, so the error must name P4.
Words Params(const std::string& fourth) { return {"params", "--port", "7", "1", "2", "3", fourth, "5", "6"}; }

// The cases show that interval takes only plain digits from 1 to 10, with no sign, space, point or
// exponent. The id takes exactly four digits, leading zeros kept. Clock fields take 0 to 65535,
// hclk up to 4294967295, and a 23-digit value is refused rather than wrapped. Params take the
// int32 range, and "--5" reads as an unknown option.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadNumbers,
    ::testing::Values(
        NumberCase{With(kSettings, {"3.5"}), "from 1 to 10, not '3.5'"},
        NumberCase{With(kSettings, {"1e1"}), "from 1 to 10, not '1e1'"},
        NumberCase{With(kSettings, {"0"}), "from 1 to 10, not '0'"},
        NumberCase{With(kSettings, {"11"}), "from 1 to 10, not '11'"},
        NumberCase{With(kSettings, {"-1"}), "from 1 to 10, not '-1'"},
        NumberCase{With(kSettings, {"+5"}), "from 1 to 10, not '+5'"},
        NumberCase{With(kSettings, {" 5"}), "from 1 to 10, not ' 5'"},
        NumberCase{With(kSettings, {"abc"}), "from 1 to 10, not 'abc'"},
        NumberCase{With(kSettings, {""}), "from 1 to 10, not ''"},
        NumberCase{With(kId, {"12a4"}), "exactly four digits (0000 to 9999), not '12a4'"},
        NumberCase{With(kId, {"-123"}), "exactly four digits (0000 to 9999), not '-123'"},
        NumberCase{With(kId, {"0x12"}), "exactly four digits (0000 to 9999), not '0x12'"},
        NumberCase{With(kId, {"123"}), "exactly four digits (0000 to 9999), not '123'"},
        NumberCase{With(kId, {"12345"}), "exactly four digits (0000 to 9999), not '12345'"},
        NumberCase{With(kId, {"١٢٣٤"}), "exactly four digits"},
        NumberCase{With(kClock, {"--pllm", "65536"}),
                   "--pllm takes a whole number from 0 to 65535, not '65536'"},
        NumberCase{With(kClock, {"--plln", "12a"}), "--plln takes a whole number from 0 to 65535, not '12a'"},
        NumberCase{With(kClock, {"--smpl", "-1"}), "--smpl takes a whole number from 0 to 65535, not '-1'"},
        NumberCase{With(kClock, {"--hclk", "4294967296"}),
                   "--hclk takes a whole number from 0 to 4294967295"},
        NumberCase{With(kClock, {"--hclk", "99999999999999999999999"}), "from 0 to 4294967295"},
        NumberCase{With(kClock, {"--full", ""}), "--full takes a whole number from 0 to 65535, not ''"},
        NumberCase{{"clock", "--port", "7", "--sensor", "1.0", "--read"},
                   "--sensor takes 1, 2, 3 or 4, not '1.0'"},
        NumberCase{{"clock", "--port", "7", "--sensor", "0", "--read"},
                   "--sensor takes 1, 2, 3 or 4, not '0'"},
        NumberCase{Params("x"), "P4 takes a whole number from -2147483648 to 2147483647, not 'x'"},
        NumberCase{Params("2147483648"), "P4 takes a whole number from -2147483648 to 2147483647"},
        NumberCase{Params("-2147483649"), "P4 takes a whole number from -2147483648 to 2147483647"},
        NumberCase{Params("99999999999"), "not '99999999999'"},
        NumberCase{Params("--5"), "unknown option --5"}, NumberCase{Params("-"), "not '-'"},
        NumberCase{Params("1.5"), "not '1.5'"}, NumberCase{Params("+7"), "not '+7'"}));

// A port of a list gets the user's words unchanged behind the entry that
// names its port, and a trace file of its own.
TEST(OnePortOfAList, TakesTheUsersWordsBehindItsPort) {
  const Words args = {"upload", "--port", "3,/dev/ttyUSB1", "fw.bin", "--trace", "t.log"};
  const PortTarget port{"/dev/ttyUSB1", std::nullopt, "/dev/ttyUSB1"};
  // ArgumentsForPort puts --port-of-list and the port's name in front and leaves the user's words,
  // including "--trace t.log", exactly as typed.
  const Words child = ArgumentsForPort(args, port);
  EXPECT_EQ(child, (Words{"--port-of-list", "/dev/ttyUSB1", "upload", "--port", "3,/dev/ttyUSB1", "fw.bin",
                          "--trace", "t.log"}));
  // Parsing the child's words yields that one port only, so the child runs it as if it were named
  // alone.
  const Parsed parsed = ParseArguments(child);
  ASSERT_TRUE(parsed.invocation) << parsed.error;
  EXPECT_EQ(parsed.invocation->ports, std::vector<PortTarget>{port});
  // For a port of a list, the trace name gets a suffix: the device path's last part, or the COM
  // name.
  EXPECT_EQ(TraceFileForPort("t.log", port, true), "t.log.ttyUSB1");
  EXPECT_EQ(TraceFileForPort("t.log", {"COM3", 3, ""}, true), "t.log.COM3");
  // With the third argument false, the trace name is left unchanged.
  EXPECT_EQ(TraceFileForPort("t.log", {"COM3", 3, ""}, false), "t.log");
  // An empty trace name stays empty, so no trace file is made for any port.
  EXPECT_EQ(TraceFileForPort("", {"COM3", 3, ""}, true), "");
}

TEST(PortTarget, TakesTheWindowsNumberTheComNameOrADevicePath) {
  EXPECT_EQ(ParsePortTarget("7"), (PortTarget{"COM7", 7, ""}));
  EXPECT_EQ(ParsePortTarget("007"), (PortTarget{"COM7", 7, ""}));
  EXPECT_EQ(ParsePortTarget("Com12"), (PortTarget{"COM12", 12, ""}));
  EXPECT_EQ(ParsePortTarget("\\\\.\\COM12"), (PortTarget{"COM12", 12, ""}));
  EXPECT_EQ(ParsePortTarget("/dev/serial/by-id/usb-FTDI_1"),
            (PortTarget{"/dev/serial/by-id/usb-FTDI_1", std::nullopt, "/dev/serial/by-id/usb-FTDI_1"}));
  // Refused: signed numbers, trailing letters, zero, a bare COM, an empty word, a number with too
  // many digits, and a device name without its /dev path.
  for (const char* bad : {"-7", "+7", "7a", "0", "COM", "", "99999999999", "ttyUSB0"}) {
    EXPECT_FALSE(ParsePortTarget(bad)) << bad;
  }
}

// For each command listed, the help text must contain "tavel-cli" followed by the command's name,
// plus each exit-code line.
TEST(Help, EveryCommandHasItsTextWithTheExitCodes) {
  for (Command command : {Command::Ports, Command::Upload, Command::Settings, Command::Id, Command::Clock,
                          Command::Params, Command::LinkTest, Command::ExitLoader, Command::Monitor}) {
    const std::string text = HelpText(command);
    EXPECT_NE(text.find("tavel-cli " + std::string(CommandName(command))), std::string::npos) << text;
    // Each code line starts with a newline and two spaces, and the code is padded to a fixed
    // column before its meaning, so the test also pins the table's layout.
    for (const char* code : {"\n  9    the line went away", "\n  1    failed", "\n  10   echo mode",
                             "\n  130  interrupted", "\n  143  interrupted"}) {
      EXPECT_NE(text.find(code), std::string::npos) << code;
    }
    // The help lists --stall S exactly when the command is not Ports, in line with ports refusing
    // --port.
    EXPECT_EQ(text.find("--stall S") != std::string::npos, command != Command::Ports);
  }
}

}  // namespace
}  // namespace tavel::cli
