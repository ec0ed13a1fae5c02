#include <filesystem>
#include <fstream>
#include <system_error>

#include "operations/image_file.h"

namespace tavel {

// Windows opens neither pipes nor devices through a file dialog's path
// without an instance ready, so the check before the open is enough here.
std::optional<ImageFileContents> ReadImageFile(const std::string& path, std::size_t limit) {
  const std::filesystem::path filePath(reinterpret_cast<const char8_t*>(path.c_str()));
  std::error_code error;
  if (!std::filesystem::is_regular_file(filePath, error)) return std::nullopt;
  std::ifstream file(filePath, std::ios::binary);
  const std::uintmax_t size = std::filesystem::file_size(filePath, error);
  if (!file || error) return std::nullopt;
  ImageFileContents contents;
  contents.size = size;
  if (size > limit) return contents;
  contents.bytes.resize(static_cast<std::size_t>(size));
  file.read(reinterpret_cast<char*>(contents.bytes.data()), static_cast<std::streamsize>(size));
  contents.bytes.resize(static_cast<std::size_t>(file.gcount()));
  return contents;
}

}  // namespace tavel
