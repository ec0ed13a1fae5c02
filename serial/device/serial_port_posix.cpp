#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <iostream>
#include <optional>
#include <system_error>
#include <utility>

#include "serial/device/port_names.h"
#include "serial/device/serial_port.h"

namespace tavel {
namespace {

struct RateCode {
  std::uint32_t rate;
  speed_t code;
};

constexpr std::array<RateCode, 30> kRates = {{
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
}};

std::optional<speed_t> SpeedCodeFor(std::uint32_t rate) {
  for (const RateCode& entry : kRates) {
    if (entry.rate == rate) return entry.code;
  }
  return std::nullopt;
}

std::uint32_t RateFor(speed_t code) {
  for (const RateCode& entry : kRates) {
    if (entry.code == code) return entry.rate;
  }
  return 0;
}

constexpr std::array<tcflag_t, 4> kSizeFlags = {CS5, CS6, CS7, CS8};

std::optional<tcflag_t> SizeFlagFor(std::uint8_t byteSize) {
  if (byteSize < 5 || byteSize > 8) return std::nullopt;
  return kSizeFlags[byteSize - 5];
}

std::uint8_t ByteSizeFor(tcflag_t cflag) {
  const auto found = std::find(kSizeFlags.begin(), kSizeFlags.end(), cflag & CSIZE);
  return static_cast<std::uint8_t>(5 + (found - kSizeFlags.begin()));
}

constexpr tcflag_t kParityFlags = PARENB | PARODD | CMSPAR;
constexpr std::array<tcflag_t, 5> kParityByCode = {
    0,                         // none
    PARENB | PARODD,           // odd
    PARENB,                    // even
    PARENB | PARODD | CMSPAR,  // mark
    PARENB | CMSPAR,           // space
};

std::optional<tcflag_t> ParityFlagsFor(Parity parity) {
  const auto code = static_cast<std::size_t>(parity);
  if (code >= kParityByCode.size()) return std::nullopt;
  return kParityByCode[code];
}

Parity ParityFor(tcflag_t cflag) {
  if (!(cflag & PARENB)) return Parity::None;
  const auto found = std::find(kParityByCode.begin(), kParityByCode.end(), cflag & kParityFlags);
  return static_cast<Parity>(found - kParityByCode.begin());
}

// A terminal has no one and a half stop bits.
std::optional<tcflag_t> StopFlagFor(StopBits stopBits) {
  if (stopBits == StopBits::One) return tcflag_t{0};
  if (stopBits == StopBits::Two) return tcflag_t{CSTOPB};
  return std::nullopt;
}

// Binary frames cross the line untouched: no line editing, echo, signals,
// character translation or output processing.
void MakeRaw(termios& line) {
  line.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IUCLC | IMAXBEL);
  line.c_oflag &= ~OPOST;
  line.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
  line.c_cflag |= CLOCAL | CREAD;
  line.c_cc[VMIN] = 1;
  line.c_cc[VTIME] = 0;
}

bool ApplyFormat(const LineFormat& format, termios& line) {
  const std::optional<speed_t> speed = SpeedCodeFor(format.baudRate);
  const std::optional<tcflag_t> size = SizeFlagFor(format.dataBits);
  const std::optional<tcflag_t> parity = ParityFlagsFor(format.parity);
  const std::optional<tcflag_t> stop = StopFlagFor(format.stopBits);
  if (!speed || !size || !parity || !stop) return false;
  if (cfsetispeed(&line, *speed) != 0 || cfsetospeed(&line, *speed) != 0) return false;
  line.c_cflag = (line.c_cflag & ~(CSIZE | kParityFlags | CSTOPB | CRTSCTS)) | *size | *parity | *stop;
  line.c_iflag &= ~(IXON | IXOFF);
  return true;
}

LineFormat FormatOf(const termios& line) {
  return {RateFor(cfgetospeed(&line)), ByteSizeFor(line.c_cflag), ParityFor(line.c_cflag),
          (line.c_cflag & CSTOPB) ? StopBits::Two : StopBits::One};
}

// tcsetattr succeeds when any part of a change took, so the line is read back
// and compared on everything that was asked for.
bool SameLine(const termios& wanted, const termios& actual) {
  constexpr tcflag_t kCflags = CSIZE | kParityFlags | CSTOPB | CRTSCTS | CLOCAL | CREAD;
  constexpr tcflag_t kIflags = INPCK | IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP;
  constexpr tcflag_t kLflags = ECHO | ICANON | ISIG | IEXTEN;
  return cfgetospeed(&wanted) == cfgetospeed(&actual) && cfgetispeed(&wanted) == cfgetispeed(&actual) &&
         (wanted.c_cflag & kCflags) == (actual.c_cflag & kCflags) &&
         (wanted.c_iflag & kIflags) == (actual.c_iflag & kIflags) &&
         (wanted.c_lflag & kLflags) == (actual.c_lflag & kLflags) &&
         (wanted.c_oflag & OPOST) == (actual.c_oflag & OPOST) && wanted.c_cc[VMIN] == actual.c_cc[VMIN] &&
         wanted.c_cc[VTIME] == actual.c_cc[VTIME];
}

OpenFailure FailureForErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO: return OpenFailure::NoSuchDevice;
    case EBUSY:
    case EWOULDBLOCK: return OpenFailure::Busy;
    case EACCES:
    case EPERM:
    case EROFS: return OpenFailure::PermissionDenied;
    case ENOTTY: return OpenFailure::NotASerialPort;
    default: return OpenFailure::Other;
  }
}

