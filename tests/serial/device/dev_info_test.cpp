/*
 * Tests CDevInfo on a temporary ports directory, where each COMn entry is a link that may lead to
 * a device. ListComPorts walks the set the way callers do, calling Open and then EnumNext, reading
 * each port's name and two properties. The tests check which entries are listed, under what name,
 * and that the friendly name is the canonical device path. Tests that need one of the machine's
 * own serial ports skip when it shows none.
 */
#include "serial/device/dev_info.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <vector>

#include "serial/device/enum_serial.h"
#include "serial/device/port_names.h"
#include "tests/support/ports_dir.h"
#include "tests/support/pseudo_terminal.h"
#include "text/text.h"

namespace tavel {
namespace {

using testing::PseudoTerminal;
using testing::TempPortsDir;

struct Listed {
  std::string portName;
  std::optional<std::string> friendlyName;
  std::optional<std::string> manufacturer;
};

std::optional<std::string> Property(CDevInfo& info, std::uint32_t code) {
  PropertyBuffer buffer;
  // Prefilling with '#' makes any part of the buffer that GetProperty did not write show up in the
  // result instead of reading as zeros.
  buffer.fill('#');
  if (!info.GetProperty(code, buffer)) return std::nullopt;
  return std::string(buffer.data());
}

std::vector<Listed> ListComPorts() {
  std::vector<Listed> ports;
  CDevInfo info;
  EXPECT_TRUE(info.Open());
  while (info.EnumNext()) {
    // Preset so the check below proves a refused name is cleared to empty rather than left as it
    // was.
    std::string name = "stale";
    if (!info.GetPortName(name)) {
      EXPECT_EQ(name, "");
      continue;
    }
    ports.push_back({name, Property(info, kSpdrpFriendlyName), Property(info, kSpdrpMfg)});
  }
  return ports;
}

std::vector<Listed> Named(const std::vector<Listed>& ports, const std::string& name) {
  std::vector<Listed> found;
  for (const Listed& port : ports) {
    if (port.portName == name) found.push_back(port);
  }
  return found;
}

TEST(CDevInfo, ListsPortsDirectoryEntriesThatLeadToADevice) {
  PseudoTerminal pty;
  ASSERT_TRUE(pty.IsOpen());
  const TempPortsDir ports;
  // COM40 leads to a live pseudo-terminal, COM41 to a missing file, COM007 has a leading zero and
  // COMx has no number; only COM40 may be listed.
  ports.Link(40, pty.SlavePath());
  ports.Link(41, ports.Path() + "/unplugged");
  ports.LinkNamed("COM007", "/dev/null");
  ports.LinkNamed("COMx", "/dev/null");

  const std::vector<Listed> listed = ListComPorts();
  const std::vector<Listed> com40 = Named(listed, "COM40");
  ASSERT_EQ(com40.size(), 1u);
  // The friendly name is the device path with links resolved, and a plain device has no
  // manufacturer.
  EXPECT_EQ(com40[0].friendlyName, std::filesystem::canonical(pty.SlavePath()).string());
  EXPECT_EQ(com40[0].manufacturer, std::nullopt);
  EXPECT_TRUE(Named(listed, "COM41").empty());
  EXPECT_TRUE(Named(listed, "COM007").empty());
  EXPECT_TRUE(Named(listed, "COMx").empty());

  // CEnumSerial must see the same entry, with the number 40 taken from its name.
  CEnumSerial table;
  table.Enumerate();
  bool found = false;
  for (std::int32_t i = 0; i < table.PortCount; ++i) {
    found = found || (table.Ports[i].PortName == "COM40" && table.Ports[i].PortNumber == 40);
  }
  EXPECT_TRUE(found);
}

TEST(CDevInfo, DeviceThatAnEntryNamesIsListedOnceUnderTheEntry) {
  const TempPortsDir ports;
  std::optional<Listed> systemPort;
  std::string device;
  for (const Listed& port : ListComPorts()) {
    // The three letters COM are cut off before the number is read; an empty device path means the
    // system has no device for that number.
    device = DevicePathForCom(DecimalValue(std::string_view(port.portName).substr(3)));
    if (!device.empty()) {
      systemPort = port;
      break;
    }
  }
  if (!systemPort) GTEST_SKIP() << "this machine shows no serial device of its own";

  // Once COM90 names the system's device, that device is listed only under COM90, not also under
  // its own name.
  ports.Link(90, device);
  const std::vector<Listed> listed = ListComPorts();
  EXPECT_TRUE(Named(listed, systemPort->portName).empty());
  const std::vector<Listed> com90 = Named(listed, "COM90");
  ASSERT_EQ(com90.size(), 1u);
  EXPECT_EQ(com90[0].friendlyName, std::filesystem::canonical(device).string());
}

// The first port that the system itself shows under a COM number, if any.
std::optional<Listed> SystemComPort() {
  // Listing while an empty ports directory is held means only the system's own ports are seen.
  const TempPortsDir empty;
  for (const Listed& port : ListComPorts()) {
    if (!DevicePathForCom(DecimalValue(std::string_view(port.portName).substr(3))).empty()) return port;
  }
  return std::nullopt;
}

TEST(CDevInfo, AnEntryThatTakesASystemPortsNumberIsTheOnlyLineOfThatNumber) {
  const std::optional<Listed> systemPort = SystemComPort();
  if (!systemPort) GTEST_SKIP() << "this machine shows no serial device of its own";
  const int number = DecimalValue(std::string_view(systemPort->portName).substr(3));
  PseudoTerminal pty;
  ASSERT_TRUE(pty.IsOpen());
  struct Case {
    const char* entry;
    std::optional<std::string> listedDevice;  // none: the number is not listed
  };
  const Case cases[] = {
      {"an adapter", std::filesystem::canonical(pty.SlavePath()).string()},
      {"nothing (unplugged)", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    const TempPortsDir ports;
    // The entry takes the system port's number and leads either to the pseudo-terminal or to
    // nothing; a dangling entry still hides the system port of that number.
    ports.Link(number, c.listedDevice ? pty.SlavePath() : ports.Path() + "/unplugged");
    const std::vector<Listed> lines = Named(ListComPorts(), systemPort->portName);
    ASSERT_EQ(lines.size(), c.listedDevice ? 1u : 0u);
    if (c.listedDevice) {
      EXPECT_EQ(lines[0].friendlyName, c.listedDevice);
    }
  }
}

TEST(CDevInfo, PropertyThatDoesNotFitIsNotRead) {
  const TempPortsDir ports;
  struct Case {
    int com;
    std::size_t length;
    bool fits;
  };
  const Case cases[] = {{50, 259, true}, {51, 260, false}};
  for (const Case& c : cases) {
    const std::string prefix = ports.Path() + "/t";
    // Padding the prefix with 'x' makes the target path exactly the case's length: 259 characters
    // must be read whole, and 260 must not be read at all, though the port is still listed.
    const std::string target = prefix + std::string(c.length - prefix.size(), 'x');
    std::ofstream(target) << "x";
    ports.Link(c.com, target);
  }
  const std::vector<Listed> listed = ListComPorts();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const std::vector<Listed> port = Named(listed, "COM" + std::to_string(c.com));
    ASSERT_EQ(port.size(), 1u);
    ASSERT_EQ(port[0].friendlyName.has_value(), c.fits);
    if (c.fits) {
      EXPECT_EQ(port[0].friendlyName->size(), c.length);
    }
  }
}

}  // namespace
}  // namespace tavel
