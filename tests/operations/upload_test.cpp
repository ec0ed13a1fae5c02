/*
 * These tests play the sensor against the form's link test and firmware upload, with no real
 * serial line. SensorOnLine opens the fake port, enters the loader and answers the open-file
 * dialog with `dialogChoice`. Each Answer feeds one response frame and runs one Tick, so the
 * form's reply lands in `fake.written`, where SentFrames and Last read it back. A run is twelve
 * 't' frames, then on request a 'g' frame. After that, 'G' and 'N' answers pull 128-byte 'n'
 * blocks out of a 65535-byte image buffer padded with 0xFF, and a 'q' frame closes the transfer.
 */
#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/byte_files.h"
#include "tests/support/fifo.h"
#include "tests/support/form_fixture.h"
#include "tests/support/temp_dir.h"

namespace tavel::testing {
namespace {

namespace fs = std::filesystem;

// Table rows print as their names instead of raw bytes.
template <typename Row>
requires requires(const Row& row) { row.name; }
// Only types with a `name` member match this template, so BadRunCase and RefusedFile print through
// it. SizeCase has no `name` and uses its own overload below.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// A private directory for image files, removed with the test.
class ImageFiles {
 public:
  // `name` may hold sub-directories; the full path comes back.
  std::string Write(const std::string& name, const Bytes& bytes) const {
    // PathFromUtf8 turns the UTF-8 name into a native path, so Cyrillic or spaced names reach the
    // file system unchanged.
    const fs::path path = dir_.Path() / PathFromUtf8(name);
    // Nested names such as the two 150-character directories need their parents created first.
    fs::create_directories(path.parent_path());
    const std::string utf8 = Utf8FromPath(path);
    // A later write to the same name replaces the old contents;
    // DialogCancelledAfterAChoiceReadsThatFileAgain relies on this.
    WriteFile(utf8, bytes);
    return utf8;
  }
  std::string Dir() const { return Utf8FromPath(dir_.Path()); }

 private:
  TempDir dir_{"tavel-images"};
};

// Bytes that differ from their neighbours and from the 0xFF fill.
Bytes Pattern(std::size_t size, std::uint8_t salt = 0) {
  Bytes bytes(size);
  // 251 is prime and the values stay at most 250, so no byte is ever 0xFF, and neighbours differ
  // by 7 mod 251. Example with salt 3: 3, 10, 17 and so on.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 7 + salt) % 251);
  return bytes;
}

Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t count) {
  // The caller must keep `from + count` within `bytes`; nothing here checks it.
  return Bytes(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(from + count));
}

// `head` is taken by value so it can be grown and returned without touching the caller's copy.
Bytes Concat(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// Port open and the loader announced; the test plays the sensor.
class SensorOnLine : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    // The responder records the filter it was asked with and returns `dialogChoice`; an empty
    // optional acts as a cancelled dialog.
    ui::SetOpenDialogResponder([this](const std::string& filter) {
      dialogFilter = filter;
      return dialogChoice;
    });
    // A fatal failure here stops SetUp before EnterLoader, so a test never starts on a port that
    // did not open.
    ASSERT_NO_FATAL_FAILURE(OpenFake());
    ASSERT_NO_FATAL_FAILURE(EnterLoader());
  }
  void TearDown() override {
    // Clearing the responder keeps later tests from calling a lambda that captured this fixture
    // after it is gone.
    ui::SetOpenDialogResponder(nullptr);
    FormTest::TearDown();
  }

  void Answer(char code, bool badSum = false) {
    // The 62-byte payload fills the response payload. `badSum` asks Response for a wrong payload
    // checksum, and the Tick lets the form handle the frame and send its reply.
    Feed(Response(code, Pattern(62, 3), badSum));
    Tick();
  }
  // Answers the test frames until the run has had twelve answers in all.
  void AnswerTest(int answers, int badAt = -1) {
    // `badAt` picks the one answer, counted from zero, that carries a bad checksum; -1 means none.
    for (int i = 0; i < answers; ++i) Answer('T', i == badAt);
  }
  void Load(const Bytes& image, const std::string& name = "image.bin") {
    ASSERT_TRUE(form->LoadFirmwareImage(files.Write(name, image)));
  }
  CommandView Last() const {
    // 140 bytes is one command frame. With fewer bytes written, a zeroed frame is returned so
    // CommandView never reads short.
    if (fake.written.size() < 140) return CommandView{Bytes(140, 0)};
    // Only the most recent frame is returned, whatever else was written before it.
    return CommandView{Bytes(fake.written.end() - 140, fake.written.end())};
  }
  Bytes ImageBytes(std::size_t from, std::size_t count) const {
    // No bounds check is made; `from + count` must stay within ImageBuffer.
    return Bytes(form->ImageBuffer.begin() + static_cast<long>(from),
                 form->ImageBuffer.begin() + static_cast<long>(from + count));
  }

