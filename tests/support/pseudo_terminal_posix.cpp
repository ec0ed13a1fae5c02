/*
 * Makes a pseudo-terminal pair with posix_openpt and hands out the slave's path for the port to
 * open. The test sends and receives on the master. The destructor closes both the master and any
 * slave held open by MakeRawAndHoldSlave.
 */
#include "tests/support/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace tavel::testing {

bool PseudoTerminalsAvailable() { return true; }

bool SecondOpenRefused() { return true; }

PseudoTerminal::PseudoTerminal() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[128] = {};
  // Any failed step closes the master, so IsOpen reports false and the slave path stays empty.
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 ||
      ptsname_r(master_, name, sizeof name) != 0) {
    CloseMaster();
    return;
  }
  slave_ = name;
}

PseudoTerminal::~PseudoTerminal() {
  CloseMaster();
  if (heldSlave_ >= 0) ::close(heldSlave_);
}

bool PseudoTerminal::MakeRawAndHoldSlave() {
  termios raw{};
  if (!IsOpen() || tcgetattr(master_, &raw) != 0) return false;
  cfmakeraw(&raw);
  if (tcsetattr(master_, TCSANOW, &raw) != 0) return false;
  heldSlave_ = ::open(slave_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  return heldSlave_ >= 0;
}

void PseudoTerminal::CloseMaster() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

bool PseudoTerminal::Send(const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    // write may take only part of the buffer, so the loop resumes at the first byte not taken;
    // zero or an error fails the send.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::vector<std::uint8_t> PseudoTerminal::Receive(std::size_t count, int ms) {
  using Clock = std::chrono::steady_clock;
  std::vector<std::uint8_t> got;
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (got.size() < count) {
    // The wait shrinks each round, so the whole call stays within `ms`; a poll timeout or error
    // ends it with whatever has arrived.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd watch{master_, POLLIN, 0};
    if (left.count() <= 0 || poll(&watch, 1, static_cast<int>(left.count())) <= 0) break;
    std::uint8_t buffer[512];
    const ssize_t n = ::read(master_, buffer, std::min(sizeof buffer, count - got.size()));
    if (n <= 0) break;
    got.insert(got.end(), buffer, buffer + n);
  }
  return got;
}

}  // namespace tavel::testing
