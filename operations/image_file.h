#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavel {

struct ImageFileContents {
  std::uintmax_t size = 0;          // the file's length
  std::vector<std::uint8_t> bytes;  // its bytes, read only when the length is within the limit
};

// Reads the regular file at `path` (UTF-8). Anything else, a FIFO or a device
// node above all, is refused before it is opened, and the open never waits for
// a writer. Nothing comes back when the file is refused or does not open.
std::optional<ImageFileContents> ReadImageFile(const std::string& path, std::size_t limit);

}  // namespace tavel