std::string ReasonForErrno(int error) { return std::generic_category().message(error); }

// How a call of the receive path (the queue query, the read) failed. A
// hung-up terminal answers EIO (or ENXIO) and poll says POLLHUP; the device is
// gone. Other calls can fail with EIO on a live line (an adapter refusing a
// modem-line change), so only these judge.
enum class ReceiveFault { DeviceGone, Other };

ReceiveFault ReceiveFaultForErrno(int error) {
  return (error == EIO || error == ENXIO) ? ReceiveFault::DeviceGone : ReceiveFault::Other;
}

// Owns an open terminal. Exclusive mode stays on a terminal whose other end
// lives on (a pseudo-terminal's slave), so it is lifted before the close, but
// only when this owner set it: a failed open must not free another program's
// hold.
class TerminalFd {
 public:
  explicit TerminalFd(int fd) : fd_(fd) {}
  TerminalFd(TerminalFd&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)), exclusive_(std::exchange(other.exclusive_, false)) {}
  TerminalFd& operator=(TerminalFd&&) = delete;
  ~TerminalFd() { Close(); }

  int Get() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }

  // errno of TIOCEXCL, 0 once this owner holds the terminal exclusively.
  int TakeExclusiveMode() {
    if (ioctl(fd_, TIOCEXCL) != 0) return errno;
    exclusive_ = true;
    return 0;
  }

  // close() releases the descriptor even when it reports an error, so the
  // terminal counts as closed once close() has run.
  bool Close() {
    if (fd_ < 0) return false;
    if (std::exchange(exclusive_, false)) ioctl(fd_, TIOCNXCL);
    if (::close(std::exchange(fd_, -1)) != 0) ReportCloseError(errno);
    return true;
  }

 private:
  static void ReportCloseError(int error) {
    std::cerr << "tavel-tool: closing the port reported: " << std::generic_category().message(error) << '\n';
  }

  int fd_;
  bool exclusive_ = false;
};

enum class Readiness { Ready, Silent, Failed, HungUp };

// `error` gets errno when the poll itself failed.
Readiness AwaitReadiness(int fd, short events, int timeoutMs, int& error) {
  pollfd watch{fd, events, 0};
  for (;;) {
    const int result = poll(&watch, 1, timeoutMs);
    if (result > 0) return (watch.revents & POLLHUP) ? Readiness::HungUp : Readiness::Ready;
    if (result == 0) return Readiness::Silent;
    error = errno;
    if (error != EINTR) return Readiness::Failed;
  }
}

// Sleeps until `fd` is readable or `timeoutMs` has passed. A hung-up line
// reports itself at once and for good, readable included, while nothing more
// can come, so the wait sleeps out its time instead of returning to be
// called again.
void SleepUntilReadable(int fd, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  const auto left = [&] {
    const auto rest = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(rest.count(), 0));
  };
  pollfd watch{fd, POLLIN, 0};
  int result = 0;
  do {
    result = poll(&watch, 1, left());
  } while (result < 0 && errno == EINTR);
  if (result > 0 && watch.revents != POLLIN) poll(nullptr, 0, left());
}

// VMIN is one byte wide.
constexpr std::uint32_t kLargestMinimum = 255;

// With VTIME 0 the line discipline reports a terminal readable only once VMIN
// bytes wait, so one poll sleeps until a whole count has come in. The
// terminal gets its own minimum back afterwards.
class InputMinimum {
 public:
  InputMinimum(int fd, std::uint32_t count) : fd_(fd) {
    if (count <= 1 || tcgetattr(fd_, &saved_) != 0) return;
    termios raised = saved_;
    raised.c_cc[VMIN] = static_cast<cc_t>(std::min(count, kLargestMinimum));
    raised_ = raised.c_cc[VMIN] != saved_.c_cc[VMIN] && tcsetattr(fd_, TCSANOW, &raised) == 0;
  }
  InputMinimum(const InputMinimum&) = delete;
  InputMinimum& operator=(const InputMinimum&) = delete;
  ~InputMinimum() {
    if (raised_) tcsetattr(fd_, TCSANOW, &saved_);
  }

 private:
  int fd_;
  termios saved_{};
  bool raised_ = false;
};

class PosixSerialPort final : public SerialPort {
 public:
  explicit PosixSerialPort(TerminalFd fd) : fd_(std::move(fd)) {}

  bool ReadFormat(LineFormat& format) override {
    termios line{};
    if (tcgetattr(fd_.Get(), &line) != 0) return false;
    format = FormatOf(line);
    return true;
  }

  bool WriteFormat(const LineFormat& format) override {
    termios line{};
    if (tcgetattr(fd_.Get(), &line) != 0) return false;
    MakeRaw(line);
    if (!ApplyFormat(format, line)) return false;
    if (tcsetattr(fd_.Get(), TCSANOW, &line) != 0) return false;
    termios applied{};
    return tcgetattr(fd_.Get(), &applied) == 0 && SameLine(line, applied);
  }