  ImageFiles files;
  // An empty optional plays a cancelled dialog.
  std::optional<std::string> dialogChoice;
  std::string dialogFilter;
};

// ---- link test ----

class LinkTest : public SensorOnLine {};

TEST_F(LinkTest, TwelveGoodAnswersLogTheResultWithoutABox) {
  // A non-zero count is set first to show that starting a run resets it; the result line reports 0
  // errors.
  form->ErrorCount = 4;
  form->But_TestClick(nullptr);
  EXPECT_TRUE(Shown(form->ProgressBar1));
  EXPECT_TRUE(Shown(form->LabelPrgrsBar));
  EXPECT_EQ(form->LabelPrgrsBar->text().toStdString(), "Тест связи с датчиком");
  EXPECT_EQ(form->ProgressBar1->value(), 0);

  std::vector<int> positions;
  // Only eleven answers are made here, so the bar can be read while the run is still going. The
  // position after answer k is (k - 1) * 10, for example 50 after the sixth.
  for (int i = 0; i < 11; ++i) {
    Answer('T');
    positions.push_back(form->ProgressBar1->value());
  }
  EXPECT_EQ(positions, (std::vector<int>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
  // The twelfth answer ends the run and sends no further frame.
  Answer('T');

  const std::vector<CommandView> frames = SentFrames();
  // Twelve frames in all: the click sends frame 0, and each of the first eleven answers sends the
  // next.
  ASSERT_EQ(frames.size(), 12u);
  for (std::uint16_t n = 0; n < 12; ++n) {
    EXPECT_EQ(frames[n].Code(), 't');
    EXPECT_EQ(frames[n].Number(), n);
    EXPECT_EQ(frames[n].Length(), 128);
    EXPECT_TRUE(frames[n].ChecksumOk()) << n;
  }
  ASSERT_FALSE(LogLines(*form->Memo1).empty());
  EXPECT_EQ(LogLines(*form->Memo1).back(), "Связь хорошая. Тест завершен с 0 ошибками");
  EXPECT_TRUE(boxes.empty());
  EXPECT_FALSE(Shown(form->ProgressBar1));
  EXPECT_FALSE(Shown(form->LabelPrgrsBar));
  // A finished run sets TestIndex back to 0, ready for the next run.
  EXPECT_EQ(form->TestIndex, 0);
}

struct BadRunCase {
  const char* name;
  // True when the run is started by the upload button with an image loaded, rather than by the
  // test button.
  bool uploadPending;
  // The value the box responder returns for the result box.
  int answer;
  const char* text;
  unsigned flags;
  // Whether a 'g' frame follows the twelve test frames.
  bool beginsUpload;
};

class LinkTestBadAnswer : public SensorOnLine, public ::testing::WithParamInterface<BadRunCase> {};

TEST_P(LinkTestBadAnswer, ResultBoxAndWhatFollows) {
  const BadRunCase& c = GetParam();
  // `answer` is what the fixture's box responder hands back to the form.
  answer = c.answer;
  if (c.uploadPending) {
    ASSERT_NO_FATAL_FAILURE(Load(Pattern(300)));
    form->ButChangeSWClick(nullptr);
  } else {
    form->But_TestClick(nullptr);
  }
  const std::size_t logBefore = LogLines(*form->Memo1).size();
  // Answer index 5 has a bad checksum. It counts as one error but, unlike 'R', is not resent, so
  // only twelve frames go out.
  AnswerTest(12, 5);

  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, c.text);
  EXPECT_EQ(boxes[0].caption, "");
  EXPECT_EQ(boxes[0].flags, c.flags);
  EXPECT_EQ(boxes[0].owner, ui::BoxOwner::System);
  // A bad result is reported only by the box; nothing is added to the log.
  EXPECT_EQ(LogLines(*form->Memo1).size(), logBefore);
  const std::vector<CommandView> frames = SentFrames();
  ASSERT_EQ(frames.size(), c.beginsUpload ? 13u : 12u);
  if (c.beginsUpload) {
    EXPECT_EQ(frames[12].Code(), 'g');
    EXPECT_EQ(frames[12].Number(), 0);
    EXPECT_EQ(frames[12].Length(), 0);
    // The 'g' frame reuses the data bytes of the last test frame, so its buffer is not refilled in
    // between.
    EXPECT_EQ(frames[12].DataRange(0, 128), frames[11].DataRange(0, 128));
    EXPECT_TRUE(frames[12].ChecksumOk());
    EXPECT_EQ(form->PendingAction, 255);
  } else {
    // A declined upload leaves PendingAction at 'g'; a plain test run leaves it at 255.
    EXPECT_EQ(form->PendingAction, c.uploadPending ? 'g' : 255);
  }
  // The port button stays disabled as long as an upload was asked for, even after "no".
  EXPECT_EQ(form->Open_port->isEnabled(), !c.uploadPending);
}

INSTANTIATE_TEST_SUITE_P(
    LinkTest, LinkTestBadAnswer,
    ::testing::Values(BadRunCase{"NoUploadPending", false, ui::IDOK,
                                 "Связь плохая. Тест завершен с 1 ошибками", 0x2010, false},
                      BadRunCase{"UploadPendingYes", true, ui::IDYES,
                                 "Связь плохая. Тест завершен с 1 ошибками\nПродолжить?", 0x2014, true},
                      BadRunCase{"UploadPendingNo", true, ui::IDNO,
                                 "Связь плохая. Тест завершен с 1 ошибками\nПродолжить?", 0x2014, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Two 'R' answers resend frame 3 byte for byte and count as two errors. The run still needs twelve
// 'T' answers (3 + 9), so 12 + 2 = 14 frames go out.
TEST_F(LinkTest, RepeatRequestsResendTheCurrentFrameAndCountAsErrors) {
  form->But_TestClick(nullptr);
  AnswerTest(3);
  Answer('R');
  Answer('R');
  std::vector<CommandView> frames = SentFrames();
  ASSERT_EQ(frames.size(), 6u);
  EXPECT_EQ(frames[3].Number(), 3);
  EXPECT_EQ(frames[4].bytes, frames[3].bytes);
  EXPECT_EQ(frames[5].bytes, frames[3].bytes);
  AnswerTest(9);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Связь плохая. Тест завершен с 2 ошибками");
  EXPECT_EQ(SentFrames().size(), 14u);
}

TEST_F(LinkTest, FramesFilledWithinOneSecondCarryTheSameData) {
  std::vector<CommandView> frames;
  // Up to three tries, because the test needs both frames to be filled within the same second of
  // std::time.
  for (int attempt = 0; attempt < 3; ++attempt) {
    fake.written.clear();
    const std::time_t before = std::time(nullptr);
    form->TestIndex = 0;
    form->SendTestFrame();
    form->TestIndex = 1;
    form->SendTestFrame();
    if (std::time(nullptr) == before) break;
  }
  frames = SentFrames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].Number(), 0);
  EXPECT_EQ(frames[1].Number(), 1);
  EXPECT_EQ(frames[1].DataRange(0, 128), frames[0].DataRange(0, 128));
  // The data match, but the number field (and so the checksum) differs, so the whole frames cannot
  // match.
  EXPECT_NE(frames[0].bytes, frames[1].bytes);
}

TEST_F(LinkTest, UnsolicitedAnswerSendsTestFrameOne) {
  // No run was started and TestIndex is 0, yet a 'T' answer still sends frame 1. No progress bar
  // is shown and no box opens.
  Answer('T');
  const std::vector<CommandView> frames = SentFrames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].Code(), 't');
  EXPECT_EQ(frames[0].Number(), 1);
  EXPECT_EQ(frames[0].Length(), 128);
  EXPECT_FALSE(Shown(form->ProgressBar1));
  EXPECT_TRUE(boxes.empty());
}

