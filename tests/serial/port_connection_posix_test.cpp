#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "tests/support/form_fixture.h"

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
  EXPECT_EQ(cfgetispeed(&line), B4800);
  EXPECT_EQ(cfgetospeed(&line), B4800);
  EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(line.c_iflag & (IXON | IXOFF | ICRNL | INLCR | ISTRIP), 0u);
  EXPECT_EQ(line.c_oflag & OPOST, 0u);
}

}  // namespace
}  // namespace tavel::testing
