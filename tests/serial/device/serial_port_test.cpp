/*
 * Drives the POSIX SerialPort against a pseudo-terminal whose slave is linked as COM7 in a
 * temporary ports directory, and reads the line's settings back from the master side. The fixture
 * opens the port and sets 4800 baud, 8N1 before most tests. From there, the tests cover formats,
 * exclusive opening, byte-exact transfer in both directions, queue counts, purging, timed waits
 * and which calls detect a hang-up. The linker-wrapped close() lets one test force a close to fail
 * with EIO. A final test without the fixture checks the failure kind, device path and reason given
 * when a port does not open.
 */
#include "serial/device/serial_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "tests/support/ports_dir.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/raw_line_posix.h"

// The test program is linked with close() wrapped: a close of the chosen
// device fails with EIO after releasing the descriptor, as Linux does when a
// device reports an error while closing.
namespace {
// Empty means no close is made to fail. A test sets it to a device path, and the wrapper clears it
// after the first matching close, so exactly one close fails.
std::string failingCloseOf;

// On error, read_symlink with an error_code returns an empty path, which never equals the
// non-empty path the caller checks against.
bool IsDescriptorOf(int fd, const std::string& path) {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error).string() == path;
}
}  // namespace

extern "C" int __real_close(int fd);
// The descriptor is matched before the real close, because once it is closed /proc/self/fd no
// longer names the device.
extern "C" int __wrap_close(int fd) {
  const bool fail = !failingCloseOf.empty() && IsDescriptorOf(fd, failingCloseOf);
  // The real close always runs first, so the descriptor is released even on the failing path.
  const int result = __real_close(fd);
  if (!fail) return result;
  // Clearing the path also lets a test prove that the port really called close().
  failingCloseOf.clear();
  errno = EIO;
  return -1;
}

namespace tavel {
namespace {

using testing::PseudoTerminal;
using testing::TempPortsDir;

const std::string kCom7 = "\\\\.\\COM7";

// Only rate and framing are changed, so every other field read from the port goes back unchanged.
LineFormat Line4800EightNoneOne(LineFormat format) {
  format.baudRate = 4800;
  format.dataBits = 8;
  format.parity = Parity::None;
  format.stopBits = StopBits::One;
  return format;
}

// Every byte value that a cooked or flow-controlled line would alter.
std::vector<std::uint8_t> BinaryFrame() {
  std::vector<std::uint8_t> frame = {0x7E, 0x0D, 0x0A, 0x11, 0x13, 0x7F, 0x00, 0xFF,
                                     0x03, 0x04, 0x1A, 0x1C, 0x08, 0x15, 0x17, 0x12};
  // The frame is padded to 140 bytes with i*37 truncated to a byte. For example, i=16 gives 592,
  // which becomes 80.
  for (std::size_t i = frame.size(); i < 140; ++i) frame.push_back(static_cast<std::uint8_t>(i * 37));
  return frame;
}

int BytesWaitingAt(int fd) {
  // Starting at -1 keeps a failed query from reading as an empty queue.
  int waiting = -1;
  ioctl(fd, FIONREAD, &waiting);
  return waiting;
}

class SerialPortOnPty : public ::testing::Test {
 protected:
  // entry is the link path that OpenSerialPort is expected to report as devicePath.
  void SetUp() override {
    ASSERT_TRUE(pty.IsOpen());
    entry = ports.Link(7, pty.SlavePath());
  }

  std::unique_ptr<SerialPort> OpenAt4800() {
    // EXPECT is used rather than ASSERT because gtest's ASSERT macros only work in functions
    // returning void. A failed open records the failure and yields null.
    OpenResult opened = OpenSerialPort(kCom7);
    EXPECT_EQ(opened.failure, OpenFailure::None) << opened.reason;
    if (!opened.port) return nullptr;
    LineFormat format;
    EXPECT_TRUE(opened.port->ReadFormat(format));
    EXPECT_TRUE(opened.port->WriteFormat(Line4800EightNoneOne(format)));
    return std::move(opened.port);
  }

