/*
 * Tests CEnumSerial's table without the system. FakeDevInfo offers the same calls as CDevInfo over
 * a list of devices, EnumerateWith fills the table from it, and SortByPortNumber orders it. The
 * tests compare ListEntry's text and each record's number. The cases cover which names are kept,
 * the order, a table of at most twenty records, a set that will not open, and sorting only the
 * counted records.
 */
#include "serial/device/enum_serial.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace tavel {
namespace {

struct FakeDevice {
  std::string portName;
  std::optional<std::string> friendlyName = "Port";
  std::optional<std::string> manufacturer = "Maker";
};

// Stands in for the system's device set with the operations of CDevInfo.
class FakeDevInfo {
 public:
  // opens is what Open returns, so a set that refuses to open can be tested.
  explicit FakeDevInfo(std::vector<FakeDevice> devices, bool opens = true)
      : devices_(std::move(devices)), opens_(opens) {}

  bool Open() { return opens_; }

  // The index starts at the largest size_t, so the first call wraps it to 0; each call moves to
  // the next device and says whether one is left.
  bool EnumNext() { return ++index_ < devices_.size(); }

  bool GetPortName(std::string& name) {
    name = devices_[index_].portName;
    // The name goes through KeepComPortName, and its result decides whether the port is kept.
    return KeepComPortName(name);
  }

  bool GetProperty(std::uint32_t property, PropertyBuffer& buffer) {
    // The friendly name answers kSpdrpFriendlyName and the manufacturer answers any other code; a
    // missing value reports failure and leaves the buffer as it was.
    const std::optional<std::string>& text =
        property == kSpdrpFriendlyName ? devices_[index_].friendlyName : devices_[index_].manufacturer;
    if (!text) return false;
    std::copy(text->begin(), text->end(), buffer.begin());
    buffer[text->size()] = '\0';
    return true;
  }

