/*
 * Helpers for tests that move bytes through files: UTF-8 strings turned to and from filesystem
 * paths, seeded random byte images, and whole-file binary reads and writes.
 */
#include "tests/support/byte_files.h"

#include <fstream>
#include <iterator>
#include <random>

namespace tavel::testing {

std::filesystem::path PathFromUtf8(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8FromPath(const std::filesystem::path& path) {
  const std::u8string utf8 = path.u8string();
  return std::string(utf8.begin(), utf8.end());
}

std::vector<std::uint8_t> RandomImage(std::size_t size, std::uint32_t seed) {
  std::mt19937 generator(seed);
  std::vector<std::uint8_t> image(size);
  // Each byte is the low 8 bits of one generator output, so a given seed always yields the same
  // image.
  for (auto& byte : image) byte = static_cast<std::uint8_t>(generator());
  return image;
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(PathFromUtf8(path), std::ios::binary);
  // A file that cannot be opened yields an empty vector rather than an error.
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(PathFromUtf8(path), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace tavel::testing