  // Until `count` bytes wait in the port's receive queue, within two seconds.
  bool AwaitQueued(SerialPort& port, std::uint32_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    QueueStatus status;
    // The loop stops on a failed query, on reaching the count or at the deadline. An overshoot
    // past count also returns false.
    while (port.QueryStatus(status) && status.cbInQue < count &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status.cbInQue == count;
  }

  termios SensorSideLine() {
    // On a pseudo-terminal the master reports the slave's settings.
    termios line{};
    EXPECT_EQ(tcgetattr(pty.Master(), &line), 0);
    return line;
  }

  PseudoTerminal pty;
  TempPortsDir ports;
  std::string entry;
};

TEST_F(SerialPortOnPty, OpensThroughThePortsDirectoryAsARaw4800EightNoneOneLine) {
  OpenResult opened = OpenSerialPort(kCom7);
  ASSERT_EQ(opened.failure, OpenFailure::None) << opened.reason;
  EXPECT_EQ(opened.devicePath, entry);
  LineFormat format;
  ASSERT_TRUE(opened.port->ReadFormat(format));
  ASSERT_TRUE(opened.port->WriteFormat(Line4800EightNoneOne(format)));

  // An empty list of differences means the slave is raw 4800 8N1.
  EXPECT_EQ(testing::DifferencesFromRaw4800EightNoneOne(SensorSideLine()), std::vector<std::string>{});

  LineFormat reread;
  ASSERT_TRUE(opened.port->ReadFormat(reread));
  EXPECT_EQ(reread.baudRate, 4800u);
  EXPECT_EQ(reread.dataBits, 8);
  EXPECT_EQ(reread.parity, Parity::None);
  EXPECT_EQ(reread.stopBits, StopBits::One);
}

TEST_F(SerialPortOnPty, WritingSettingsKeepsWhatTheRecordDoesNotCarry) {
  // IXANY and HUPCL are set from the master side before the open. They are flags that LineFormat
  // has no field for, and a write of the format must leave them alone.
  termios before = SensorSideLine();
  before.c_iflag |= IXANY;
  before.c_cflag &= ~HUPCL;
  ASSERT_EQ(tcsetattr(pty.Master(), TCSANOW, &before), 0);

  const auto port = OpenAt4800();
  ASSERT_TRUE(port);
  const termios after = SensorSideLine();
  EXPECT_NE(after.c_iflag & IXANY, 0u);
  EXPECT_EQ(after.c_cflag & HUPCL, 0u);
}

// Flow control left on by an earlier user of the port is turned off.
TEST_F(SerialPortOnPty, FormatComesBackAsWrittenWithFlowControlOff) {
  struct Case {
    const char* name;
    std::uint32_t rate;
    StopBits stopBits;
    tcflag_t cflagsBefore;
    tcflag_t iflagsBefore;
  };
  const Case cases[] = {
      {"9600 plain", 9600, StopBits::One, 0, 0},
      {"115200 two stop bits", 115200, StopBits::Two, 0, 0},
      {"CTS flow", 19200, StopBits::One, CRTSCTS, 0},
      {"XON/XOFF both ways", 4800, StopBits::One, 0, IXON | IXOFF},
  };
  // One port serves all cases, so each case starts from the previous case's settings plus the
  // flags injected on the master.
  OpenResult opened = OpenSerialPort(kCom7);
  ASSERT_TRUE(opened.port) << opened.reason;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    termios before = SensorSideLine();
    before.c_cflag |= c.cflagsBefore;
    before.c_iflag |= c.iflagsBefore;
    ASSERT_EQ(tcsetattr(pty.Master(), TCSANOW, &before), 0);
    LineFormat wanted;
    ASSERT_TRUE(opened.port->ReadFormat(wanted));
    wanted.baudRate = c.rate;
    wanted.stopBits = c.stopBits;
    ASSERT_TRUE(opened.port->WriteFormat(wanted));
    LineFormat read;
    ASSERT_TRUE(opened.port->ReadFormat(read));
    EXPECT_EQ(read.baudRate, c.rate);
    EXPECT_EQ(read.stopBits, c.stopBits);
    const termios after = SensorSideLine();
    EXPECT_EQ(after.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(after.c_iflag & (IXON | IXOFF), 0u);
  }
}

TEST_F(SerialPortOnPty, SettingsTheLineCannotTakeAreRefused) {
  struct Case {
    const char* name;
    std::uint32_t rate;
    std::uint8_t dataBits;
    Parity parity;
    StopBits stopBits;
  };
  // 4801 has no termios speed code, and 0 is no rate. Nine bits exceeds CS8, and 5 is outside
  // Parity. Termios has no one-and-a-half stop bits. Even parity passes tcsetattr, but WriteFormat
  // refuses it because the read-back differs.
  const Case cases[] = {
      {"rate without a line code", 4801, 8, Parity::None, StopBits::One},
      {"no rate", 0, 8, Parity::None, StopBits::One},
      {"nine data bits", 4800, 9, Parity::None, StopBits::One},
      {"unknown parity", 4800, 8, static_cast<Parity>(5), StopBits::One},
      {"one and a half stop bits", 4800, 8, Parity::None, StopBits::OneAndAHalf},
      // A pseudo-terminal drops parity; reading back shows it did not take.
      {"parity the device drops", 4800, 8, Parity::Even, StopBits::One},
  };
  OpenResult opened = OpenSerialPort(kCom7);
  ASSERT_TRUE(opened.port) << opened.reason;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineFormat format;
    ASSERT_TRUE(opened.port->ReadFormat(format));
    format.baudRate = c.rate;
    format.dataBits = c.dataBits;
    format.parity = c.parity;
    format.stopBits = c.stopBits;
    EXPECT_FALSE(opened.port->WriteFormat(format));
  }
}

TEST_F(SerialPortOnPty, SecondOpenIsRefusedUntilTheFirstCloses) {
  OpenResult first = OpenSerialPort(kCom7);
  ASSERT_TRUE(first.port) << first.reason;

  const OpenResult second = OpenSerialPort(kCom7);
  // A refused open must say why as well as report Busy.
  EXPECT_EQ(second.failure, OpenFailure::Busy);
  EXPECT_FALSE(second.port);
  EXPECT_FALSE(second.reason.empty());

  // After the first holder closes, the same name opens again.
  EXPECT_TRUE(first.port->Close());
  const OpenResult third = OpenSerialPort(kCom7);
  EXPECT_EQ(third.failure, OpenFailure::None) << third.reason;
  EXPECT_TRUE(third.port);
}

TEST_F(SerialPortOnPty, AFailedOpenLeavesTheHoldersExclusiveMode) {
  // Without root the second open already fails at open(); only root reaches
  // the lock and so the path that must not lift the holder's mode.
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  OpenResult first = OpenSerialPort(kCom7);
  ASSERT_TRUE(first.port) << first.reason;
  const OpenResult second = OpenSerialPort(kCom7);
  ASSERT_FALSE(second.port);

  // Root can open past TIOCEXCL, so this probe reaches the device and reads the exclusive flag the
  // first open set.
  const int probe = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(probe, 0);
  int exclusive = 0;
  EXPECT_EQ(ioctl(probe, TIOCGEXCL, &exclusive), 0);
  ::close(probe);
  EXPECT_EQ(exclusive, 1);
}

TEST_F(SerialPortOnPty, AFailedCloseStillClosesThePort) {
  OpenResult opened = OpenSerialPort(kCom7);
  ASSERT_TRUE(opened.port) << opened.reason;
  // The path is armed only after the open, so only the port's own close meets the failure. Close
  // must still report success, and the later open shows the device was released.
  failingCloseOf = pty.SlavePath();
  EXPECT_TRUE(opened.port->Close());
  EXPECT_TRUE(failingCloseOf.empty()) << "the port never called close()";

  const OpenResult again = OpenSerialPort(kCom7);
  EXPECT_TRUE(again.port) << again.reason;
}

TEST_F(SerialPortOnPty, FrameArrivesAtTheSensorByteForByte) {
  const auto port = OpenAt4800();
  ASSERT_TRUE(port);
  const std::vector<std::uint8_t> frame = BinaryFrame();
  std::uint32_t written = 0;
  ASSERT_TRUE(port->Write(frame.data(), static_cast<std::uint32_t>(frame.size()), written));
  EXPECT_EQ(written, frame.size());
  // Zero bytes left at the master means nothing beyond the frame was sent, such as converted line
  // endings.
  EXPECT_EQ(pty.Receive(frame.size()), frame);
  EXPECT_EQ(BytesWaitingAt(pty.Master()), 0);
}

TEST_F(SerialPortOnPty, SensorBytesAreReadByteForByteWithoutEcho) {
  const auto port = OpenAt4800();
  ASSERT_TRUE(port);
  const std::vector<std::uint8_t> frame = BinaryFrame();
  ASSERT_TRUE(pty.Send(frame));

  std::vector<std::uint8_t> received(frame.size());
  std::uint32_t got = 0;
  ASSERT_TRUE(port->Read(received.data(), static_cast<std::uint32_t>(received.size()), got));
  EXPECT_EQ(got, frame.size());
  EXPECT_EQ(received, frame);
  // With echo on, the slave would write the received frame back and the master would have bytes
  // waiting.
  EXPECT_EQ(BytesWaitingAt(pty.Master()), 0);
}

TEST_F(SerialPortOnPty, QueueCountsAndPurgeDiscardsWaitingBytes) {
  const auto port = OpenAt4800();
  ASSERT_TRUE(port);
  ASSERT_TRUE(pty.Send({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  ASSERT_TRUE(AwaitQueued(*port, 10));
  QueueStatus status;
  ASSERT_TRUE(port->QueryStatus(status));
  EXPECT_EQ(status.cbInQue, 10u);
  EXPECT_EQ(status.cbOutQue, 0u);

  // The fresh byte read after the purge shows the port still receives once the queue is emptied.
  EXPECT_TRUE(port->PurgeReceive());
  ASSERT_TRUE(port->QueryStatus(status));
  EXPECT_EQ(status.cbInQue, 0u);

  ASSERT_TRUE(pty.Send({0x42}));
  std::uint8_t byte = 0;
  std::uint32_t got = 0;
  ASSERT_TRUE(port->Read(&byte, 1, got));
  EXPECT_EQ(got, 1u);
  EXPECT_EQ(byte, 0x42);
}

TEST_F(SerialPortOnPty, ReadEndsShortWhenTheLineFallsSilent) {
  const auto port = OpenAt4800();
  ASSERT_TRUE(port);
  ASSERT_TRUE(pty.Send({0x7E, 0x00, 0x0D}));
  std::uint8_t buffer[10] = {};
  std::uint32_t got = 0;
  // Ten bytes are asked for and three arrive. The read still succeeds, ending on silence with the
  // three it has.
  EXPECT_TRUE(port->Read(buffer, sizeof buffer, got));
  EXPECT_EQ(got, 3u);
  EXPECT_EQ(buffer[0], 0x7E);
  EXPECT_EQ(buffer[2], 0x0D);
}

TEST_F(SerialPortOnPty, ReadFailsWhenTheOtherSideHangsUp) {
  const auto port = OpenAt4800();
  ASSERT_TRUE(port);
  // Closing the master hangs up the slave. The read then fails and reports zero bytes.
  pty.CloseMaster();
  std::uint8_t buffer[10] = {};
  std::uint32_t got = 0;
  EXPECT_FALSE(port->Read(buffer, sizeof buffer, got));
  EXPECT_EQ(got, 0u);
}

// The rest of a frame comes in pieces; the wait must sleep through a piece
// and give the terminal its one-byte minimum back.
TEST_F(SerialPortOnPty, WaitForInputSleepsUntilTheWholeCountWaits) {
  const auto port = OpenAt4800();
  ASSERT_TRUE(port);
  // Thirty bytes are queued first, and the thread sends 40 more after 100 ms, so the wait for 70
  // must sleep through the gap.
  ASSERT_TRUE(pty.Send(std::vector<std::uint8_t>(30, 0x55)));
  ASSERT_TRUE(AwaitQueued(*port, 30));
  std::thread sensor([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pty.Send(std::vector<std::uint8_t>(40, 0xAA));
  });
  port->WaitForInput(70, 5000);
  QueueStatus status;
  EXPECT_TRUE(port->QueryStatus(status));
  EXPECT_EQ(status.cbInQue, 70u);
  sensor.join();
  // VMIN is checked on the master's view of the line to confirm the wait put the one-byte minimum
  // back.
  EXPECT_EQ(SensorSideLine().c_cc[VMIN], 1);

  // The count is 71 against 70 queued with a 50 ms limit, so the wait can only end on its time.
  port->WaitForInput(71, 50);  // never comes: the time runs out
  EXPECT_TRUE(port->QueryStatus(status));
  EXPECT_EQ(status.cbInQue, 70u);
  EXPECT_EQ(SensorSideLine().c_cc[VMIN], 1);
}

// A hung-up line stays readable with nothing to read; the wait sleeps out its
// time instead of returning at once to be called again in a spin.
TEST_F(SerialPortOnPty, WaitForInputOnAHungUpLineSleepsOutItsTime) {
  const auto port = OpenAt4800();
  ASSERT_TRUE(port);
  pty.CloseMaster();
  const auto started = std::chrono::steady_clock::now();
  port->WaitForInput(70, 100);
  const auto waited = std::chrono::steady_clock::now() - started;
  // The 5 ms below the 100 ms limit allows for timer rounding. The two-second ceiling catches a
  // wait that does not end.
  EXPECT_GE(waited, std::chrono::milliseconds(95));
  EXPECT_LT(waited, std::chrono::seconds(2));
}

TEST_F(SerialPortOnPty, WrittenFrameHasLeftOnceTheSendWaitReturns) {
  const auto port = OpenAt4800();
  ASSERT_TRUE(port);
  const std::vector<std::uint8_t> frame = BinaryFrame();
  std::uint32_t written = 0;
  ASSERT_TRUE(port->Write(frame.data(), static_cast<std::uint32_t>(frame.size()), written));
  EXPECT_TRUE(port->WaitUntilSent());
  QueueStatus status;
  ASSERT_TRUE(port->QueryStatus(status));
  // An empty output queue right after WaitUntilSent shows the wait lasted until the frame had
  // left.
  EXPECT_EQ(status.cbOutQue, 0u);
  EXPECT_EQ(pty.Receive(frame.size()), frame);
}

TEST_F(SerialPortOnPty, ReadableHandleTurnsReadableWhenInputArrives) {
  const auto port = OpenAt4800();
  ASSERT_TRUE(port);
  const std::optional<int> handle = port->ReadableHandle();
  ASSERT_TRUE(handle);
  pollfd watch{*handle, POLLIN, 0};
  // A zero timeout gives 0 while nothing is queued. After one byte is sent, the handle must turn
  // readable within two seconds.
  EXPECT_EQ(poll(&watch, 1, 0), 0);
  ASSERT_TRUE(pty.Send({0x7E}));
  EXPECT_EQ(poll(&watch, 1, 2000), 1);
}

// Each call as the tool makes it; `line` is the sensor's side, which sends a
// byte so that a read on a live line need not wait for silence. Only the
// queue query and the read judge a hang-up: a hung-up terminal answers EIO to
// every call, and a live adapter may do so to a modem-line change too.
struct CallOnALine {
  const char* name;
  bool (*call)(SerialPort& port, PseudoTerminal& line);
  // Whether this call, failing after the hang-up, by itself sets HungUp.
  bool judgesHangUp;
};

TEST_F(SerialPortOnPty, OnAHungUpLineOnlyTheQueueQueryAndTheReadReportTheHangUp) {
  // Each case builds a fresh line and port, so one case's hang-up cannot carry into the next.
  const CallOnALine calls[] = {
      {"QueryStatus",
       [](SerialPort& port, PseudoTerminal&) {
         QueueStatus status;
         return port.QueryStatus(status);
       },
       true},
      {"Read",
       [](SerialPort& port, PseudoTerminal& line) {
         if (line.IsOpen()) line.Send({0x42});
         std::uint8_t byte = 0;
         std::uint32_t got = 0;
         return port.Read(&byte, 1, got);
       },
       true},
      {"Write",
       [](SerialPort& port, PseudoTerminal&) {
         const std::uint8_t byte = 0x7E;
         std::uint32_t written = 0;
         return port.Write(&byte, 1, written);
       },
       false},
      {"PurgeReceive", [](SerialPort& port, PseudoTerminal&) { return port.PurgeReceive(); }, false},
      // A pseudo-terminal has no modem lines: these fail on a live line too.
      {"SetRts", [](SerialPort& port, PseudoTerminal&) { return port.SetRts(true); }, false},
      {"SetDtr", [](SerialPort& port, PseudoTerminal&) { return port.SetDtr(false); }, false},
  };
  for (const CallOnALine& c : calls) {
    SCOPED_TRACE(c.name);
    PseudoTerminal line;
    ASSERT_TRUE(line.IsOpen());
    const TempPortsDir ports;
    ports.Link(7, line.SlavePath());
    const auto port = OpenAt4800();
    ASSERT_TRUE(port);
    // The result on the live line is ignored, since SetRts and SetDtr fail on a pseudo-terminal
    // anyway. Only HungUp must stay false.
    c.call(*port, line);
    EXPECT_FALSE(port->HungUp());
    line.CloseMaster();
    EXPECT_FALSE(c.call(*port, line));
    EXPECT_EQ(port->HungUp(), c.judgesHangUp);
    QueueStatus status;
    // Whatever the call was, a queue query after it must fail and mark the hang-up.
    EXPECT_FALSE(port->QueryStatus(status));
    EXPECT_TRUE(port->HungUp());
  }
}

TEST(OpenSerialPort, ReportsWhyAPortDidNotOpen) {
  TempPortsDir ports;
  // A link to a missing target yields NoSuchDevice but still reports the link as devicePath.
  const std::string missing = ports.Link(20, ports.Path() + "/unplugged");
  const std::string plainFile = ports.Path() + "/plain";
  // The temporary stream closes at the end of the statement, so the file exists before it is
  // linked.
  std::ofstream(plainFile) << "x";
  const std::string notATerminal = ports.Link(21, plainFile);
  struct Case {
    std::string name;
    OpenFailure failure;
    std::string devicePath;
  };
  // COM97 has no link and lies past the scheme, and "COM7" lacks the device prefix. Neither
  // resolves to a path, so devicePath stays empty. Every failure must carry a reason.
  const Case cases[] = {
      {"\\\\.\\COM20", OpenFailure::NoSuchDevice, missing},
      {"\\\\.\\COM21", OpenFailure::NotASerialPort, notATerminal},
      {"\\\\.\\COM97", OpenFailure::NoSuchDevice, ""},
      {"COM7", OpenFailure::NoSuchDevice, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OpenResult result = OpenSerialPort(c.name);
    EXPECT_FALSE(result.port);
    EXPECT_EQ(result.failure, c.failure);
    EXPECT_EQ(result.devicePath, c.devicePath);
    EXPECT_FALSE(result.reason.empty());
  }
}

}  // namespace
}  // namespace tavel
