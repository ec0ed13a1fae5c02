#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavel::testing {

// Firmware images and what the simulator wrote back, as files of bytes.
std::vector<std::uint8_t> RandomImage(std::size_t size, std::uint32_t seed);
std::vector<std::uint8_t> ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace tavel::testing
