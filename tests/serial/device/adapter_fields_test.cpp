/*
 * Tests the helpers that turn what the system reports about a serial adapter into its fields. Each
 * test is a table of inputs with expected results, traced per input so a failing row is named.
 */
#include "serial/device/adapter_fields.h"

#include <gtest/gtest.h>

#include <string>

namespace tavel {
namespace {

TEST(AdapterFields, NameIsTheDatabasesElseTheDevicesOwnWithSpaces) {
  struct Case {
    const char* fromDatabase;
    const char* fromDevice;
    const char* expected;
  };
  // The database's name wins when it is not empty; otherwise the device's own name is used with
  // each underscore made a space, and two empty names give an empty one.
  const Case cases[] = {
      {"FT232 Serial (UART) IC", "FT232R_USB_UART", "FT232 Serial (UART) IC"},
      {"", "FT232R_USB_UART", "FT232R USB UART"},
      {"Future_Technology", "FTDI", "Future_Technology"},  // the database's name is not rewritten
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fromDatabase) + " / " + c.fromDevice);
    EXPECT_EQ(ChooseName(c.fromDatabase, c.fromDevice), c.expected);
  }
}

TEST(AdapterFields, UsbIdIsFourLowerCaseHexDigitsOrNothing) {
  struct Case {
    const char* id;
    const char* expected;
  };
  // Only exactly four hex digits pass, and they are lower-cased: "10C4" gives "10c4", while three
  // digits, five digits, "0x10" or a non-hex letter give nothing.
  const Case cases[] = {
      {"0403", "0403"}, {"10C4", "10c4"}, {"eA60", "ea60"}, {"", ""},
      {"403", ""},      {"04031", ""},    {"0x10", ""},     {"04g3", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(UsbId(c.id), c.expected);
  }
}

TEST(AdapterFields, StableLinkIsTheFirstByIdLink) {
  struct Case {
    const char* devlinks;
    const char* expected;
  };
  // The first space-separated link under /dev/serial/by-id/ with a name after that prefix is
  // returned, so a by-id-old directory, the bare prefix or no by-id link at all give nothing.
  const Case cases[] = {
      {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0 "
       "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0",
       "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"},
      {"/dev/serial/by-id/usb-a-if00 /dev/serial/by-id/usb-b-if00", "/dev/serial/by-id/usb-a-if00"},
      {"/dev/serial/by-path/platform-3f215040.serial /dev/gps0", ""},
      {"/dev/serial/by-id-old/usb-a /dev/serial/by-id/", ""},
      {"/dev/serial/by-id/usb-a ", "/dev/serial/by-id/usb-a"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.devlinks);
    EXPECT_EQ(ByIdLink(c.devlinks), c.expected);
  }
}

TEST(AdapterFields, HardwareIdGivesVendorAndProduct) {
  struct Case {
    const char* hardwareId;
    const char* vendor;
    const char* product;
  };
  // The key matches in either case and its value ends at the next '&'; the value must be four hex
  // digits, so "VID_04" gives no vendor while the product still comes through.
  const Case cases[] = {
      {"FTDIBUS\\COMPORT&VID_0403&PID_6001", "0403", "6001"},
      {"USB\\VID_10C4&PID_EA60&REV_0100", "10c4", "ea60"},
      {"usb\\vid_1a86&pid_7523", "1a86", "7523"},
      {"USB\\VID_04&PID_6001", "", "6001"},
      {"ACPI\\PNP0501", "", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hardwareId);
    EXPECT_EQ(HardwareIdField(c.hardwareId, "VID_"), c.vendor);
    EXPECT_EQ(HardwareIdField(c.hardwareId, "PID_"), c.product);
  }
}

TEST(AdapterFields, SerialNumberFromTheInstanceId) {
  struct Case {
    const char* instanceId;
    const char* expected;
  };
  // The serial is the part after the last backslash unless it holds '&'; for FTDIBUS ids it is the
  // third '+' field less its last character, so "A50285BIA" gives "A50285BI".
  const Case cases[] = {
      {"USB\\VID_10C4&PID_EA60\\0001", "0001"},
      {"usb\\vid_2341&pid_0043\\85734323231351E0A1C1", "85734323231351E0A1C1"},
      {"USB\\VID_1A86&PID_7523\\5&2A3B4C5D&0&2", ""},         // no serial: Windows made one up
      {"USB\\VID_2341&PID_8036&MI_00\\6&3A1B2C&0&0000", ""},  // an interface of a composite device
      {"FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000", "A50285BI"},
      {"FTDIBUS\\VID_0403+PID_6010+FT4ZS6I4B\\0000", "FT4ZS6I4"},
      {"FTDIBUS\\VID_0403+PID_6001\\0000", ""},
      {"ACPI\\PNP0501\\1", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.instanceId);
    EXPECT_EQ(SerialFromInstanceId(c.instanceId), c.expected);
  }
}

}  // namespace
}  // namespace tavel
