/*
 * Opens the form's port on a pseudo-terminal, then reads the slave side's termios and expects no
 * differences from a raw line at 4800 baud, eight data bits, no parity and one stop bit.
 */
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "tests/support/form_fixture.h"
#include "tests/support/raw_line_posix.h"

namespace tavel::testing {
namespace {

class PortLineTest : public FormTest {};

TEST_F(PortLineTest, OpenLeavesTheLineRawAt4800EightNOne) {
  PtySensor sensor(7);
  OpenPty(sensor);
  const int fd = ::open(sensor.SlavePath().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  termios line{};
  ASSERT_EQ(tcgetattr(fd, &line), 0);
  ::close(fd);
  EXPECT_EQ(DifferencesFromRaw4800EightNoneOne(line), std::vector<std::string>{});
}

}  // namespace
}  // namespace tavel::testing
