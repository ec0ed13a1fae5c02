/*
 * Opens the line the simulator talks over: either a new pseudo-terminal pair or a named serial
 * device, set to raw 8N1 at 4800 baud. For a pseudo-terminal the settings go on the slave, which
 * this code keeps open itself, while the simulator reads and writes the master. Each failing
 * system call returns a SysError naming the call and the path.
 */
#include "app/serial_line.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <array>
#include <cstdlib>
#include <optional>

namespace tavel::sim {
namespace {

// After cfmakeraw, the line is set to 8 data bits, no parity, one stop bit and no RTS/CTS flow
// control, with modem lines ignored. VMIN and VTIME of 0 make a read return at once with whatever
// is there.
std::optional<SysError> ConfigureRaw4800(int fd, const std::string& what) {
  termios settings{};
  if (::tcgetattr(fd, &settings) != 0) {
    return ErrnoError("tcgetattr " + what);
  }
  ::cfmakeraw(&settings);
  settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  settings.c_cflag |= CS8 | CLOCAL | CREAD;
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  if (::cfsetispeed(&settings, B4800) != 0 || ::cfsetospeed(&settings, B4800) != 0) {
    return ErrnoError("cfsetspeed " + what);
  }
  if (::tcsetattr(fd, TCSANOW, &settings) != 0) {
    return ErrnoError("tcsetattr " + what);
  }
  return std::nullopt;
}

// ptsname_r returns its error number instead of setting errno, so the SysError is built from that
// value directly.
std::variant<std::string, SysError> SlaveName(int master) {
  std::array<char, 128> name{};
  if (const int error = ::ptsname_r(master, name.data(), name.size()); error != 0) {
    return SysError{"ptsname_r", error};
  }
  return std::string{name.data()};
}

}  // namespace

std::variant<Line, SysError> OpenPty() {
  Line line;
  line.io = UniqueFd{::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)};
  if (!line.io) {
    return ErrnoError("posix_openpt");
  }
  if (::grantpt(line.io.Get()) != 0) {
    return ErrnoError("grantpt");
  }
  if (::unlockpt(line.io.Get()) != 0) {
    return ErrnoError("unlockpt");
  }
  auto name = SlaveName(line.io.Get());
  if (auto* error = std::get_if<SysError>(&name)) {
    return *error;
  }
  line.path = std::get<std::string>(name);
  // The slave is opened non-blocking so the open cannot wait on the line.
  line.slave = UniqueFd{::open(line.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)};
  if (!line.slave) {
    return ErrnoError("open " + line.path);
  }
  if (auto error = ConfigureRaw4800(line.slave.Get(), line.path)) {
    return *error;
  }
  return line;
}

std::variant<Line, SysError> OpenDevice(const std::string& path) {
  Line line;
  line.path = path;
  line.io = UniqueFd{::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)};
  if (!line.io) {
    return ErrnoError("open " + path);
  }
  if (auto error = ConfigureRaw4800(line.io.Get(), path)) {
    return *error;
  }
  return line;
}

// On the slave, FIONREAD counts bytes the master wrote that nobody has read yet. Input is flushed
// only above the limit, and the count from before the flush is returned. A real device, a failed
// ioctl or a count within the limit all give 0 and leave the input alone.
std::size_t DiscardUnreadInput(const Line& line, std::size_t limit) {
  int unread = 0;
  if (!line.IsPty() || ::ioctl(line.slave.Get(), FIONREAD, &unread) != 0 ||
      static_cast<std::size_t>(unread) <= limit) {
    return 0;
  }
  ::tcflush(line.slave.Get(), TCIFLUSH);
  return static_cast<std::size_t>(unread);
}

}  // namespace tavel::sim
