/*
 * Tests the line trace, which writes one record per line: a timestamp, a kind, then the rest. Each
 * test reads the file back with ReadLineRecords. TraceFile drives a LineTrace directly on a file
 * in a fresh temporary directory. ToolTrace sets TAVEL_TRACE before StartToolTrace and before the
 * form's setup, then works the form over a pseudo-terminal or a fake port and checks which records
 * the tool writes and in what order. The last test checks that nothing reaches the file once the
 * variable is unset.
 */
#include "protocol/trace/line_trace.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "protocol/codec/frames.h"
#include "tests/support/form_fixture.h"
#include "tests/support/line_records.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace tavel::testing {
namespace {

std::vector<std::string> Kinds(const std::vector<LineRecord>& records) {
  std::vector<std::string> kinds;
  for (const LineRecord& record : records) kinds.push_back(record.kind);
  return kinds;
}

// Accepts digits with one point that is not first and has exactly three characters after it; for
// "1234.567" the point is at 4 and the size is 8, so 8 - 4 == 4.
bool IsTimestamp(const std::string& text) {
  const std::size_t point = text.find('.');
  return point != std::string::npos && point > 0 && text.size() - point == 4 &&
         text.find_first_not_of("0123456789.") == std::string::npos;
}

// A record's time in microseconds, from the milliseconds with three decimals
// it shows.
long long Microseconds(const std::string& timestamp) {
  std::string digits = timestamp;
  // Dropping the point works because there are three decimals: "1234.567" becomes 1234567
  // microseconds.
  digits.erase(digits.find('.'), 1);
  return std::stoll(digits);
}

// The checksum as a record shows it: four hex digits, high byte first.
std::string SumText(std::uint8_t high, std::uint8_t low) {
  char text[5];
  std::snprintf(text, sizeof text, "%02X%02X", high, low);
  return text;
}

// The decoding the trace gives a response: its code character from byte 5, the checksum with byte
// 68 as the high byte and byte 69 as the low, then the verdict.
std::string ResponseDecoding(const Bytes& frame, const char* verdict) {
  return std::string(1, static_cast<char>(frame[5])) + " checksum " + SumText(frame[68], frame[69]) + " " +
         verdict;
}

Bytes CommandBytes(char code, std::uint16_t number, std::uint16_t length) {
  CommandFrame frame;
  frame.SetCode(code);
  frame.SetNumber(number);
  frame.SetLength(length);
  // Data bytes get i * 5 truncated to a byte, so the frame carries varied data before sealing.
  for (std::size_t i = 0; i < cmdframe::kDataSize; ++i) frame.Data()[i] = static_cast<std::uint8_t>(i * 5);
  SealCommandFrame(frame);
  return Bytes(frame.Bytes.begin(), frame.Bytes.end());
}

class TraceFile : public ::testing::Test {
 protected:
  // Members initialise in declaration order, so dir and path are taken from a directory already
  // made; each test gets its own.
  TempDir scratch{"tavel-trace"};
  std::string dir = scratch.Path().string();
  std::string path = dir + "/trace.txt";
};

struct FrameCase {
  const char* name;
  Bytes bytes;
  std::string decoding;
};

TEST_F(TraceFile, FramesCarryEveryByteAndAShortDecoding) {
  Bytes badCommand = CommandBytes('n', 511, 128);
  // Flipping the low bit of the first data byte after sealing leaves the stored checksum stale, so
  // this frame must decode as bad.
  badCommand[cmdframe::kData] ^= 0x01;
  const Bytes goodCommand = CommandBytes('p', 1, 5);
  const Bytes badResponse = Response('G', {1, 2}, true);
  // A command keeps its checksum low byte at 136 and high byte at 137, so the expected text passes
  // them to SumText high first.
  const FrameCase cases[] = {
      {"command", goodCommand,
       "p number 1 length 5 checksum " + SumText(goodCommand[137], goodCommand[136]) + " good"},
      {"command with a bad checksum", badCommand,
       "n number 511 length 128 checksum " + SumText(badCommand[137], badCommand[136]) + " bad"},
      {"response", Response('N'), "N checksum 0055 good"},
      {"response with a bad checksum", badResponse, ResponseDecoding(badResponse, "bad")},
      {"stray byte", {0x41}, "1 byte, no frame"},
  };
  LineTrace trace(path);
  ASSERT_TRUE(trace.IsOpen());
  // All cases go out as TX, then one response comes in, so the file should hold the cases in order
  // followed by one RX.
  for (const FrameCase& c : cases) trace.Sent(c.bytes);
  trace.Received(Response('P'));

  const std::vector<LineRecord> records = ReadLineRecords(path);
  ASSERT_EQ(records.size(), std::size(cases) + 1);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_TRUE(IsTimestamp(records[i].time)) << records[i].time;
    EXPECT_EQ(records[i].kind, "TX");
    EXPECT_EQ(RecordBytes(records[i]), cases[i].bytes);
    EXPECT_EQ(Decoding(records[i]), cases[i].decoding);
  }
  EXPECT_EQ(records.back().kind, "RX");
  EXPECT_EQ(RecordBytes(records.back()), Response('P'));
  // Consecutive timestamps must not go backwards, compared as whole microseconds rather than as
  // text.
  for (std::size_t i = 1; i < records.size(); ++i) {
    EXPECT_LE(Microseconds(records[i - 1].time), Microseconds(records[i].time)) << "record " << i;
  }
}

