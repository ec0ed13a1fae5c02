/*
 * Reads a firmware image from a chosen file into the form's image buffer and sends it to the
 * sensor one block at a time. The upload button runs the link test first, with PendingAction set
 * to the begin-upload code, and the end of that test calls BeginUpload. From then on each sensor
 * response moves the upload on. Upload-start sends block 0. Each next-block response sends the
 * following block, or the done command once all blocks are out. Upload-ended hides the progress
 * and enables the port button again. BlockIndex, BlockCount and ImageBuffer are shared by all of
 * these handlers.
 */
#include <algorithm>
#include <optional>

#include "app/form1.h"
#include "operations/image_file.h"
#include "ui/widgets/message_box.h"

namespace tavel {
namespace {

// One block fills the whole data area of one command frame, 128 bytes.
constexpr std::size_t kBlockSize = cmdframe::kDataSize;
constexpr unsigned kWarningBox = ui::MB_TASKMODAL | ui::MB_ICONWARNING;

}  // namespace

void TForm1::Find_New_SWClick(TObject*) {
  // A cancelled dialog keeps the previous path, and the image is loaded again from that path.
  if (OpenDialog1->Execute()) FirmwarePath = OpenDialog1->FileName();
  EditPathBin->setText(QString::fromStdString(FirmwarePath));
  LoadFirmwareImage(FirmwarePath);
}

bool TForm1::LoadFirmwareImage(const std::string& path) {
  // The limit is the buffer size, so a larger file comes back with its size but without its bytes.
  const std::optional<ImageFileContents> file = ReadImageFile(path, ImageBuffer.size());
  if (!file) {
    ui::ApplicationMessageBox(ui::BoxReason::ImageUnreadable, "Невозможно открыть файл ПО *.bin", "warning!",
                              kWarningBox);
    return false;
  }
  // A truncated or empty image must never reach the sensor by accident.
  if (file->size == 0) {
    ui::ApplicationMessageBox(ui::BoxReason::ImageEmpty, "Файл ПО *.bin пуст. Загружать нечего", "warning!",
                              kWarningBox);
    return false;
  }
  if (file->size > ImageBuffer.size()) {
    ui::ApplicationMessageBox(ui::BoxReason::ImageTooLarge,
                              "Файл ПО *.bin больше 65535 байт и не может быть загружен", "warning!",
                              kWarningBox);
    return false;
  }
  ImageSize = static_cast<std::uint32_t>(file->size);
  // Bytes past the end of the image stay 0xFF, so a partial last block is padded with 0xFF.
  ImageBuffer.fill(0xFF);
  std::copy(file->bytes.begin(), file->bytes.end(), ImageBuffer.begin());
  // The count rounds up: a 300-byte image gives 300 / 128 = 2 with 44 left over, so 3 blocks.
  BlockCount = static_cast<std::uint16_t>(ImageSize / kBlockSize + (ImageSize % kBlockSize != 0 ? 1 : 0));
  ImageLoaded = true;
  return true;
}

void TForm1::ButChangeSWClick(TObject*) {
  if (!ReadyForCommand()) return;
  if (!ImageLoaded) {
    ui::SystemMessageBox(ui::BoxReason::ImageNotChosen, "Необходимо открыть файл ПО *.bin", "",
                         ui::MB_TASKMODAL | ui::MB_ICONINFORMATION);
    return;
  }
  // The port button stays disabled until HandleUploadEnded runs.
  Open_port->setEnabled(false);
  PendingAction = cmd::kBeginUpload;
  But_TestClick(nullptr);
}

void TForm1::BeginUpload() {
  // 255 clears the pending upload, so a later link test does not start another one.
  PendingAction = 255;
  SendCommand(cmd::kBeginUpload, 0, 0);
  ProgressBar1->setValue(0);
  ProgressBar1->setVisible(true);
  LabelPrgrsBar->setText("Загрузка нового ПО");
  LabelPrgrsBar->setVisible(true);
}

// The last block of a full-size image runs one byte past the buffer; that
// byte is sent as the fill value.
bool TForm1::SendNextBlock() {
  const std::uint16_t number = BlockIndex;
  const auto data = TxFrame.Data();
  // Clamping `from` to the buffer size keeps `count` from going negative. For block 2 of a
  // 300-byte image, from is 256 and count is at most 128.
  const std::size_t from = std::min<std::size_t>(std::size_t{number} * kBlockSize, ImageBuffer.size());
  const std::size_t count = std::min(kBlockSize, ImageBuffer.size() - from);
  // Clears whatever the previous frame left in the data area.
  std::fill(data.begin(), data.end(), 0xFF);
  std::copy_n(ImageBuffer.begin() + static_cast<std::ptrdiff_t>(from), count, data.begin());
  ++BlockIndex;
  // The value is taken after the increment: sending block 0 of 3 shows 33.
  ProgressBar1->setValue(BlockIndex * 100 / BlockCount);
  // The number sent is the index before the increment, and the length is always a full block, even
  // for the last one.
  SendCommand(cmd::kBlock, number, kBlockSize);
  return true;
}

// Without an image nothing is sent: the sensor must not take an empty one.
bool TForm1::HandleUploadStart() {
  if (BlockCount == 0) return false;
  // Each upload-start response restarts the upload from block 0.
  BlockIndex = 0;
  return SendNextBlock();
}

bool TForm1::HandleNextBlock() {
  if (BlockCount == 0) return false;
  if (BlockIndex >= BlockCount) {
    // The done command keeps the number, length and data of the last block that was sent.
    SendCommand(cmd::kUploadDone, TxFrame.Number(), TxFrame.Length());
    return true;
  }
  return SendNextBlock();
}

void TForm1::HandleUploadEnded() {
  ProgressBar1->setVisible(false);
  LabelPrgrsBar->setVisible(false);
  Open_port->setEnabled(true);
}

}  // namespace tavel
