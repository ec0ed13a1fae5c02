/*
 * Tests the window's sensor commands end to end through the fixture's fake port. A test sets
 * fields, clicks a button or calls its handler, then checks the command frames written, the
 * message boxes raised, the log lines and the fields. Answer feeds one response frame and runs one
 * poller tick, so a reply is fully handled before the next check. OpsTest starts with the port
 * open and the loader announced, LoaderTest with the port open only, and OpsGuard with neither.
 */
#include <algorithm>
#include <array>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/form_fixture.h"

namespace tavel::testing {
namespace {

// Table rows print as their names instead of raw bytes.
template <typename Row>
requires requires(const Row& row) { row.name; }
// Chosen only for row types that have a name member; the non-template PrintTo overloads further
// down take the rows without one.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// Copies the whole outgoing frame buffer, so a test can see bytes that a refused command wrote
// even though nothing was sent.
Bytes FrameBytes(const TForm1& form) { return Bytes(form.TxFrame.Bytes.begin(), form.TxFrame.Bytes.end()); }

// Port open, the sensor's loader announced, and Data filled with a marker so
// that bytes a command leaves alone can be told from bytes it writes.
class OpsTest : public FormTest {
 protected:
  // Each ASSERT_NO_FATAL_FAILURE ends SetUp at the first failed step. The marker fill comes after
  // both steps, so every test starts with the marker in all data bytes, whatever those steps left
  // there.
  void SetUp() override {
    FormTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(OpenFake());
    ASSERT_NO_FATAL_FAILURE(EnterLoader());
    std::fill(form->TxFrame.Data().begin(), form->TxFrame.Data().end(), kLeftOver);
  }

  // Exactly one tick per answer: the tests expect a response, and any reply frame it triggers, to
  // be fully handled before they check anything.
  void Answer(char code, const Bytes& payload = {}) {
    Feed(Response(code, payload));
    Tick();
  }

  // The one frame sent so far.
  CommandView OnlyFrame() const {
    // With no frame sent, it returns 140 zero bytes so the checks that follow fail on values
    // instead of reading an empty vector. With several frames, it reports the count and returns
    // the last.
    const std::vector<CommandView> frames = SentFrames();
    EXPECT_EQ(frames.size(), 1u);
    return frames.empty() ? CommandView{Bytes(140, 0)} : frames.back();
  }

  // ASSERT_EQ only leaves this helper, so the caller keeps running; boxes[0] is indexed only after
  // the count of one was confirmed.
  void ExpectOneSystemBox(const std::string& text, unsigned flags) const {
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, text);
    EXPECT_EQ(boxes[0].caption, "");
    EXPECT_EQ(boxes[0].flags, flags);
    EXPECT_EQ(boxes[0].owner, ui::BoxOwner::System);
  }