TEST_F(TraceFile, EventsStayOnOneLineAndTracesAppend) {
  // Each temporary is destroyed at the end of its statement, so two separate traces open the same
  // path; both records surviving shows that opening appends.
  LineTrace(path).Event("OPEN", "/dev/ttyUSB0");
  LineTrace(path).Event("BOX", "\"ERR \" Много ошибок!\nПроверьте линию \\ связи");
  const std::vector<LineRecord> records = ReadLineRecords(path);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].kind, "OPEN");
  EXPECT_EQ(records[0].rest, "/dev/ttyUSB0");
  EXPECT_EQ(records[1].kind, "BOX");
  // The newline is written as backslash and n and the backslash is doubled, which keeps the event
  // on one line; quotes and Cyrillic text pass unchanged.
  EXPECT_EQ(records[1].rest, "\"ERR \" Много ошибок!\\nПроверьте линию \\\\ связи");
}

TEST(TraceTimestamp, MillisecondsWithThreeDecimals) {
  using std::chrono::microseconds;
  using std::chrono::steady_clock;
  // 1234567 microseconds is 1234.567 milliseconds; 5 microseconds shows as 0.005, with the whole
  // part and the leading decimal zeros kept.
  EXPECT_EQ(TraceTimestamp(steady_clock::time_point(microseconds(1234567))), "1234.567");
  EXPECT_EQ(TraceTimestamp(steady_clock::time_point(microseconds(5))), "0.005");
}

// The window with TAVEL_TRACE naming a fresh file.
class ToolTrace : public FormTest {
 protected:
  // The variable must be set before StartToolTrace reads it and before FormTest::SetUp builds the
  // form, so the form traces into this fixture's file.
  void SetUp() override {
    variable = std::make_unique<ScopedEnv>("TAVEL_TRACE", path);
    StartToolTrace();  // as the program's entry does
    FormTest::SetUp();
  }
  void TearDown() override {
    // Undone in reverse order: the form goes first, then the variable is dropped, and then the
    // trace is restarted without it.
    FormTest::TearDown();
    variable.reset();
    StartToolTrace();
  }
  std::vector<LineRecord> Records() const { return ReadLineRecords(path); }

  TempDir scratch{"tavel-trace"};
  std::string dir = scratch.Path().string();
  std::string path = dir + "/trace.txt";
  std::unique_ptr<ScopedEnv> variable;
};

TEST_F(ToolTrace, SentAndReceivedFramesByteForByteWithTheLinesEvents) {
  TAVEL_SKIP_WITHOUT_PTY();
  PtySensor sensor(7);
  OpenPty(sensor);
  form->TxFrame.Data()[0] = '5';
  form->SendCommand('p', 1, 5);
  const Bytes sent = sensor.Receive(140);
  ASSERT_EQ(sent.size(), 140u);
  const Bytes answer = Response('b', TextPayload({'O', 'K'}));
  sensor.Send(answer);
  // Polls up to 200 times at 2 ms each, about 400 ms, ticking the form until its log shows the
  // answer was handled.
  for (int i = 0; i < 200 && LogLines(*form->Memo1).empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    Tick();
  }
  form->Open_port->click();
  form->ButChngPLLsetClick(nullptr);  // refused by the guard: a box

  const std::vector<LineRecord> records = Records();
  // Opening writes the device, the settings, two changes each of RTS and DTR, and a purge; then
  // come the one exchange, the close and the refused action's box.
  EXPECT_EQ(Kinds(records), (std::vector<std::string>{"OPEN", "SETTINGS", "RTS", "DTR", "DTR", "RTS", "PURGE",
                                                      "TX", "RX", "CLOSE", "BOX"}));
  // Checked after the kinds, so a wrong sequence is reported whole before the indexed checks below
  // can stop the test.
  ASSERT_EQ(records.size(), 11u);
  std::string device;  // as the trace writes it, backslashes doubled
  for (const char c : sensor.DevicePath()) device += c == '\\' ? std::string("\\\\") : std::string(1, c);
  EXPECT_EQ(records[0].rest, device);
  EXPECT_EQ(records[1].rest, "4800 8N1");
  EXPECT_EQ(records[2].rest, "set");
  EXPECT_EQ(records[3].rest, "clear");
  EXPECT_EQ(records[4].rest, "set");
  EXPECT_EQ(records[5].rest, "clear");
  EXPECT_EQ(RecordBytes(records[7]), sent);
  // The checksum depends on the form's frame contents, so only the start and the end of the
  // decoding are fixed.
  EXPECT_TRUE(Decoding(records[7]).starts_with("p number 1 length 5 checksum ")) << Decoding(records[7]);
  EXPECT_TRUE(Decoding(records[7]).ends_with(" good")) << Decoding(records[7]);
  EXPECT_EQ(RecordBytes(records[8]), answer);
  EXPECT_EQ(Decoding(records[8]), ResponseDecoding(answer, "good"));
  EXPECT_EQ(records[10].rest, "\"" + boxes.back().caption + "\" " + boxes.back().text);
}

