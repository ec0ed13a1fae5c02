#include "cli/arguments.h"

#include <gtest/gtest.h>

#include <functional>

#include "cli/help_texts.h"

namespace tavel::cli {
namespace {

using Words = std::vector<std::string>;

struct GoodCase {
  const char* name;
  Words args;
  std::function<void(const Invocation&)> check;
};

void PrintTo(const GoodCase& good, std::ostream* out) { *out << good.name; }

class Accepted : public ::testing::TestWithParam<GoodCase> {};

TEST_P(Accepted, ReadsTheWords) {
  const Parsed parsed = ParseArguments(GetParam().args);
  ASSERT_TRUE(parsed.invocation) << parsed.error;
  GetParam().check(*parsed.invocation);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Accepted,
    ::testing::Values(
        GoodCase{
            "NoWordsIsTheWindow", {}, [](const Invocation& i) { EXPECT_EQ(i.command, Command::Window); }},
        GoodCase{"HelpAlone",
                 {"--help"},
                 [](const Invocation& i) {
                   EXPECT_EQ(i.command, Command::Help);
                   EXPECT_FALSE(i.helpFor);
                 }},
        GoodCase{"HelpOfACommandWinsOverMissingOptions",
                 {"upload", "--help"},
                 [](const Invocation& i) {
                   EXPECT_EQ(i.command, Command::Help);
                   EXPECT_EQ(i.helpFor, Command::Upload);
                 }},
        GoodCase{"UploadWithDefaults",
                 {"upload", "--port", "7", "fw.bin"},
                 [](const Invocation& i) {
                   EXPECT_EQ(i.command, Command::Upload);
                   EXPECT_EQ(i.ports, std::vector<int>{7});
                   EXPECT_EQ(i.file, "fw.bin");
                   EXPECT_EQ(i.answer, Answer::None);
                   EXPECT_EQ(i.waitLoaderSeconds, 30);
                   EXPECT_EQ(i.stallSeconds, 10);
                   EXPECT_FALSE(i.echo);
                   EXPECT_FALSE(i.json);
                 }},
        GoodCase{"ComNameWithEqualsAndYes",
                 {"upload", "--port=COM7", "fw.bin", "--yes"},
                 [](const Invocation& i) {
                   EXPECT_EQ(i.ports, std::vector<int>{7});
                   EXPECT_EQ(i.answer, Answer::Yes);
                 }},
        GoodCase{"PortListInAnyCaseAndNo",
                 {"upload", "--port", "com3,4,COM007", "fw.bin", "--no"},
                 [](const Invocation& i) {
                   EXPECT_EQ(i.ports, (std::vector<int>{3, 4, 7}));
                   EXPECT_EQ(i.answer, Answer::No);
                 }},
        GoodCase{"SettingsWithBothBoxes",
                 {"settings", "--interval", "5", "--full", "--low-power", "--port", "12"},
                 [](const Invocation& i) {
                   EXPECT_EQ(i.interval, "5");
                   EXPECT_TRUE(i.full);
                   EXPECT_TRUE(i.lowPower);
                 }},
        GoodCase{"IntervalTextIsLeftToTheWindow",
                 {"settings", "--port", "12", "--interval", "abc"},
                 [](const Invocation& i) {
                   EXPECT_EQ(i.interval, "abc");
                   EXPECT_FALSE(i.full);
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
                   EXPECT_FALSE(i.readClock);
                   EXPECT_EQ(i.clockValues[0], "8");
                   EXPECT_FALSE(i.clockValues[1]);
                   EXPECT_EQ(i.clockValues[4], "100");
                   EXPECT_EQ(i.clockValues[7], "3");
                   EXPECT_FALSE(i.full);
                 }},
        GoodCase{"ParamsWithANegativeValue",
                 {"params", "--port", "12", "1", "-2", "3", "4", "5", "1000"},
                 [](const Invocation& i) {
                   EXPECT_EQ(i.params, (std::array<std::string, 6>{"1", "-2", "3", "4", "5", "1000"}));
                 }},
        GoodCase{"ParamsAfterTheEndOfOptions",
                 {"params", "--port", "12", "--", "--1", "0", "0", "0", "0", "0"},
                 [](const Invocation& i) { EXPECT_EQ(i.params[0], "--1"); }},
        GoodCase{"CommonOptions",
                 {"link-test", "--port", "12", "--echo", "--trace", "t.log", "--json", "--wait-loader", "2.5",
                  "--stall=0.5"},
                 [](const Invocation& i) {
                   EXPECT_TRUE(i.echo);
                   EXPECT_EQ(i.traceFile, "t.log");
                   EXPECT_TRUE(i.json);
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

struct BadCase {
  Words args;
  std::string error;  // a part of the message
};

class Refused : public ::testing::TestWithParam<BadCase> {};

TEST_P(Refused, SaysWhy) {
  const Parsed parsed = ParseArguments(GetParam().args);
  EXPECT_FALSE(parsed.invocation);
  EXPECT_NE(parsed.error.find(GetParam().error), std::string::npos) << parsed.error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refused,
    ::testing::Values(
        BadCase{{"flash"}, "unknown command 'flash'"}, BadCase{{"upload", "fw.bin"}, "missing --port"},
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
        BadCase{{"link-test", "--port", "7", "--trace="}, "--trace takes a file name"}));

struct PortCase {
  Words args;
  int port;
  Words expected;
};

class OnePortOfAList : public ::testing::TestWithParam<PortCase> {};

TEST_P(OnePortOfAList, NamesThatPortAndItsOwnTrace) {
  EXPECT_EQ(ArgumentsForPort(GetParam().args, GetParam().port), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OnePortOfAList,
    ::testing::Values(PortCase{{"upload", "--port", "3,4", "fw.bin", "--trace", "t.log", "--yes"},
                               4,
                               {"upload", "--port", "4", "fw.bin", "--trace", "t.log.COM4", "--yes"}},
                      PortCase{{"upload", "--port=COM3,COM4", "--trace=t.log", "fw.bin"},
                               3,
                               {"upload", "--port=3", "--trace=t.log.COM3", "fw.bin"}},
                      PortCase{{"settings", "--interval", "5", "--port", "3,4"},
                               3,
                               {"settings", "--interval", "5", "--port", "3"}}));

TEST(PortNumber, TakesTheWindowsNumberOrTheComName) {
  EXPECT_EQ(ParsePortNumber("7"), 7);
  EXPECT_EQ(ParsePortNumber("007"), 7);
  EXPECT_EQ(ParsePortNumber("Com12"), 12);
  EXPECT_FALSE(ParsePortNumber("-7"));
  EXPECT_FALSE(ParsePortNumber("+7"));
  EXPECT_FALSE(ParsePortNumber("7a"));
  EXPECT_FALSE(ParsePortNumber("99999999999"));
}

TEST(Help, EveryCommandHasItsTextWithTheExitCodes) {
  for (Command command : {Command::Ports, Command::Upload, Command::Settings, Command::Id, Command::Clock,
                          Command::Params, Command::LinkTest, Command::ExitLoader, Command::Monitor}) {
    const std::string text = HelpText(command);
    EXPECT_NE(text.find("tavel-tool " + std::string(CommandName(command))), std::string::npos) << text;
    EXPECT_NE(text.find("9  the line went away"), std::string::npos);
    EXPECT_EQ(text.find("--stall S") != std::string::npos, command != Command::Ports);
  }
}

}  // namespace
}  // namespace tavel::cli
