/*
 * Gathers numbered blocks into one image, growing it to the highest index stored and flagging
 * which blocks have arrived.
 */
#include "core/image_assembler.h"

#include <algorithm>

namespace tavel::sim {

void ImageAssembler::Reset() {
  bytes_.clear();
  received_.clear();
}

void ImageAssembler::Store(std::uint16_t index, const CommandData& block) {
  // Storing index 3 into an empty assembler gives four blocks, with blocks 0..2 filled with 0xFF
  // and counted as missing. Storing an index again overwrites that block.
  const std::size_t blocks = std::max<std::size_t>(received_.size(), std::size_t{index} + 1);
  bytes_.resize(blocks * kBlockSize, 0xFF);
  received_.resize(blocks, false);
  std::copy(block.begin(), block.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(index * kBlockSize));
  received_[index] = true;
}

std::size_t ImageAssembler::MissingBlocks() const {
  return static_cast<std::size_t>(std::count(received_.begin(), received_.end(), false));
}

std::vector<std::uint8_t> ImageAssembler::Image(std::optional<std::size_t> size) const {
  const std::size_t length = std::min(bytes_.size(), size.value_or(bytes_.size()));
  return {bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(length)};
}

}  // namespace tavel::sim