 private:
  std::vector<FakeDevice> devices_;
  bool opens_;
  std::size_t index_ = static_cast<std::size_t>(-1);
};

std::vector<std::pair<std::string, int>> Listed(const CEnumSerial& table) {
  std::vector<std::pair<std::string, int>> lines;
  for (std::int32_t i = 0; i < table.PortCount; ++i) {
    lines.emplace_back(ListEntry(table.Ports[i]), table.Ports[i].PortNumber);
  }
  return lines;
}

std::vector<FakeDevice> NumberedPorts(int from, int to) {
  std::vector<FakeDevice> devices;
  const int step = from <= to ? 1 : -1;
  // Counts from from to to inclusive in either direction: (20, 1) gives COM20 down to COM1.
  for (int n = from; n != to + step; n += step) devices.push_back({"COM" + std::to_string(n)});
  return devices;
}

std::vector<int> NumbersOf(const CEnumSerial& table) {
  std::vector<int> numbers;
  for (std::int32_t i = 0; i < table.PortCount; ++i) numbers.push_back(table.Ports[i].PortNumber);
  return numbers;
}

TEST(CEnumSerial, ListsComPortsByNumber) {
  struct Case {
    const char* name;
    std::vector<FakeDevice> devices;
    std::vector<std::pair<std::string, int>> lines;
  };
  // An entry is the name, friendly name and manufacturer joined by single spaces, and a missing
  // property leaves its place empty, as in "COM3  "; a bare COM gets number 0, and equal numbers
  // keep the system's order.
  const Case cases[] = {
      {"by number, not by text",
       {{"COM10"}, {"COM3"}, {"COM1"}},
       {{"COM1 Port Maker", 1}, {"COM3 Port Maker", 3}, {"COM10 Port Maker", 10}}},
      {"parallel port passed over", {{"LPT1"}, {"COM2"}}, {{"COM2 Port Maker", 2}}},
      {"small letters passed over", {{"com5"}, {"COM6"}}, {{"COM6 Port Maker", 6}}},
      {"equal numbers keep the system's order",
       {{"COM4", "first"}, {"COM2"}, {"COM4", "second"}},
       {{"COM2 Port Maker", 2}, {"COM4 first Maker", 4}, {"COM4 second Maker", 4}}},
      {"no digits is number 0", {{"COM3"}, {"COM"}}, {{"COM Port Maker", 0}, {"COM3 Port Maker", 3}}},
      {"no manufacturer", {{"COM3", "USB Serial", std::nullopt}}, {{"COM3 USB Serial ", 3}}},
      {"no properties", {{"COM3", std::nullopt, std::nullopt}}, {{"COM3  ", 3}}},
      {"no ports", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CEnumSerial table;
    FakeDevInfo devices(c.devices);
    table.EnumerateWith(devices);
    table.SortByPortNumber();
    EXPECT_EQ(Listed(table), c.lines);
  }
}

TEST(CEnumSerial, HoldsTwentyPorts) {
  CEnumSerial table;
  // Given in reverse, all twenty ports fit and come out as 1 to 20.
  FakeDevInfo twenty(NumberedPorts(20, 1));
  table.EnumerateWith(twenty);
  table.SortByPortNumber();
  std::vector<int> oneToTwenty;
  for (int n = 1; n <= 20; ++n) oneToTwenty.push_back(n);
  EXPECT_EQ(NumbersOf(table), oneToTwenty);
}

TEST(CEnumSerial, KeepsTheTwentyLowestNumbersOfMore) {
  // COM100 down to COM76 are 25 ports, and with COM2 and COM1 that makes 27; the twenty lowest are
  // 1, 2 and 76 to 93, though the two lowest arrive last.
  std::vector<FakeDevice> devices = NumberedPorts(100, 76);
  devices.push_back({"COM2"});
  devices.push_back({"COM1"});
  CEnumSerial table;
  FakeDevInfo many(devices);
  table.EnumerateWith(many);
  table.SortByPortNumber();
  std::vector<int> expected = {1, 2};
  for (int n = 76; n <= 93; ++n) expected.push_back(n);
  EXPECT_EQ(NumbersOf(table), expected);
}

TEST(CEnumSerial, KeepsThePreviousTableWhenNoSetOpens) {
  CEnumSerial table;
  FakeDevInfo first({{"COM3"}, {"COM1"}});
  table.EnumerateWith(first);
  const auto before = Listed(table);

  FakeDevInfo refused({{"COM9"}}, false);
  // A set that will not open leaves the earlier table of COM3 and COM1 in place rather than
  // emptying it.
  table.EnumerateWith(refused);
  EXPECT_EQ(Listed(table), before);
}

TEST(CEnumSerial, SortMovesOnlyValidRecordsBySignedNumber) {
  struct Case {
    const char* name;
    std::vector<int> numbers;
    std::int32_t count;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {"reversed", {3, 2, 1}, 3, {"c", "b", "a"}},
      {"negative before zero", {0, -5, 7}, 3, {"b", "a", "c"}},
      {"equal numbers keep their order", {2, 1, 2, 1}, 4, {"b", "d", "a", "c"}},
      {"records past the count untouched", {9, 8, 1}, 2, {"b", "a", "c"}},
      {"one record", {5, 1}, 1, {"a", "b"}},
      {"no records", {5, 1}, 0, {"a", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CEnumSerial table;
    for (std::size_t i = 0; i < c.numbers.size(); ++i) {
      // Records are named a, b, c in place. Only the first count of them are sorted, by signed
      // number and stably, so with a count of 2 the third record stays where it is.
      table.Ports[i] = {std::string(1, static_cast<char>('a' + i)), "f", "m", c.numbers[i]};
    }
    table.PortCount = c.count;
    table.SortByPortNumber();
    std::vector<std::string> order;
    for (std::size_t i = 0; i < c.numbers.size(); ++i) order.push_back(table.Ports[i].PortName);
    EXPECT_EQ(order, c.order);
  }
}

}  // namespace
}  // namespace tavel
