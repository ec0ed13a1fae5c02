// The Win32 port on a null-modem cable: COM10 and COM11 are two
// pseudo-terminals joined back to back, linked in the Wine prefix; the
// cable is pulled through the script that joins them (TAVEL_NULL_MODEM).
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "serial/device/serial_port.h"
#include "tests/support/pseudo_terminal.h"

namespace tavel {
namespace {

const std::string kToolSide = "\\\\.\\COM10";
const std::string kSensorSide = "\\\\.\\COM11";

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

// Every byte value that a cooked or flow-controlled line would alter.
Bytes BinaryFrame() {
  Bytes frame = {0x7E, 0x0D, 0x0A, 0x11, 0x13, 0x7F, 0x00, 0xFF,
                 0x03, 0x04, 0x1A, 0x1C, 0x08, 0x15, 0x17, 0x12};
  for (std::size_t i = frame.size(); i < 140; ++i) frame.push_back(static_cast<std::uint8_t>(i * 37));
  return frame;
}

std::unique_ptr<SerialPort> OpenAt4800(const std::string& name) {
  OpenResult opened = OpenSerialPort(name);
  EXPECT_EQ(opened.failure, OpenFailure::None) << name << ": " << opened.reason;
  if (!opened.port) return nullptr;
  LineFormat format;
  EXPECT_TRUE(opened.port->ReadFormat(format));
  format.baudRate = 4800;
  format.dataBits = 8;
  format.parity = Parity::None;
  format.stopBits = StopBits::One;
  EXPECT_TRUE(opened.port->WriteFormat(format));
  EXPECT_TRUE(opened.port->PurgeReceive());  // what an earlier test left on the cable
  return std::move(opened.port);
}

bool WriteAll(SerialPort& port, const Bytes& bytes) {
  std::uint32_t written = 0;
  return port.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()), written) &&
         written == bytes.size();
}

Bytes ReadUpTo(SerialPort& port, std::size_t count) {
  Bytes bytes(count);
  std::uint32_t got = 0;
  EXPECT_TRUE(port.Read(bytes.data(), static_cast<std::uint32_t>(count), got));
  bytes.resize(got);
  return bytes;
}

bool UnderWine() { return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr; }

bool WakeIsSet(const SerialPort& port, DWORD ms = 0) {
  return WaitForSingleObject(static_cast<HANDLE>(port.WakeEvent()), ms) == WAIT_OBJECT_0;
}

