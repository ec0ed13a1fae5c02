#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tavel::testing {

// Paths held in UTF-8, as the tool holds them; a plain narrow path is in the
// ANSI code page on Windows.
std::filesystem::path PathFromUtf8(const std::string& utf8);
std::string Utf8FromPath(const std::filesystem::path& path);

// Firmware images and what the simulator wrote back, as files of bytes; the
// paths in UTF-8.
std::vector<std::uint8_t> RandomImage(std::size_t size, std::uint32_t seed);
std::vector<std::uint8_t> ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace tavel::testing
