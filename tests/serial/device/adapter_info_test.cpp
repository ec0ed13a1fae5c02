/*
 * Checks that DescribeAdapter leaves all seven fields empty for paths that lead to no USB adapter:
 * a pseudo-terminal, links to it or to nothing, a plain file with an adapter's name, a missing
 * path and the empty string.
 */
#include "serial/device/adapter_info.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/pseudo_terminal.h"
#include "tests/support/temp_dir.h"

namespace tavel {
namespace {

using testing::PseudoTerminal;
using testing::TempDir;

// All seven fields go into one vector, so they compare against seven empty strings at once.
std::vector<std::string> Fields(const AdapterInfo& info) {
  return {info.description,  info.manufacturer, info.vendorId,  info.productId,
          info.serialNumber, info.stableLink,   info.hardwareId};
}

TEST(DescribeAdapter, KnowsNothingOfWhatIsNoAdapter) {
  PseudoTerminal pty;
  ASSERT_TRUE(pty.IsOpen());
  const TempDir dir;
  ASSERT_TRUE(dir.Made());
  std::filesystem::create_symlink(pty.SlavePath(), dir.File("COM40"));
  std::filesystem::create_symlink(dir.File("unplugged"), dir.File("COM41"));
  // Named like a USB adapter's terminal, but not a device.
  std::ofstream(dir.File("ttyUSB0")) << "x";

  const std::string paths[] = {
      pty.SlavePath(), dir.File("COM40"), dir.File("COM41"), dir.File("ttyUSB0"), "/dev/tavel-missing", "",
  };
  const std::vector<std::string> nothing(7);
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Fields(DescribeAdapter(path)), nothing);
  }
}

}  // namespace
}  // namespace tavel