long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The port's state as another program sees it once the port is closed.
DCB StateOf(const std::string& name) {
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  const HANDLE handle =
      CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(handle, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(GetCommState(handle, &dcb));
  CloseHandle(handle);
  return dcb;
}

void LeaveState(const std::string& name, DCB dcb) {
  const HANDLE handle =
      CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(SetCommState(handle, &dcb));
  CloseHandle(handle);
}

TEST(Win32SerialPort, FramesCrossTheLineByteForByteBothWays) {
  const auto tool = OpenAt4800(kToolSide);
  const auto sensor = OpenAt4800(kSensorSide);
  ASSERT_TRUE(tool && sensor);
  const Bytes frame = BinaryFrame();
  ASSERT_TRUE(WriteAll(*tool, frame));
  EXPECT_EQ(ReadUpTo(*sensor, frame.size()), frame);
  ASSERT_TRUE(WriteAll(*sensor, frame));
  EXPECT_EQ(ReadUpTo(*tool, frame.size()), frame);
}

TEST(Win32SerialPort, FormatChangesOnlyRateFramingAndFlowControl) {
  DCB left = StateOf(kToolSide);
  left.BaudRate = 9600;
  left.StopBits = TWOSTOPBITS;
  left.fOutxCtsFlow = TRUE;
  left.fOutX = TRUE;
  left.fInX = TRUE;
  left.XonChar = 0x21;  // not ours to change
  LeaveState(kToolSide, left);

  OpenResult opened = OpenSerialPort(kToolSide);
  ASSERT_TRUE(opened.port) << opened.reason;
  LineFormat format;
  ASSERT_TRUE(opened.port->ReadFormat(format));
  EXPECT_EQ(format.baudRate, 9600u);
  EXPECT_EQ(format.stopBits, StopBits::Two);
  format.baudRate = 4800;
  format.stopBits = StopBits::One;
  ASSERT_TRUE(opened.port->WriteFormat(format));
  ASSERT_TRUE(opened.port->Close());

  const DCB now = StateOf(kToolSide);
  EXPECT_EQ(now.BaudRate, 4800u);
  EXPECT_EQ(now.ByteSize, 8);
  EXPECT_EQ(now.Parity, NOPARITY);
  EXPECT_EQ(now.StopBits, ONESTOPBIT);
  EXPECT_FALSE(now.fOutxCtsFlow);
  EXPECT_FALSE(now.fOutX);
  EXPECT_FALSE(now.fInX);
  EXPECT_EQ(now.XonChar, 0x21);
}

TEST(Win32SerialPort, SecondOpenIsRefusedUntilTheFirstCloses) {
  if (UnderWine()) GTEST_SKIP() << "Wine lets a COM port be opened twice; Windows refuses the second open";
  OpenResult first = OpenSerialPort(kToolSide);
  ASSERT_TRUE(first.port) << first.reason;
  const OpenResult second = OpenSerialPort(kToolSide);
  EXPECT_FALSE(second.port);
  EXPECT_EQ(second.failure, OpenFailure::Busy) << second.reason;
  EXPECT_TRUE(first.port->Close());
  EXPECT_TRUE(OpenSerialPort(kToolSide).port);
}

TEST(Win32SerialPort, QueueCountsAndPurgeDiscardsWaitingBytes) {
  const auto tool = OpenAt4800(kToolSide);
  const auto sensor = OpenAt4800(kSensorSide);
  ASSERT_TRUE(tool && sensor);
  ASSERT_TRUE(WriteAll(*sensor, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  QueueStatus status;
  const auto deadline = Clock::now() + std::chrono::seconds(2);
  while (tool->QueryStatus(status) && status.cbInQue < 10 && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(status.cbInQue, 10u);
  EXPECT_EQ(status.cbOutQue, 0u);
  EXPECT_TRUE(tool->PurgeReceive());
  ASSERT_TRUE(tool->QueryStatus(status));
  EXPECT_EQ(status.cbInQue, 0u);
  ASSERT_TRUE(WriteAll(*sensor, {0x42}));
  EXPECT_EQ(ReadUpTo(*tool, 1), Bytes{0x42});
}

// A read takes what arrives across short gaps, and ends short only once the
// line has been silent for its bound - whatever timeouts the port had before.
TEST(Win32SerialPort, ReadEndsShortOnlyAfterTheSilenceBound) {
  struct Case {
    const char* name;
    int gapMs;
    std::size_t expected;
  };
  const Case cases[] = {
      {"gap shorter than the bound", 300, 10},
      {"gap longer than the bound", 2500, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto tool = OpenAt4800(kToolSide);
    const auto sensor = OpenAt4800(kSensorSide);
    ASSERT_TRUE(tool && sensor);
    std::thread sender([&] {
      WriteAll(*sensor, {1, 2, 3});
      std::this_thread::sleep_for(std::chrono::milliseconds(c.gapMs));
      WriteAll(*sensor, {4, 5, 6, 7, 8, 9, 10});
    });
    const auto start = Clock::now();
    const Bytes got = ReadUpTo(*tool, 10);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    sender.join();
    EXPECT_EQ(got.size(), c.expected);
    if (c.expected == 3) {
      EXPECT_GE(took.count(), static_cast<long long>(kReadSilenceMs) - 50);
      EXPECT_LT(took.count(), c.gapMs);
      EXPECT_EQ(ReadUpTo(*tool, 7).size(), 7u);  // the rest, late, is still read
    }
  }
}

TEST(Win32SerialPort, ReadOnASilentLineReturnsNothingAfterTheBound) {
  const auto tool = OpenAt4800(kToolSide);
  ASSERT_TRUE(tool);
  ASSERT_TRUE(tool->PurgeReceive());
  const auto start = Clock::now();
  EXPECT_EQ(ReadUpTo(*tool, 10).size(), 0u);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  EXPECT_GE(took.count(), static_cast<long long>(kReadSilenceMs) - 50);
  EXPECT_LT(took.count(), static_cast<long long>(kReadSilenceMs) * 3);
}

// The event an event loop watches is set exactly while input waits: by the
// first byte to come, and again after a read or a purge only if bytes remain.
TEST(Win32SerialPort, WakeEventIsSetWhileInputWaits) {
  const auto tool = OpenAt4800(kToolSide);
  const auto sensor = OpenAt4800(kSensorSide);
  ASSERT_TRUE(tool && sensor);
  struct Step {
    const char* name;
    std::function<void()> act;
    bool set;
  };
  const std::vector<Step> steps = {
      {"quiet line", [] {}, false},
      {"three bytes come",
       [&] {
         ASSERT_TRUE(WriteAll(*sensor, {1, 2, 3}));
       },
       true},
      {"queried",
       [&] {
         QueueStatus status;
         ASSERT_TRUE(tool->QueryStatus(status));
         EXPECT_EQ(status.cbInQue, 3u);
       },
       true},
      {"one read, two left", [&] { EXPECT_EQ(ReadUpTo(*tool, 1), Bytes{1}); }, true},
      {"the rest read",
       [&] {
         EXPECT_EQ(ReadUpTo(*tool, 2), (Bytes{2, 3}));
       },
       false},
      {"a byte comes", [&] { ASSERT_TRUE(WriteAll(*sensor, {4})); }, true},
      {"purged", [&] { EXPECT_TRUE(tool->PurgeReceive()); }, false},
      {"a byte after the purge", [&] { ASSERT_TRUE(WriteAll(*sensor, {5})); }, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    // Set within a moment when it should be; a wrongly set event is set at once.
    EXPECT_EQ(WakeIsSet(*tool, step.set ? 2000 : 200), step.set);
  }
  EXPECT_EQ(ReadUpTo(*tool, 1), Bytes{5});
}

// The wait for the rest of a frame: it ends once the count has come, or at
// its bound on a line that stays short of it.
TEST(Win32SerialPort, WaitForInputEndsAtTheCountOrItsBound) {
  struct Case {
    const char* name;
    Bytes first;
    Bytes later;
    long long atLeastMs;
    long long underMs;
  };
  const Case cases[] = {
      {"the count comes in two parts", Bytes(30, 0x11), Bytes(40, 0x22), 250, 1500},
      {"the count never comes", Bytes(30, 0x11), {}, 400, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto tool = OpenAt4800(kToolSide);
    const auto sensor = OpenAt4800(kSensorSide);
    ASSERT_TRUE(tool && sensor);
    ASSERT_TRUE(WriteAll(*sensor, c.first));
    std::thread sender([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      if (!c.later.empty()) WriteAll(*sensor, c.later);
    });
    const auto start = Clock::now();
    tool->WaitForInput(70, 440);
    const long long took = MsSince(start);
    sender.join();
    EXPECT_GE(took, c.atLeastMs);
    EXPECT_LT(took, c.underMs);
    QueueStatus status;
    ASSERT_TRUE(tool->QueryStatus(status));
    EXPECT_EQ(status.cbInQue, c.first.size() + c.later.size());
    Bytes expected = c.first;
    expected.insert(expected.end(), c.later.begin(), c.later.end());
    EXPECT_EQ(ReadUpTo(*tool, expected.size()), expected);
  }
}

// A port left to abort on a line error would fail every call after a framing
// error at the line's turnaround; the open clears that.
TEST(Win32SerialPort, OpenClearsAbortOnError) {
  DCB left = StateOf(kToolSide);
  left.fAbortOnError = TRUE;
  LeaveState(kToolSide, left);
  if (!StateOf(kToolSide).fAbortOnError) GTEST_SKIP() << "this port does not keep fAbortOnError";
  OpenResult opened = OpenSerialPort(kToolSide);
  ASSERT_TRUE(opened.port) << opened.reason;
  ASSERT_TRUE(opened.port->Close());
  EXPECT_FALSE(StateOf(kToolSide).fAbortOnError);
}

// The cable pulled: the wake is set so that the poller comes to see it, and
// of the calls only the queue query and the read say the device is gone.
TEST(Win32SerialPort, PulledCableIsAHangUpOnlyOnTheReceivePath) {
  ASSERT_TRUE(testing::PseudoTerminalsAvailable()) << "needs the null modem of wine_null_modem.sh";
  std::unique_ptr<SerialPort> tool;
  {
    testing::PseudoTerminal sensor;
    ASSERT_TRUE(sensor.MakeRawAndHoldSlave());
    tool = OpenAt4800(kToolSide);
    ASSERT_TRUE(tool);
    ASSERT_FALSE(WakeIsSet(*tool, 200));
    sensor.CloseMaster();
  }
  EXPECT_TRUE(WakeIsSet(*tool, 2000));
  struct Call {
    const char* name;
    std::function<bool()> call;
    bool hangUp;
  };
  const Call calls[] = {
      {"SetRts", [&] { return tool->SetRts(true); }, false},
      {"SetDtr", [&] { return tool->SetDtr(false); }, false},
      {"Write",
       [&] {
         std::uint32_t written = 0;
         const std::uint8_t byte = 0x2A;
         return tool->Write(&byte, 1, written);
       },
       false},
      {"QueryStatus",
       [&] {
         QueueStatus status;
         return tool->QueryStatus(status);
       },
       true},
      {"Read",
       [&] {
         std::uint8_t byte = 0;
         std::uint32_t got = 0;
         return tool->Read(&byte, 1, got);
       },
       true},
  };
  for (const Call& c : calls) {
    SCOPED_TRACE(c.name);
    const bool ok = c.call();
    if (c.hangUp) EXPECT_FALSE(ok);
    EXPECT_EQ(tool->HungUp(), c.hangUp);
  }
  const auto start = Clock::now();
  tool->WaitForInput(10, 300);  // sleeps out its time instead of returning to be called again
  EXPECT_GE(MsSince(start), 250);
  EXPECT_TRUE(tool->Close());
  ASSERT_TRUE(testing::PseudoTerminalsAvailable());  // the cable plugged back
  EXPECT_TRUE(OpenAt4800(kToolSide));
}

}  // namespace
}  // namespace tavel