  // Marks data bytes that no command wrote; tests compare the ranges past Length against it.
  static constexpr std::uint8_t kLeftOver = 0xEE;
};

// ---- transmission settings 'p' ----

class OpsSettings : public OpsTest {};

// Unchanged start texts yield ASCII '1','0','1','F','P': a fixed '1', the interval as two digits,
// then the full-mode letter and the low-power letter. A successful send resets ErrorCount from 7
// to 0.
TEST_F(OpsSettings, StartUpFieldsSendIntervalOneWithoutFullOrLowPower) {
  form->ErrorCount = 7;
  form->ButChngPLLset->click();
  const CommandView frame = OnlyFrame();
  EXPECT_EQ(frame.Code(), 'p');
  EXPECT_EQ(frame.Number(), 1);
  EXPECT_EQ(frame.Length(), 5);
  EXPECT_EQ(frame.DataRange(0, 5), (Bytes{0x31, 0x30, 0x31, 0x46, 0x50}));
  EXPECT_EQ(frame.DataRange(5, 123), Bytes(123, kLeftOver));
  EXPECT_TRUE(frame.ChecksumOk());
  EXPECT_EQ(form->ErrorCount, 0);
  EXPECT_TRUE(boxes.empty());
}

// data holds the first five data bytes expected. For example, "3" with full mode and no low power
// gives '1','0','3','G','P', since full mode turns 'F' into 'G' and low power turns 'P' into 'Q'.
struct SettingsCase {
  const char* interval;
  bool full;
  bool lowPower;
  Bytes data;
};
void PrintTo(const SettingsCase& c, std::ostream* os) {
  *os << '"' << c.interval << "\" " << c.full << c.lowPower;
}

class OpsSettingsSent : public OpsTest, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(OpsSettingsSent, DataCarriesIntervalDigitsAndBoxLetters) {
  const SettingsCase& c = GetParam();
  form->Intrval_Lbl->setText(QString::fromStdString(c.interval));
  form->ChkBx_Gerk->setChecked(c.full);
  form->sLowPowChkBx->setChecked(c.lowPower);
  form->ButChngPLLset->click();
  const CommandView frame = OnlyFrame();
  EXPECT_EQ(frame.Code(), 'p');
  EXPECT_EQ(frame.DataRange(0, 5), c.data);
  EXPECT_TRUE(frame.ChecksumOk());
  EXPECT_TRUE(boxes.empty());
}

// The digits follow the parsed value: "007" sends '0','7', "3" is padded to '0','3', and "10"
// keeps both digits.
INSTANTIATE_TEST_SUITE_P(Ops, OpsSettingsSent,
                         ::testing::Values(SettingsCase{"10", true, true, {0x31, 0x31, 0x30, 0x47, 0x51}},
                                           SettingsCase{"007", false, false, {0x31, 0x30, 0x37, 0x46, 0x50}},
                                           SettingsCase{"3", true, false, {0x31, 0x30, 0x33, 0x47, 0x50}},
                                           SettingsCase{"9", false, true, {0x31, 0x30, 0x39, 0x46, 0x51}}));

// box and flags are the expected message box text and flags. Values below 1, negatives and empty
// text get one box; values above 10 get the other.
struct RefusedInterval {
  const char* text;
  const char* box;
  unsigned flags;
};
void PrintTo(const RefusedInterval& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class OpsSettingsRefused : public OpsTest, public ::testing::WithParamInterface<RefusedInterval> {};

// The fields written before the interval check stay in the frame, under the
// previous frame's checksum, and a repeat request sends exactly that.
TEST_P(OpsSettingsRefused, BoxNothingSentAndFramePartlyRewritten) {
  form->Lbl_ID_dev->setText("0042");
  form->ButCh_ID_devClick(form->ButCh_ID_dev);
  const CommandView previous = OnlyFrame();
  form->sLowPowChkBx->setChecked(true);
  form->ChkBx_Gerk->setChecked(true);
  form->Intrval_Lbl->setText(QString::fromStdString(GetParam().text));
  form->ErrorCount = 3;

  // Before refusing, the click writes the code, number 1 and length 5 at offsets 1 to 5, and 0x31
  // and the low-power 'Q' at offsets 8 and 12. Every other byte keeps what the ID frame for 0042
  // left there.
  form->ButChngPLLset->click();

  ExpectOneSystemBox(GetParam().box, GetParam().flags);
  EXPECT_EQ(SentFrames().size(), 1u);
  // A refused click leaves ErrorCount at 3, where a sent command resets it.
  EXPECT_EQ(form->ErrorCount, 3);
  Bytes expected = previous.bytes;
  expected[1] = 'p';
  expected[2] = 0x01;
  expected[3] = 0x00;
  expected[4] = 0x05;
  expected[5] = 0x00;
  expected[8] = 0x31;
  expected[12] = 0x51;
  EXPECT_EQ(FrameBytes(*form), expected);

  // An 'R' answer writes the frame buffer exactly as it stands, so the resent frame matches
  // expected byte for byte.
  Answer('R');
  const std::vector<CommandView> frames = SentFrames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1].bytes, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Ops, OpsSettingsRefused,
    ::testing::Values(RefusedInterval{"0", "Введите интервал минут в диапазоне 1-10", 0x2030},
                      RefusedInterval{"-3", "Введите интервал минут в диапазоне 1-10", 0x2030},
                      RefusedInterval{"", "Введите интервал минут в диапазоне 1-10", 0x2030},
                      RefusedInterval{"11", "Интервал более 10 мин", 0x2040},
                      RefusedInterval{"99", "Интервал более 10 мин", 0x2040}));

// Neither answer sends anything, rewrites the frame or adds a log line, and Timer3 stays enabled.
TEST_F(OpsSettings, AnswersPAndIChangeNothing) {
  form->ButChngPLLset->click();
  const Bytes sent = FrameBytes(*form);
  const std::vector<std::string> log = LogLines(*form->Memo1);
  for (const char code : {'P', 'I'}) {
    Answer(code);
    EXPECT_EQ(SentFrames().size(), 1u) << code;
    EXPECT_EQ(FrameBytes(*form), sent) << code;
    EXPECT_EQ(LogLines(*form->Memo1), log) << code;
    EXPECT_TRUE(form->Timer3->Enabled()) << code;
  }
  EXPECT_TRUE(boxes.empty());
}

// ---- device ID 'i' ----

struct IdCase {
  const char* text;
  Bytes data;
};
void PrintTo(const IdCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class OpsDeviceId : public OpsTest, public ::testing::WithParamInterface<IdCase> {};

// The ID is parsed as a number and sent as two little-endian bytes, with number 0 and length 2:
// 0042 gives 0x2A 0x00, and 9999 = 0x270F gives 0x0F 0x27. Parsing stops at the first non-digit,
// so "12a4" sends 12 and "юн12" sends 0.
TEST_P(OpsDeviceId, FourCharactersSendTheValueLittleEndian) {
  form->Lbl_ID_dev->setText(QString::fromStdString(GetParam().text));
  form->ErrorCount = 2;
  form->ButCh_ID_devClick(form->ButCh_ID_dev);
  const CommandView frame = OnlyFrame();
  EXPECT_EQ(frame.Code(), 'i');
  EXPECT_EQ(frame.Number(), 0);
  EXPECT_EQ(frame.Length(), 2);
  EXPECT_EQ(frame.DataRange(0, 2), GetParam().data);
  EXPECT_EQ(frame.DataRange(2, 126), Bytes(126, kLeftOver));
  EXPECT_TRUE(frame.ChecksumOk());
  EXPECT_EQ(form->ErrorCount, 0);
  EXPECT_TRUE(boxes.empty());
}

// Four Cyrillic-led characters pass the length check though they take more bytes.
INSTANTIATE_TEST_SUITE_P(Ops, OpsDeviceId,
                         ::testing::Values(IdCase{"0042", {0x2A, 0x00}}, IdCase{"9999", {0x0F, 0x27}},
                                           IdCase{"12a4", {0x0C, 0x00}}, IdCase{"юн12", {0x00, 0x00}}));

class OpsDeviceIdRefused : public OpsTest, public ::testing::WithParamInterface<const char*> {};

// Three characters, five characters and the empty text are refused before any write. Unlike a
// refused settings command, the whole frame buffer stays as it was, and ErrorCount keeps 2.
TEST_P(OpsDeviceIdRefused, OtherLengthsShowTheBoxAndChangeNothing) {
  form->Lbl_ID_dev->setText(QString::fromStdString(GetParam()));
  const Bytes before = FrameBytes(*form);
  form->ErrorCount = 2;
  form->ButCh_ID_devClick(form->ButCh_ID_dev);
  ExpectOneSystemBox("Значение ID датчика должно содержать 4 цифры", 0x2030);
  EXPECT_TRUE(fake.written.empty());
  EXPECT_EQ(FrameBytes(*form), before);
  EXPECT_EQ(form->ErrorCount, 2);
}

INSTANTIATE_TEST_SUITE_P(Ops, OpsDeviceIdRefused, ::testing::Values("123", "12345", ""));

// ---- clock settings 'j' ----

class OpsClock : public OpsTest {
 protected:
  // The order matches ClockCase::texts and ShownCase::shown, so index i pairs a field with its
  // column.
  std::array<QLineEdit*, 8> Fields() const {
    return {form->Lbl_PLLM, form->Lbl_PLLN,     form->Lbl_PLLP, form->Lbl_AHB_Psc,
            form->Lbl_HCLK, form->Lbl_APB1_Psc, form->Lbl_Smpl, form->Lbl_Full};
  }
  // Both buttons go to ButChngFREQClick; the sender passed in decides between reading (ButFill)
  // and changing (ButChngFREQ).
  void Read() { form->ButChngFREQClick(form->ButFill); }
  void Change() { form->ButChngFREQClick(form->ButChngFREQ); }
};

// first is the sensor combo index to set; second is the byte expected at data offset 40.
class OpsClockRead : public OpsClock, public ::testing::WithParamInterface<std::pair<int, std::uint8_t>> {};

// A read ignores the fields: data 0 to 39 are all 0xFF, byte 40 is the combo index, and Length is
// still 2 although 41 bytes are written. Index -1, meaning no selection, sends its low byte 0xFF.
TEST_P(OpsClockRead, AllOnesRecordAndSensorIndexWhateverTheFieldsHold) {
  for (QLineEdit* field : Fields()) field->setText("8");
  form->CmbBx_Sel_sens->setCurrentIndex(GetParam().first);
  form->ErrorCount = 5;
  Read();
  const CommandView frame = OnlyFrame();
  EXPECT_EQ(frame.Code(), 'j');
  EXPECT_EQ(frame.Number(), 0);
  EXPECT_EQ(frame.Length(), 2);
  EXPECT_EQ(frame.DataRange(0, 40), Bytes(40, 0xFF));
  EXPECT_EQ(frame.Data(40), GetParam().second);
  EXPECT_EQ(frame.DataRange(41, 87), Bytes(87, kLeftOver));
  EXPECT_TRUE(frame.ChecksumOk());
  EXPECT_EQ(form->ErrorCount, 0);
}

INSTANTIATE_TEST_SUITE_P(Ops, OpsClockRead,
                         ::testing::Values(std::pair<int, std::uint8_t>{1, 0x01},
                                           std::pair<int, std::uint8_t>{3, 0x03},
                                           std::pair<int, std::uint8_t>{-1, 0xFF}));

// Empty fields write nothing over the all-0xFF record, so a change with every field empty and the
// same sensor is byte for byte the read frame.
TEST_F(OpsClock, ChangeWithEveryFieldEmptySendsTheReadFrame) {
  for (QLineEdit* field : Fields()) field->setText("");
  form->CmbBx_Sel_sens->setCurrentIndex(2);
  Read();
  Change();
  const std::vector<CommandView> frames = SentFrames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1].bytes, frames[0].bytes);
}