// ---- loading the image ----

class UploadImage : public SensorOnLine {};

struct SizeCase {
  std::size_t size;
  // ceil(size / 128): 129 bytes gives 2 blocks, and 65535 gives 512, since 511 * 128 = 65408 <
  // 65535.
  std::uint16_t blocks;
};
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.size << " bytes"; }

class UploadImageSize : public SensorOnLine, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(UploadImageSize, WholeFileThenFill) {
  const Bytes image = Pattern(GetParam().size, 1);
  ASSERT_NO_FATAL_FAILURE(Load(image));
  EXPECT_TRUE(form->ImageLoaded);
  EXPECT_EQ(form->ImageSize, GetParam().size);
  EXPECT_EQ(form->BlockCount, GetParam().blocks);
  EXPECT_EQ(ImageBytes(0, image.size()), image);
  // Everything from the image's end up to the 65535-byte buffer's end is 0xFF fill.
  EXPECT_EQ(ImageBytes(image.size(), 65535 - image.size()), Bytes(65535 - image.size(), 0xFF));
  EXPECT_TRUE(boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Upload, UploadImageSize,
                         ::testing::Values(SizeCase{1, 1}, SizeCase{128, 1}, SizeCase{129, 2},
                                           SizeCase{65535, 512}));

TEST_F(UploadImage, ShorterImageAfterALongerOneLeavesOnlyFill) {
  // The long image is all zeros so any byte left behind would show against the 0xFF fill.
  ASSERT_NO_FATAL_FAILURE(Load(Bytes(300, 0x00), "long.bin"));
  ASSERT_NO_FATAL_FAILURE(Load(Bytes(10, 0x11), "short.bin"));
  EXPECT_EQ(form->BlockCount, 1);
  EXPECT_EQ(ImageBytes(0, 10), Bytes(10, 0x11));
  // Bytes 10 to 299 held zeros from the long image and must now read as fill.
  EXPECT_EQ(ImageBytes(10, 290), Bytes(290, 0xFF));
}

struct RefusedFile {
  const char* name;
  // A size is given when a file of that size is written; the name is only the test label.
  std::optional<std::size_t> size;  // nothing: no such file
  const char* textPart;
};

class UploadImageRefused : public SensorOnLine, public ::testing::WithParamInterface<RefusedFile> {};

TEST_P(UploadImageRefused, WarningBoxAndThePreviousImageStays) {
  const Bytes previous = Pattern(200, 9);
  ASSERT_NO_FATAL_FAILURE(Load(previous));
  // With no size the path points into the image directory at a file never written, so the open
  // fails.
  const std::string path = GetParam().size ? files.Write("refused.bin", Bytes(*GetParam().size, 0x42))
                                           : files.Dir() + "/missing.bin";
  EXPECT_FALSE(form->LoadFirmwareImage(path));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(GetParam().textPart), std::string::npos) << boxes[0].text;
  EXPECT_EQ(boxes[0].caption, "warning!");
  EXPECT_EQ(boxes[0].flags, 0x2030u);
  EXPECT_EQ(boxes[0].owner, ui::BoxOwner::Application);
  EXPECT_TRUE(form->ImageLoaded);
  // A refused file leaves the earlier 200-byte image in place: 2 blocks, and byte 200 is still
  // fill.
  EXPECT_EQ(form->ImageSize, 200u);
  EXPECT_EQ(form->BlockCount, 2);
  EXPECT_EQ(ImageBytes(0, 200), previous);
  EXPECT_EQ(form->ImageBuffer[200], 0xFF);
}

