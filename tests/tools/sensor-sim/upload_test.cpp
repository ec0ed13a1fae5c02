/*
 * Uploads synthetic firmware images through a LoaderDriver the way the tool does. It checks the
 * answer codes and the SaveImage events the loader emits, with and without a configured image
 * size. It also drives ImageAssembler directly. There, a resent block replaces the earlier one,
 * blocks never stored read as 0xFF, and a requested size can only shorten the image.
 */
#include "core/image_assembler.h"
#include "core/loader.h"
#include "sim_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tavel::sim {
namespace {

using namespace fixtures;

std::vector<std::uint8_t> Firmware(std::size_t size) {
  std::vector<std::uint8_t> image(size);
  for (std::size_t i = 0; i < size; ++i) {
    // The i / 256 term shifts the pattern every 256 bytes, so blocks do not repeat and a block
    // stored at the wrong number shows up as a mismatch.
    image[i] = static_cast<std::uint8_t>(i * 7 + i / 256 + 3);
  }
  return image;
}

// What the tool does: blocks of 128 bytes, the last one completed with 0xFF.
std::vector<Frame> UploadFrames(const std::vector<std::uint8_t>& image) {
  // The sequence is one 'g' to begin, one 'n' per block numbered from 0, then a 'q' that repeats
  // the last block. For 129 bytes that is g, n0, n1, q.
  std::vector<Frame> frames{CommandFrame('g', 0, 0)};
  // Rounds up to whole blocks: 129 bytes give (129 + 127) / 128 = 2.
  const std::size_t blocks = (image.size() + 127) / 128;
  for (std::size_t block = 0; block < blocks; ++block) {
    std::vector<std::uint8_t> data(128, 0xFF);
    const std::size_t begin = block * 128;
    const std::size_t end = std::min(image.size(), begin + 128);
    std::copy(image.begin() + static_cast<long>(begin), image.begin() + static_cast<long>(end), data.begin());
    frames.push_back(CommandFrame('n', static_cast<std::uint16_t>(block), 128, data));
  }
  // The closing frame is the last block frame with only its code changed, so its checksum over
  // bytes 1 to 134 has to be recomputed.
  Frame complete = frames.back();
  complete[1] = 'q';
  unsigned sum = 0;
  for (std::size_t i = 1; i <= 134; ++i) {
    sum += complete[i];
  }
  complete[136] = static_cast<std::uint8_t>(sum & 0xFF);
  complete[137] = static_cast<std::uint8_t>((sum >> 8) & 0xFF);
  frames.push_back(complete);
  return frames;
}

struct UploadResult {
  std::string answers;
  std::vector<SaveImage> saved;
};

UploadResult RunUpload(const std::vector<std::uint8_t>& image, std::optional<std::size_t> imageSize) {
  LoaderConfig config = QuietConfig();
  config.imageSize = imageSize;
  LoaderDriver driver{config};
  UploadResult result;
  for (const Frame& frame : UploadFrames(image)) {
    const Events events = driver.Send(frame);
    result.answers += Codes(events);
    const auto saved = EventsOf<SaveImage>(events);
    result.saved.insert(result.saved.end(), saved.begin(), saved.end());
  }
  return result;
}

class Upload : public ::testing::TestWithParam<std::size_t> {};

TEST_P(Upload, ImageSizeGivesTheFileBack) {
  const std::vector<std::uint8_t> image = Firmware(GetParam());
  const UploadResult result = RunUpload(image, image.size());
  const std::size_t blocks = (image.size() + 127) / 128;
  // Every frame gets exactly one answer: 'G' for the begin, one 'N' per block and 'Q' for the
  // close.
  EXPECT_EQ(result.answers, "G" + std::string(blocks, 'N') + "Q");
  ASSERT_EQ(result.saved.size(), 1u);
  EXPECT_EQ(result.saved[0].bytes, image);
  EXPECT_EQ(result.saved[0].blocks, blocks);
  EXPECT_EQ(result.saved[0].missingBlocks, 0u);
}

TEST_P(Upload, WithoutImageSizeTheLastBlockKeepsItsPadding) {
  const std::vector<std::uint8_t> image = Firmware(GetParam());
  const UploadResult result = RunUpload(image, std::nullopt);
  ASSERT_EQ(result.saved.size(), 1u);
  const std::vector<std::uint8_t>& saved = result.saved[0].bytes;
  // Without a size, the image comes back as whole blocks: 129 bytes return as 256, and the last
  // 127 of them are 0xFF.
  ASSERT_EQ(saved.size(), (image.size() + 127) / 128 * 128);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), saved.begin()));
  EXPECT_TRUE(std::all_of(saved.begin() + static_cast<long>(image.size()), saved.end(),
                          [](std::uint8_t b) { return b == 0xFF; }));
}

// 1 and 129 leave a mostly padded last block. 128 fills exactly one block. 65535 needs 512 blocks
// with a single byte of padding.
INSTANTIATE_TEST_SUITE_P(Loader, Upload, ::testing::Values(1, 128, 129, 65535));

TEST(Upload, BeginDiscardsAnEarlierUpload) {
  LoaderDriver driver;
  const std::vector<std::uint8_t> data(128, 0x11);
  driver.Send(CommandFrame('g', 0, 0));
  driver.Send(CommandFrame('n', 1, 128, data));
  driver.Send(CommandFrame('g', 0, 0));
  driver.Send(CommandFrame('n', 0, 128, data));
  const auto saved = EventsOf<SaveImage>(driver.Send(CommandFrame('q', 0, 128, data)));
  ASSERT_EQ(saved.size(), 1u);
  // Only block 0 of the second upload survives. Had block 1 from before been kept, the image would
  // be 256 bytes.
  EXPECT_EQ(saved[0].bytes.size(), 128u);
}

CommandData BlockOf(std::uint8_t fill) {
  CommandData block{};
  block.fill(fill);
  return block;
}

TEST(ImageAssembler, ResentBlocksOverwriteAndGapsReadAsErased) {
  ImageAssembler image;
  image.Store(2, BlockOf(0x22));
  image.Store(0, BlockOf(0x99));
  image.Store(0, BlockOf(0x00));
  // The count is the highest block stored plus one, so storing block 2 gives 3, with block 1
  // missing.
  EXPECT_EQ(image.BlockCount(), 3u);
  EXPECT_EQ(image.MissingBlocks(), 1u);
  const std::vector<std::uint8_t> bytes = image.Image(std::nullopt);
  ASSERT_EQ(bytes.size(), 384u);
  // The second store to block 0 replaced the 0x99 fill.
  EXPECT_EQ(bytes[0], 0x00);
  EXPECT_EQ(bytes[128], 0xFF);
  EXPECT_EQ(bytes[383], 0x22);
}

TEST(ImageAssembler, SizeLongerThanTheImageDoesNotPad) {
  ImageAssembler image;
  image.Store(0, BlockOf(0x01));
  // A size beyond the stored blocks leaves the image at 128 bytes; a size of 0 cuts it to nothing.
  EXPECT_EQ(image.Image(1000).size(), 128u);
  EXPECT_EQ(image.Image(0).size(), 0u);
}

}  // namespace
}  // namespace tavel::sim