struct ClockCase {
  const char* name;
  std::array<const char*, 8> texts;                    // PLLM PLLN PLLP AHB HCLK APB1 Smpl Full
  std::vector<std::pair<std::size_t, Bytes>> written;  // over a record of all FF
};

class OpsClockChange : public OpsClock, public ::testing::WithParamInterface<ClockCase> {};

// Each field lands little-endian at its own offset. PLLM, PLLN, PLLP, AHB, APB1, Smpl and Full
// take two bytes at 4, 6, 8, 16, 24, 32 and 34; HCLK takes four bytes at 20. With sensor 0, byte
// 40 is 0x00.
TEST_P(OpsClockChange, FieldsGoToTheirPlacesInTheirWidths) {
  const auto fields = Fields();
  for (std::size_t i = 0; i < fields.size(); ++i)
    fields[i]->setText(QString::fromStdString(GetParam().texts[i]));
  ASSERT_TRUE(boxes.empty());
  form->CmbBx_Sel_sens->setCurrentIndex(0);
  Change();
  Bytes expected(40, 0xFF);
  for (const auto& [at, bytes] : GetParam().written)
    std::copy(bytes.begin(), bytes.end(), expected.begin() + at);
  const CommandView frame = OnlyFrame();
  EXPECT_EQ(frame.Code(), 'j');
  EXPECT_EQ(frame.Length(), 2);
  EXPECT_EQ(frame.DataRange(0, 40), expected);
  EXPECT_EQ(frame.Data(40), 0x00);
  EXPECT_TRUE(frame.ChecksumOk());
}