TEST_F(ToolTrace, EchoesAreNotedWithWhetherTheyMatch) {
  OpenFake();
  form->ChckBxHrdCtrl->setChecked(false);
  // The fake first echoes the frame unchanged, then answers with 140 bytes of 0x55, and the two
  // ECHO records must differ.
  fake.echo = true;
  form->SendTxFrame();
  fake.echo = false;
  fake.replyAfterWrite = Bytes(140, 0x55);  // a collision on the bus
  form->SendTxFrame();
  const std::vector<LineRecord> records = Records();
  std::vector<std::string> echoes;
  for (const LineRecord& record : records) {
    if (record.kind == "ECHO") echoes.push_back(record.rest);
  }
  EXPECT_EQ(echoes, (std::vector<std::string>{"140 bytes, as sent", "140 bytes, unlike what was sent"}));
}

TEST_F(ToolTrace, AHangUpIsNotedBeforeTheCloseAndItsBox) {
  TAVEL_SKIP_WITHOUT_PTY();
  PtySensor sensor(7);
  OpenPty(sensor);
  sensor.CloseMaster();
  Tick();
  const std::vector<std::string> kinds = Kinds(Records());
  // Only the last three kinds are compared; the open's events come before them.
  const std::vector<std::string> tail(kinds.end() - 3, kinds.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"HANGUP", "CLOSE", "BOX"}));
}

TEST_F(ToolTrace, AWholeUploadOfTheLargestImageStaysUnderOneMebibyte) {
  OpenFake();
  EnterLoader();
  const std::string image = dir + "/image.bin";
  std::ofstream(image, std::ios::binary) << std::string(65535, '\x5A');
  ASSERT_TRUE(form->LoadFirmwareImage(image));
  form->ButChangeSWClick(nullptr);
  // Feeds one response with the given code and ticks, once per frame the form is expected to send.
  const auto answer = [this](char code, int times) {
    for (int i = 0; i < times; ++i) {
      Feed(Response(code));
      Tick();
    }
  };
  answer('T', 12);
  answer('G', 1);
  answer('N', 512);
  answer('Q', 1);
  const std::vector<CommandView> sent = SentFrames();
  ASSERT_EQ(sent.size(), 12u + 1u + 512u + 1u);  // the test frames, 'g', the blocks, 'q'
  EXPECT_EQ(sent.back().Code(), 'q');
  const std::uintmax_t size = std::filesystem::file_size(path);
  // 1 << 20 is 1048576 bytes.
  EXPECT_LT(size, 1u << 20);
  std::cout << "trace of a 65535-byte upload: " << size << " bytes\n";
}

TEST_F(ToolTrace, WithoutTheVariableNothingIsWritten) {
  variable.reset();
  StartToolTrace();
  // A separate form whose port opener hands back a memory port over the fixture's fake, so open,
  // send and close run without hardware.
  TForm1 quiet;
  quiet.Pause = [](int) {};
  quiet.PortOpener = [this](const std::string&) {
    OpenResult result;
    result.port = std::make_unique<MemoryPort>(fake);
    return result;
  };
  quiet.lblPort->setText("3");
  quiet.Open_port->click();
  ASSERT_TRUE(quiet.IsPortOpen());
  quiet.SendTxFrame();
  quiet.Open_port->click();
  // The fixture's file must stay empty after a full open, send and close.
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

}  // namespace
}  // namespace tavel::testing
