/*
 * Checks how serial port names become device paths on POSIX: where the ports directory comes from,
 * how a COM number is read from a Win32 device name, and how that number maps to a device node. A
 * COM number is looked up first as a link in the ports directory. Failing that, it follows a fixed
 * scheme of three device families, 32 ports each. The inverse mapping is checked over the whole
 * scheme.
 */
#include "serial/device/port_names.h"

#include <gtest/gtest.h>

#include <optional>

#include "tests/support/ports_dir.h"
#include "tests/support/scoped_env.h"

namespace tavel {
namespace {

using testing::ScopedEnv;
using testing::TempPortsDir;

TEST(PortsDirectory, FollowsTheEnvironment) {
  struct Case {
    const char* name;
    std::optional<std::string> portsDir;
    std::optional<std::string> configHome;
    std::string expected;
  };
  // A non-empty TAVEL_PORTS_DIR wins, and an empty one counts as unset. Next comes XDG_CONFIG_HOME
  // with "/tavel-tool/ports" added. An empty or unset XDG_CONFIG_HOME falls back to HOME plus
  // "/.config/tavel-tool/ports".
  const Case cases[] = {
      {"own variable first", "/srv/ports", "/cfg", "/srv/ports"},
      {"empty own variable is unset", "", "/cfg", "/cfg/tavel-tool/ports"},
      {"configuration home", std::nullopt, "/cfg", "/cfg/tavel-tool/ports"},
      {"empty configuration home", std::nullopt, "", "/home/op/.config/tavel-tool/ports"},
      {"home without configuration home", std::nullopt, std::nullopt, "/home/op/.config/tavel-tool/ports"},
  };
  // HOME is fixed once for every case, so only the two variables under test vary per case.
  const ScopedEnv home("HOME", "/home/op");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScopedEnv portsDir("TAVEL_PORTS_DIR", c.portsDir);
    const ScopedEnv configHome("XDG_CONFIG_HOME", c.configHome);
    EXPECT_EQ(PortsDirectory(), c.expected);
  }
}

TEST(ComNumberFromDeviceName, ReadsTheNumberTheWindowWrote) {
  struct Case {
    std::string name;
    std::optional<int> number;
  };
  // As C++ literals these read \\.\COM7 and so on. A sign is accepted (COM-3 gives -3), and the
  // bare prefix gives 0. A name without the prefix, another device class or a lowercase prefix
  // gives no number.
  const Case cases[] = {
      {"\\\\.\\COM7", 7},     {"\\\\.\\COM12", 12},          {"\\\\.\\COM-3", -3},          {"\\\\.\\COM", 0},
      {"COM7", std::nullopt}, {"\\\\.\\LPT1", std::nullopt}, {"\\\\.\\com7", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ComNumberFromDeviceName(c.name), c.number);
  }
}

TEST(DevicePathForCom, MapsTheFixedSchemeAtItsBorders) {
  // The ports directory is empty here, so only the fixed scheme can answer.
  const TempPortsDir emptyPorts;
  struct Case {
    int number;
    std::string path;
  };
  // 1 to 32 map to ttyS0 to ttyS31, and 33 to 64 to ttyUSB with 33 subtracted (64 gives ttyUSB31).
  // 65 to 96 map to ttyACM with 65 subtracted. Anything at or below 0, or above 96, maps to the
  // empty string.
  const Case cases[] = {
      {1, "/dev/ttyS0"},
      {32, "/dev/ttyS31"},
      {33, "/dev/ttyUSB0"},
      {64, "/dev/ttyUSB31"},
      {65, "/dev/ttyACM0"},
      {96, "/dev/ttyACM31"},
      {97, ""},
      {0, ""},
      {-1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(DevicePathForCom(c.number), c.path);
  }
}

TEST(DevicePathForCom, PortsDirectoryEntryComesFirst) {
  const TempPortsDir ports;
  const std::string toNull = ports.Link(1, "/dev/null");
  // A link for 200 resolves even though the fixed scheme stops at 96.
  const std::string beyondScheme = ports.Link(200, "/dev/null");
  // A link to an unplugged device still names the port, so no other device
  // opens in its place.
  const std::string dangling = ports.Link(33, ports.Path() + "/unplugged");

  EXPECT_EQ(DevicePathForCom(1), toNull);
  EXPECT_EQ(DevicePathForCom(200), beyondScheme);
  EXPECT_EQ(DevicePathForCom(33), dangling);
  // A number with no link in the directory still falls back to the scheme.
  EXPECT_EQ(DevicePathForCom(2), "/dev/ttyS1");
  // A full port name goes through the same directory lookup as a bare number.
  EXPECT_EQ(DevicePathForPortName("\\\\.\\COM1"), toNull);
}

TEST(ComNumberForDevicePath, InvertsTheFixedScheme) {
  const TempPortsDir emptyPorts;
  // Every number the scheme covers must survive the round trip from number to path and back.
  for (int number = 1; number <= 96; ++number) {
    SCOPED_TRACE(number);
    EXPECT_EQ(ComNumberForDevicePath(DevicePathForCom(number)), number);
  }
  // These are rejected in turn: an index past a family's 32, a missing number, a leading zero, a
  // negative index, other device kinds, a path without /dev, and trailing characters.
  const char* outside[] = {"/dev/ttyS32", "/dev/ttyUSB", "/dev/ttyS01", "/dev/ttyACM-1",
                           "/dev/pts/3",  "/dev/tty0",   "ttyS0",       "/dev/ttyS0x"};
  for (const char* path : outside) {
    SCOPED_TRACE(path);
    EXPECT_EQ(ComNumberForDevicePath(path), std::nullopt);
  }
}

}  // namespace
}  // namespace tavel