  bool SetRts(bool on) override { return ChangeModemLine(on, TIOCM_RTS); }
  bool SetDtr(bool on) override { return ChangeModemLine(on, TIOCM_DTR); }

  bool PurgeReceive() override { return tcflush(fd_.Get(), TCIFLUSH) == 0; }

  bool QueryStatus(QueueStatus& status) override {
    int waiting = 0;
    int unsent = 0;
    if (ioctl(fd_.Get(), FIONREAD, &waiting) != 0) return ReceiveFailed(ReceiveFaultForErrno(errno));
    if (ioctl(fd_.Get(), TIOCOUTQ, &unsent) != 0) return ReceiveFailed(ReceiveFaultForErrno(errno));
    status.cbInQue = static_cast<std::uint32_t>(waiting);
    status.cbOutQue = static_cast<std::uint32_t>(unsent);
    return Received();
  }

  bool Write(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t& written) override {
    written = 0;
    while (written < count) {
      const ssize_t result = ::write(fd_.Get(), bytes + written, count - written);
      if (result > 0) {
        written += static_cast<std::uint32_t>(result);
      } else if (!MayRetry(result, POLLOUT)) {
        return false;
      }
    }
    return true;
  }

  bool Read(std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) override {
    got = 0;
    while (got < count) {
      int error = 0;
      const Readiness readiness = AwaitReadiness(fd_.Get(), POLLIN, static_cast<int>(kReadSilenceMs), error);
      if (readiness == Readiness::Silent) return Received();
      if (readiness == Readiness::HungUp) return ReceiveFailed(ReceiveFault::DeviceGone);
      if (readiness == Readiness::Failed) return ReceiveFailed(ReceiveFaultForErrno(error));
      const ssize_t result = ::read(fd_.Get(), buffer + got, count - got);
      error = errno;
      // Zero bytes from a ready line is a hang-up: the device is gone.
      if (result == 0) return ReceiveFailed(ReceiveFault::DeviceGone);
      if (result > 0) {
        got += static_cast<std::uint32_t>(result);
      } else if (error != EINTR && error != EAGAIN) {
        return ReceiveFailed(ReceiveFaultForErrno(error));
      }
    }
    return Received();
  }

  // Counts above 255 wake once 255 bytes wait.
  void WaitForInput(std::uint32_t count, int timeoutMs) override {
    const InputMinimum minimum(fd_.Get(), count);
    SleepUntilReadable(fd_.Get(), std::max(timeoutMs, 0));
  }

  bool WaitUntilSent() override {
    while (tcdrain(fd_.Get()) != 0) {
      if (errno != EINTR) return false;
    }
    return true;
  }

  std::optional<int> ReadableHandle() const override {
    if (!fd_.IsOpen()) return std::nullopt;
    return fd_.Get();
  }

  bool Close() override { return fd_.Close(); }

  bool HungUp() const override { return hungUp_; }

 private:
  bool ChangeModemLine(bool on, int line) { return ioctl(fd_.Get(), on ? TIOCMBIS : TIOCMBIC, &line) == 0; }

  // The receive path alone says whether the device is gone, each call anew.
  bool Received() {
    hungUp_ = false;
    return true;
  }

  bool ReceiveFailed(ReceiveFault fault) {
    hungUp_ = fault == ReceiveFault::DeviceGone;
    return false;
  }

  bool MayRetry(ssize_t result, short events) {
    if (result != -1) return false;
    const int error = errno;
    if (error == EINTR) return true;
    int pollError = 0;
    return error == EAGAIN && AwaitReadiness(fd_.Get(), events, -1, pollError) == Readiness::Ready;
  }

  TerminalFd fd_;
  bool hungUp_ = false;
};

OpenResult FailedOpen(std::string devicePath, int error) {
  OpenResult result;
  result.failure = FailureForErrno(error);
  result.devicePath = std::move(devicePath);
  result.reason = ReasonForErrno(error);
  return result;
}

// errno of the first step that fails, 0 when the terminal is ours alone.
int TakeExclusively(TerminalFd& fd) {
  if (!isatty(fd.Get())) return ENOTTY;
  if (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) return errno;
  if (const int error = fd.TakeExclusiveMode(); error != 0) return error;
  const int flags = fcntl(fd.Get(), F_GETFL);
  if (flags < 0 || fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return errno;
  return 0;
}

}  // namespace

OpenResult OpenSerialPort(const std::string& name) {
  std::string path = DevicePathForPortName(name);
  if (path.empty()) return FailedOpen(std::move(path), ENOENT);
  TerminalFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.IsOpen()) {
    const int error = errno;
    return FailedOpen(std::move(path), error);
  }
  if (const int error = TakeExclusively(fd); error != 0) return FailedOpen(std::move(path), error);
  OpenResult result;
  result.port = std::make_unique<PosixSerialPort>(std::move(fd));
  result.devicePath = std::move(path);
  return result;
}

}  // namespace tavel
