#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

std::uint32_t LittleEndian(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = size; i-- > 0;) value = value << 8 | bytes.at(at + i);
  return value;
}

// IMAGE_OPTIONAL_HEADER.Subsystem: 2 a window program, 3 a console program.
std::uint32_t SubsystemOf(const std::vector<std::uint8_t>& image) {
  const std::uint32_t pe = LittleEndian(image, 0x3C, 4);
  EXPECT_EQ(LittleEndian(image, pe, 4), 0x00004550u);  // "PE\0\0"
  const std::size_t optionalHeader = pe + 4 + 20;
  return LittleEndian(image, optionalHeader + 68, 2);
}

// The window opens no console beside it; the command line is a console
// program, so that shells wait for it and see its exit code.
TEST(Executables, HaveTheSubsystemOfWhatTheyAre) {
  const struct {
    const char* path;
    std::uint32_t subsystem;
  } programs[] = {{TAVEL_TOOL_EXE, 2}, {TAVEL_CLI_EXE, 3}};
  for (const auto& program : programs) {
    std::ifstream file(program.path, std::ios::binary);
    ASSERT_TRUE(file) << program.path;
    const std::vector<std::uint8_t> image{std::istreambuf_iterator<char>(file), {}};
    EXPECT_EQ(SubsystemOf(image), program.subsystem) << program.path;
  }
}

}  // namespace