// 65536 is one byte over the 65535-byte buffer; the empty and missing cases give their own box
// texts.
INSTANTIATE_TEST_SUITE_P(
    Upload, UploadImageRefused,
    ::testing::Values(RefusedFile{"Oversized", 65536, "65535"}, RefusedFile{"Empty", 0, "пуст"},
                      RefusedFile{"Missing", std::nullopt, "Невозможно открыть файл ПО *.bin"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UploadImage, DialogCancelledBeforeAnyFileFailsToOpen) {
  // The typed path is not used when the dialog is cancelled before any choice; the field is
  // cleared instead.
  form->EditPathBin->setText("typed.bin");
  form->Find_New_SWClick(form->Find_New_SW);
  EXPECT_EQ(dialogFilter, "SoftWare Tavel, *.bin|*.bin|All|*.*");
  EXPECT_EQ(form->EditPathBin->text().toStdString(), "");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Невозможно открыть файл ПО *.bin");
  EXPECT_EQ(boxes[0].caption, "warning!");
  EXPECT_FALSE(form->ImageLoaded);
}

TEST_F(UploadImage, DialogCancelledAfterAChoiceReadsThatFileAgain) {
  const std::string chosen = files.Write("first.bin", Bytes(10, 0x01));
  // The first choice is a 10-byte file, and only its path is kept for the later cancel.
  dialogChoice = chosen;
  form->Find_New_SWClick(form->Find_New_SW);
  ASSERT_EQ(form->ImageSize, 10u);

  // The same file grows to 300 bytes, so the reread shows as 3 blocks, and typed.bin (5 bytes)
  // must not be the file read.
  files.Write("first.bin", Bytes(300, 0x02));
  form->EditPathBin->setText(QString::fromStdString(files.Write("typed.bin", Bytes(5, 0x03))));
  dialogChoice.reset();
  form->Find_New_SWClick(form->Find_New_SW);

  EXPECT_EQ(form->EditPathBin->text().toStdString(), chosen);
  EXPECT_EQ(form->ImageSize, 300u);
  EXPECT_EQ(form->BlockCount, 3);
  EXPECT_EQ(ImageBytes(0, 300), Bytes(300, 0x02));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(UploadImage, AFifoOrADeviceChosenAsImageIsRefusedWithoutOpeningIt) {
  // FifosAvailable guards the test; where a FIFO cannot be made it is skipped.
  if (!FifosAvailable()) GTEST_SKIP() << "needs a FIFO and /dev/null; Windows has neither";
  const std::string fifo = files.Dir() + "/pipe.bin";
  ASSERT_TRUE(MakeFifo(fifo));
  const Bytes previous = Pattern(200, 9);
  ASSERT_NO_FATAL_FAILURE(Load(previous));
  // A FIFO and a character device are each chosen in turn and must be refused the same way.
  for (const std::string& path : {fifo, std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    boxes.clear();
    dialogChoice = path;
    {
      // FifoWatch records any reader opening the FIFO. An open of a FIFO with no writer would
      // block the window, so the refusal has to come before any open.
      const FifoWatch watch(fifo);
      form->Find_New_SWClick(form->Find_New_SW);
      EXPECT_FALSE(watch.ReaderSeen()) << "the window waited in the open of a FIFO";
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Невозможно открыть файл ПО *.bin");
    EXPECT_EQ(boxes[0].caption, "warning!");
    EXPECT_EQ(boxes[0].flags, 0x2030u);
    // Each refusal leaves the previous 200-byte image untouched.
    EXPECT_EQ(form->ImageSize, 200u);
    EXPECT_EQ(ImageBytes(0, 200), previous);
  }
}

class UploadImagePath : public SensorOnLine, public ::testing::WithParamInterface<std::string> {};

TEST_P(UploadImagePath, ChosenThroughTheDialog) {
  const Bytes image = Pattern(129, 4);
  // Every path holds 129 bytes, so each must load as 2 blocks whatever its spelling or depth.
  dialogChoice = files.Write(GetParam(), image);
  form->Find_New_SWClick(form->Find_New_SW);
  EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0].text);
  EXPECT_EQ(form->EditPathBin->text().toStdString(), *dialogChoice);
  EXPECT_EQ(form->FirmwarePath, *dialogChoice);
  EXPECT_EQ(form->BlockCount, 2);
  EXPECT_EQ(ImageBytes(0, 129), image);
}

// The cases are spaces, Cyrillic letters, a 244-character file name, and two 150-character
// directories.
INSTANTIATE_TEST_SUITE_P(Upload, UploadImagePath,
                         ::testing::Values(std::string("with some spaces.bin"),
                                           std::string("прошивка датчика.bin"),
                                           std::string(240, 'n') + ".bin",
                                           std::string(150, 'd') + "/" + std::string(150, 'e') +
                                               "/deep.bin"));

// ---- the upload ----

class UploadRun : public SensorOnLine {};

TEST_F(UploadRun, WithoutAnImageOnlyTheInformationBox) {
  // No image is loaded, so only the information box appears: nothing is written and no upload is
  // left pending.
  form->ButChangeSWClick(nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Необходимо открыть файл ПО *.bin");
  EXPECT_EQ(boxes[0].caption, "");
  EXPECT_EQ(boxes[0].flags, 0x2040u);
  EXPECT_EQ(boxes[0].owner, ui::BoxOwner::System);
  EXPECT_TRUE(form->Open_port->isEnabled());
  EXPECT_EQ(form->PendingAction, 255);
  EXPECT_TRUE(fake.written.empty());
}

TEST_F(UploadRun, GuardRefusalsWithAnImageLoaded) {
  ASSERT_NO_FATAL_FAILURE(Load(Pattern(300)));
  // After the 'O' answer the first upload click is refused as not being in programming mode.
  Answer('O');
  form->ButChangeSWClick(nullptr);
  // The click closes the port, so the second upload click is refused for the port instead.
  form->Open_port->click();
  form->ButChangeSWClick(nullptr);
  EXPECT_EQ(BoxTexts(),
            (std::vector<std::string>{"Tavel не в режиме программирования", "COM порт не открыт"}));
  EXPECT_TRUE(fake.written.empty());
  EXPECT_TRUE(form->Open_port->isEnabled());
  EXPECT_EQ(form->PendingAction, 255);
}

TEST_F(UploadRun, WholeExchangeWithAScriptedSensor) {
  const Bytes image = Pattern(300, 5);
  ASSERT_NO_FATAL_FAILURE(Load(image));
  // The upload click first runs a link test: the port button goes disabled and 'g' waits in
  // PendingAction.
  form->ButChangeSWClick(nullptr);
  EXPECT_FALSE(form->Open_port->isEnabled());
  EXPECT_EQ(form->PendingAction, 'g');
  EXPECT_EQ(form->LabelPrgrsBar->text().toStdString(), "Тест связи с датчиком");

  // The twelfth good answer makes the form send the 'g' frame, switch the label and reset the bar
  // to 0.
  AnswerTest(12);
  ASSERT_EQ(SentFrames().size(), 13u);
  const CommandView begin = SentFrames()[12];
  EXPECT_EQ(begin.Code(), 'g');
  EXPECT_EQ(begin.Number(), 0);
  EXPECT_EQ(begin.Length(), 0);
  EXPECT_EQ(begin.DataRange(0, 128), SentFrames()[11].DataRange(0, 128));
  EXPECT_EQ(LogLines(*form->Memo1).back(), "Связь хорошая. Тест завершен с 0 ошибками");
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(form->PendingAction, 255);
  EXPECT_TRUE(Shown(form->ProgressBar1));
  EXPECT_EQ(form->ProgressBar1->value(), 0);
  EXPECT_TRUE(Shown(form->LabelPrgrsBar));
  EXPECT_EQ(form->LabelPrgrsBar->text().toStdString(), "Загрузка нового ПО");

  const Bytes blocks[] = {Slice(image, 0, 128), Slice(image, 128, 128),
                          Concat(Slice(image, 256, 44), Bytes(84, 0xFF))};
  // The bar is (n + 1) * 100 / 3 in integer arithmetic: 33, 66, 100.
  const int bar[] = {33, 66, 100};
  for (std::uint16_t n = 0; n < 3; ++n) {
    // 'G' asks for block 0 and each 'N' asks for the next one.
    Answer(n == 0 ? 'G' : 'N');
    const CommandView block = Last();
    EXPECT_EQ(block.Code(), 'n');
    EXPECT_EQ(block.Number(), n);
    EXPECT_EQ(block.Length(), 128);
    EXPECT_EQ(block.DataRange(0, 128), blocks[n]);
    EXPECT_TRUE(block.ChecksumOk());
    EXPECT_EQ(form->ProgressBar1->value(), bar[n]);
  }

  // An 'N' after the last block is answered with 'q', carrying the last block's number and data.
  Answer('N');
  const CommandView done = Last();
  EXPECT_EQ(done.Code(), 'q');
  EXPECT_EQ(done.Number(), 2);
  EXPECT_EQ(done.Length(), 128);
  EXPECT_EQ(done.DataRange(0, 128), blocks[2]);
  EXPECT_TRUE(done.ChecksumOk());
  // A further 'N' repeats the same 'q' frame byte for byte, and the port button stays disabled.
  Answer('N');
  EXPECT_EQ(Last().bytes, done.bytes);
  EXPECT_FALSE(form->Open_port->isEnabled());

  const std::size_t sent = SentFrames().size();
  // 'Q' ends the upload without sending anything; the bar and label hide and the port button comes
  // back.
  Answer('Q');
  EXPECT_EQ(SentFrames().size(), sent);
  EXPECT_FALSE(Shown(form->ProgressBar1));
  EXPECT_FALSE(Shown(form->LabelPrgrsBar));
  EXPECT_TRUE(form->Open_port->isEnabled());
}

TEST_F(UploadRun, FullSizeImageArrivesByteExact) {
  Bytes image(65535);
  // A fixed seed keeps the random image the same on every run.
  std::mt19937 random(20240611);
  for (std::uint8_t& byte : image) byte = static_cast<std::uint8_t>(random());
  ASSERT_NO_FATAL_FAILURE(Load(image));

  Bytes received;
  std::vector<int> bar;
  // 512 blocks of 128 bytes cover 65536 bytes, one more than the image.
  for (std::uint16_t n = 0; n < 512; ++n) {
    Answer(n == 0 ? 'G' : 'N');
    const CommandView block = Last();
    ASSERT_EQ(block.Code(), 'n');
    ASSERT_EQ(block.Number(), n);
    const Bytes data = block.DataRange(0, 128);
    received.insert(received.end(), data.begin(), data.end());
    bar.push_back(form->ProgressBar1->value());
  }
  // That extra last byte is fill, so dropping it must leave exactly the image.
  EXPECT_EQ(received.back(), 0xFF);
  received.pop_back();
  EXPECT_EQ(received, image);
  EXPECT_EQ(bar[0], 0);
  // The bar is (n + 1) * 100 / 512: 256 * 100 / 512 = 50, and 511 * 100 / 512 = 99.8, truncated to
  // 99.
  EXPECT_EQ(bar[255], 50);
  EXPECT_EQ(bar[510], 99);
  EXPECT_EQ(bar[511], 100);
  Answer('N');
  EXPECT_EQ(Last().Code(), 'q');
  // The 'q' frame carries the number of the last block sent, 511.
  EXPECT_EQ(Last().Number(), 511);
}

TEST_F(UploadRun, GMidTransferStartsAgainFromBlockZero) {
  const Bytes image = Pattern(300, 6);
  ASSERT_NO_FATAL_FAILURE(Load(image));
  Answer('G');
  Answer('N');
  // A 'G' during the transfer restarts at block 0, and the bar drops back to 33 for one of three
  // blocks.
  Answer('G');
  EXPECT_EQ(Last().Number(), 0);
  EXPECT_EQ(Last().DataRange(0, 128), Slice(image, 0, 128));
  EXPECT_EQ(form->ProgressBar1->value(), 33);
  // The transfer then carries on from block 1.
  Answer('N');
  EXPECT_EQ(Last().Code(), 'n');
  EXPECT_EQ(Last().Number(), 1);
}

TEST_F(UploadRun, GAndNBeforeAnyImageSendNothing) {
  // With no image loaded, neither 'G' nor 'N' gets a reply.
  Answer('G');
  Answer('N');
  EXPECT_TRUE(fake.written.empty());
  EXPECT_TRUE(boxes.empty());
}

TEST_F(UploadRun, ImageReloadedBelowTheBlocksSentEndsWithQ) {
  ASSERT_NO_FATAL_FAILURE(Load(Pattern(300), "long.bin"));
  Answer('G');
  Answer('N');
  // After blocks 0 and 1 went out, the index points at block 2.
  ASSERT_EQ(form->BlockIndex, 2);
  ASSERT_NO_FATAL_FAILURE(Load(Pattern(10), "short.bin"));
  // The reloaded image has only 1 block, below the index, so the next 'N' ends with 'q' numbered
  // by the last block sent, 1.
  Answer('N');
  EXPECT_EQ(Last().Code(), 'q');
  EXPECT_EQ(Last().Number(), 1);
}

TEST_F(UploadRun, OneByteImageIsOneBlockOfFill) {
  ASSERT_NO_FATAL_FAILURE(Load(Bytes{0x5A}));
  Answer('G');
  const CommandView block = Last();
  EXPECT_EQ(block.Code(), 'n');
  EXPECT_EQ(block.Number(), 0);
  // One byte gives one block: the byte followed by 127 bytes of fill, and the bar reaches 100 at
  // once.
  EXPECT_EQ(block.DataRange(0, 128), Concat(Bytes{0x5A}, Bytes(127, 0xFF)));
  EXPECT_EQ(form->ProgressBar1->value(), 100);
  Answer('N');
  // No link test ran here, so the block and the 'q' are the only frames written.
  ASSERT_EQ(SentFrames().size(), 2u);
  EXPECT_EQ(Last().Code(), 'q');
  EXPECT_EQ(Last().Number(), 0);
  EXPECT_EQ(Last().Length(), 128);
  EXPECT_TRUE(Last().ChecksumOk());
}

}  // namespace
}  // namespace tavel::testing