// Values keep only the low bytes that fit their width: 65541 = 0x10005 keeps 0x0005, 4294967296
// keeps 0, and 70000 = 0x11170 keeps 0x1170. -1 gives all ones, the same bytes an empty field
// leaves.
INSTANTIATE_TEST_SUITE_P(
    Ops, OpsClockChange,
    ::testing::Values(ClockCase{"PllmPllnHclk",
                                {"8", "336", "", "", "100", "", "", ""},
                                {{4, {0x08, 0x00}}, {6, {0x50, 0x01}}, {20, {0x64, 0x00, 0x00, 0x00}}}},
                      ClockCase{"EveryField",
                                {"1", "2", "3", "4", "16909060", "6", "7", "8"},
                                {{4, {0x01, 0x00}},
                                 {6, {0x02, 0x00}},
                                 {8, {0x03, 0x00}},
                                 {16, {0x04, 0x00}},
                                 {20, {0x04, 0x03, 0x02, 0x01}},
                                 {24, {0x06, 0x00}},
                                 {32, {0x07, 0x00}},
                                 {34, {0x08, 0x00}}}},
                      ClockCase{"MinusOneIsAllOnes", {"-1", "-1", "", "", "-1", "", "", ""}, {}},
                      ClockCase{"BeyondTheWidthKeepsTheLowBits",
                                {"65541", "65536", "-2", "", "4294967296", "", "", "70000"},
                                {{4, {0x05, 0x00}},
                                 {6, {0x00, 0x00}},
                                 {8, {0xFE, 0xFF}},
                                 {20, {0x00, 0x00, 0x00, 0x00}},
                                 {34, {0x70, 0x11}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// payload lists offsets and bytes laid over 62 bytes of 0x99; shown lists the texts expected in
// Fields() order.
struct ShownCase {
  const char* name;
  std::vector<std::pair<std::size_t, Bytes>> payload;  // over a payload of 0x99
  std::array<const char*, 8> shown;
};

class OpsClockShown : public OpsClock, public ::testing::WithParamInterface<ShownCase> {};

// The 'J' answer reads the same offsets from the payload and shows them unsigned, so 0xFFFF reads
// 65535. The 0x99 bytes outside those fields appear in no field. The sensor combo, lblParam and
// the port are left alone.
TEST_P(OpsClockShown, AnswerJFillsTheFieldsAndLogs) {
  for (QLineEdit* field : Fields()) field->setText("5");
  form->CmbBx_Sel_sens->setCurrentIndex(2);
  form->lblParam[0]->setText("77");
  Bytes payload(62, 0x99);
  for (const auto& [at, bytes] : GetParam().payload)
    std::copy(bytes.begin(), bytes.end(), payload.begin() + at);

  Answer('J', payload);

  const auto fields = Fields();
  for (std::size_t i = 0; i < fields.size(); ++i)
    EXPECT_EQ(fields[i]->text().toStdString(), GetParam().shown[i]) << i;
  ASSERT_FALSE(LogLines(*form->Memo1).empty());
  EXPECT_EQ(LogLines(*form->Memo1).back(), "Запись новых параметров - OK");
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(form->CmbBx_Sel_sens->currentIndex(), 2);
  EXPECT_EQ(form->lblParam[0]->text().toStdString(), "77");
  EXPECT_TRUE(fake.written.empty());
}

INSTANTIATE_TEST_SUITE_P(Ops, OpsClockShown,
                         ::testing::Values(ShownCase{"Values",
                                                     {{4, {0x08, 0x00}},
                                                      {6, {0x50, 0x01}},
                                                      {8, {0x02, 0x00}},
                                                      {16, {0x01, 0x00}},
                                                      {20, {0x64, 0x00, 0x00, 0x00}},
                                                      {24, {0x04, 0x00}},
                                                      {32, {0xE8, 0x03}},
                                                      {34, {0x10, 0x27}}},
                                                     {"8", "336", "2", "1", "100", "4", "1000", "10000"}},
                                           ShownCase{"AllOnesUnsigned",
                                                     {{4, Bytes(36, 0xFF)}},
                                                     {"65535", "65535", "65535", "65535", "4294967295",
                                                      "65535", "65535", "65535"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- extended parameters 'z' ----

struct ParamsCase {
  const char* name;
  std::array<const char*, 6> texts;  // nullptr keeps the start text
  Bytes data;
};

class OpsExtParams : public OpsTest, public ::testing::WithParamInterface<ParamsCase> {};

// lblParam 0 to 5 go to data 0 to 23 as signed 32-bit little-endian values: -2 is 0xFFFFFFFE,
// 70000 is 0x00011170, and -2147483648 is 0x80000000. Empty text and the start texts send 0.
TEST_P(OpsExtParams, SixSignedValuesLittleEndian) {
  for (std::size_t n = 0; n < 6; ++n) {
    if (GetParam().texts[n] != nullptr)
      form->lblParam[n]->setText(QString::fromStdString(GetParam().texts[n]));
  }
  form->ErrorCount = 9;
  form->ButCHEXTPARAMClick(form->ButCHEXTPARAM);
  const CommandView frame = OnlyFrame();
  EXPECT_EQ(frame.Code(), 'z');
  EXPECT_EQ(frame.Number(), 0);
  EXPECT_EQ(frame.Length(), 2);
  EXPECT_EQ(frame.DataRange(0, 24), GetParam().data);
  EXPECT_EQ(frame.DataRange(24, 104), Bytes(104, kLeftOver));
  EXPECT_TRUE(frame.ChecksumOk());
  EXPECT_EQ(form->ErrorCount, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ops, OpsExtParams,
    ::testing::Values(
        ParamsCase{"StartTexts", {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}, Bytes(24, 0x00)},
        ParamsCase{"EmptyFirstThousandLast",
                   {"", nullptr, nullptr, nullptr, nullptr, "1000"},
                   {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE8, 0x03, 0x00, 0x00}},
        ParamsCase{"NegativeIsTwosComplement",
                   {"1", "-2", "3", "70000", "5", "-2147483648"},
                   {0x01, 0,    0,    0,    0xFE, 0xFF, 0xFF, 0xFF, 0x03, 0,    0,    0,
                    0x70, 0x11, 0x01, 0x00, 0x05, 0,    0,    0,    0x00, 0x00, 0x00, 0x80}}),
    [](const auto& info) { return std::string(info.param.name); });

class OpsExtParamsDone : public OpsTest {};

// 'Z' only logs: fields set beforehand keep their texts, nothing is written back and no box
// appears.
TEST_F(OpsExtParamsDone, AnswerZLogsAndChangesNoField) {
  for (std::size_t n = 0; n < 6; ++n)
    form->lblParam[n]->setText(QString::fromStdString(std::to_string(n + 11)));
  form->Lbl_PLLM->setText("8");
  Answer('Z', Bytes(62, 0x31));
  ASSERT_FALSE(LogLines(*form->Memo1).empty());
  EXPECT_EQ(LogLines(*form->Memo1).back(), "Запись раширенных параметров - OK");
  for (std::size_t n = 0; n < 6; ++n)
    EXPECT_EQ(form->lblParam[n]->text().toStdString(), std::to_string(n + 11));
  EXPECT_EQ(form->Lbl_PLLM->text().toStdString(), "8");
  EXPECT_TRUE(fake.written.empty());
  EXPECT_TRUE(boxes.empty());
}

// ---- loader mode ----

// Port open, loader not yet announced.
class LoaderTest : public FormTest {
 protected:
  // No EnterLoader here, so each test starts before any 'B'.
  void SetUp() override {
    FormTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(OpenFake());
  }
  void Answer(char code, const Bytes& payload = {}) {
    Feed(Response(code, payload));
    Tick();
  }
  // Calls the Timer3 handler directly; in these tests each call flips the LED.
  void Blink() { form->Timer3Timer(form->Timer3.get()); }
};

// The first 'B' starts Timer3 with the LED dark, and each blink flips it. A second 'B' neither
// restarts the timer nor resets the LED, so the next blink turns the LED off.
TEST_F(LoaderTest, SecondBKeepsTheBlinkingAsItWas) {
  Answer('B');
  EXPECT_TRUE(form->Timer3->Enabled());
  EXPECT_FALSE(form->iLedReady->Active());
  Blink();
  EXPECT_TRUE(form->iLedReady->Active());
  Answer('B');
  EXPECT_TRUE(form->Timer3->Enabled());
  EXPECT_TRUE(form->iLedReady->Active());
  Blink();
  EXPECT_FALSE(form->iLedReady->Active());
  Blink();
  EXPECT_TRUE(form->iLedReady->Active());
  EXPECT_TRUE(fake.written.empty());
}

TEST_F(LoaderTest, OWithoutBSwitchesTheLedOff) {
  form->iLedReady->SetActive(true);
  Answer('O');
  EXPECT_FALSE(form->Timer3->Enabled());
  EXPECT_FALSE(form->iLedReady->Active());
  EXPECT_TRUE(fake.written.empty());
  EXPECT_TRUE(boxes.empty());
}

// The guard follows the loader answers, not the LED. Right after 'B' the LED is still dark, yet
// ButExit sends. After 'O' the same click is refused with a box and no frame.
TEST_F(LoaderTest, GuardPassesAfterBAndRefusesAfterO) {
  Answer('B');
  form->ButExit->click();
  EXPECT_EQ(SentFrames().size(), 1u);
  EXPECT_TRUE(boxes.empty());
  Blink();
  Answer('O');
  EXPECT_FALSE(form->iLedReady->Active());
  form->ButExit->click();
  EXPECT_EQ(SentFrames().size(), 1u);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Tavel не в режиме программирования");
}

// Closing the port stops Timer3 and darkens the LED. Reopening alone brings neither back; only a
// new 'B' does.
TEST_F(LoaderTest, ClosingThePortEndsBootloaderModeUntilTheNextB) {
  Answer('B');
  Blink();
  form->Open_port->click();
  EXPECT_FALSE(form->IsPortOpen());
  EXPECT_FALSE(form->Timer3->Enabled());
  EXPECT_FALSE(form->iLedReady->Active());
  form->Open_port->click();
  ASSERT_TRUE(form->IsPortOpen());
  EXPECT_FALSE(form->Timer3->Enabled());
  Answer('B');
  EXPECT_TRUE(form->Timer3->Enabled());
}

// ButExit sends 'x' with number 1 and length 128, carrying the data the ID frame left, and Timer3
// keeps running.
TEST_F(LoaderTest, NormalOperationSendsXOverThePreviousData) {
  Answer('B');
  form->Lbl_ID_dev->setText("9999");
  form->ButCh_ID_devClick(form->ButCh_ID_dev);
  form->ButExit->click();
  const std::vector<CommandView> frames = SentFrames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1].Code(), 'x');
  EXPECT_EQ(frames[1].Number(), 1);
  EXPECT_EQ(frames[1].Length(), 128);
  EXPECT_EQ(frames[1].DataRange(0, 128), frames[0].DataRange(0, 128));
  EXPECT_TRUE(frames[1].ChecksumOk());
  EXPECT_TRUE(form->Timer3->Enabled());
}

TEST_F(LoaderTest, YIsAnsweredWithSEvenOutsideBootloaderModeThenLogged) {
  // "Привет" in Windows-1251.
  Answer('Y', TextPayload({0xCF, 0xF0, 0xE8, 0xE2, 0xE5, 0xF2}));
  // 'Y' is answered with an 's' frame even without a prior 'B'. Its Windows-1251 payload is logged
  // as UTF-8 text, and Timer3 stays off.
  const std::vector<CommandView> frames = SentFrames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].Code(), 's');
  EXPECT_EQ(frames[0].Number(), 1);
  EXPECT_EQ(frames[0].Length(), 128);
  EXPECT_TRUE(frames[0].ChecksumOk());
  ASSERT_FALSE(LogLines(*form->Memo1).empty());
  EXPECT_EQ(LogLines(*form->Memo1).back(), "Привет");
  EXPECT_FALSE(form->Timer3->Enabled());
  EXPECT_TRUE(boxes.empty());
}

// ---- the guard, over every command button ----

struct GuardedCommand {
  const char* name;
  std::function<void(TForm1&)> click;
};

// Based on FormTest, not OpsTest, so each test opens the port and announces the loader itself.
// ErrorCount 5 and TestIndex 3 are set so that any change a refused command makes shows up.
class OpsGuard : public FormTest, public ::testing::WithParamInterface<GuardedCommand> {
 protected:
  // Inputs that every command would accept, so only the guard can stop it.
  void SetUp() override {
    FormTest::SetUp();
    form->Lbl_ID_dev->setText("0042");
    form->ErrorCount = 5;
    form->TestIndex = 3;
  }
  // A refusal must leave everything a command touches as it was: no bytes written, the frame
  // buffer unchanged, ErrorCount, TestIndex, PendingAction at 255, the port button enabled and the
  // progress bar hidden.
  void ExpectRefusedWith(const std::string& text, const Bytes& frameBefore) const {
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, text);
    EXPECT_EQ(boxes[0].caption, "");
    EXPECT_EQ(boxes[0].flags, 0x2040u);
    EXPECT_EQ(boxes[0].owner, ui::BoxOwner::System);
    EXPECT_TRUE(fake.written.empty());
    EXPECT_EQ(FrameBytes(*form), frameBefore);
    EXPECT_EQ(form->ErrorCount, 5);
    EXPECT_EQ(form->TestIndex, 3);
    EXPECT_EQ(form->PendingAction, 255);
    EXPECT_TRUE(form->Open_port->isEnabled());
    EXPECT_FALSE(Shown(form->ProgressBar1));
  }
};

// The loader is announced before the port closes, so only the closed port can cause this refusal.
TEST_P(OpsGuard, PortClosedRefusesWithoutChangingAnything) {
  ASSERT_NO_FATAL_FAILURE(OpenFake());
  ASSERT_NO_FATAL_FAILURE(EnterLoader());
  form->Open_port->click();
  ASSERT_FALSE(form->IsPortOpen());
  const Bytes before = FrameBytes(*form);
  GetParam().click(*form);
  ExpectRefusedWith("COM порт не открыт", before);
}

// With the port open but no 'B' received, the programming-mode box appears instead.
TEST_P(OpsGuard, LoaderSilentRefusesWithoutSending) {
  ASSERT_NO_FATAL_FAILURE(OpenFake());
  const Bytes before = FrameBytes(*form);
  GetParam().click(*form);
  ExpectRefusedWith("Tavel не в режиме программирования", before);
}

// Each row's name becomes its test name; all eight commands, upload included, must pass the same
// two refusals.
INSTANTIATE_TEST_SUITE_P(
    Ops, OpsGuard,
    ::testing::Values(GuardedCommand{"Settings", [](TForm1& f) { f.ButChngPLLset->click(); }},
                      GuardedCommand{"DeviceId", [](TForm1& f) { f.ButCh_ID_devClick(f.ButCh_ID_dev); }},
                      GuardedCommand{"ClockChange", [](TForm1& f) { f.ButChngFREQClick(f.ButChngFREQ); }},
                      GuardedCommand{"ClockRead", [](TForm1& f) { f.ButChngFREQClick(f.ButFill); }},
                      GuardedCommand{"ExtParams", [](TForm1& f) { f.ButCHEXTPARAMClick(f.ButCHEXTPARAM); }},
                      GuardedCommand{"NormalOperation", [](TForm1& f) { f.ButExit->click(); }},
                      GuardedCommand{"LinkTest", [](TForm1& f) { f.But_TestClick(nullptr); }},
                      GuardedCommand{"Upload", [](TForm1& f) { f.ButChangeSWClick(nullptr); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavel::testing
