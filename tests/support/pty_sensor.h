#pragma once

#include <string>
#include <vector>

#include "tests/support/ports_dir.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/sensor_frames.h"

namespace tavel::testing {

// Opens a test that needs a pseudo-terminal: where there are none it is skipped.
#define TAVEL_SKIP_WITHOUT_PTY()                     \
  if (!::tavel::testing::PseudoTerminalsAvailable()) \
  GTEST_SKIP() << "needs a line to play the sensor on: a pseudo-terminal, or Wine's null modem"

// A pseudo-terminal linked as COM<n> in a private ports directory; under
// Wine the null modem's COM10, whatever the number asked for. Where there
// are none it does nothing, so that a fixture may hold one in a test that its
// SetUp skips.
class PtySensor {
 public:
  explicit PtySensor(int comNumber = 7);
  PtySensor(const PtySensor&) = delete;
  PtySensor& operator=(const PtySensor&) = delete;

  const std::string& SlavePath() const { return pty_.SlavePath(); }
  std::string PortsDir() const { return ports_.Path(); }
  int ComNumber() const { return com_; }
  // What the tool's port name resolves to: the ports-directory entry (POSIX),
  // the COM port itself (Windows).
  std::string DevicePath() const;
  int MasterFd() const { return pty_.Master(); }
  void Send(const Bytes& bytes);
  // Everything the tool has written, waiting up to `ms` for `count` bytes.
  Bytes Receive(std::size_t count, int ms = 1000) { return pty_.Receive(count, ms); }
  std::vector<CommandView> ReceiveFrames(std::size_t frames, int ms = 1000);
  bool NothingSent(int ms = 50);
  void CloseMaster() { pty_.CloseMaster(); }

 private:
  int com_;
  PseudoTerminal pty_;
  TempPortsDir ports_;
};

}  // namespace tavel::testing
