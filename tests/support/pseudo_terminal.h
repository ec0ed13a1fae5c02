#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavel::testing {

// False where there are none: every pseudo-terminal stays closed. Under Wine
// the null modem of tests/serial/device/wine_null_modem.sh stands in, named
// by TAVEL_NULL_MODEM: the port opens its COM10, the test plays the sensor on
// COM11 as on a master, and closing the master pulls the cable. There is no
// slave path then.
bool PseudoTerminalsAvailable();

// The COM number of the null modem's side that the tool's port opens.
constexpr int kNullModemToolSide = 10;

// False where the line's port opens a second time beside the first (Wine's
// COM ports), so that a test of the refusal has nothing to see.
bool SecondOpenRefused();

// A pseudo-terminal: the port opens its slave, the test plays the sensor on
// the master.
class PseudoTerminal {
 public:
  PseudoTerminal();
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool IsOpen() const { return master_ >= 0; }
  int Master() const { return master_; }
  const std::string& SlavePath() const { return slave_; }

  // No line discipline between the two sides, and a slave held open so that
  // the master keeps working while the tool closes and reopens its port.
  bool MakeRawAndHoldSlave();
  void CloseMaster();

  // Writes all of `bytes` to the master.
  bool Send(const std::vector<std::uint8_t>& bytes);
  // What reaches the sensor, up to `count` bytes; shorter when they are not
  // there within `ms`.
  std::vector<std::uint8_t> Receive(std::size_t count, int ms = 2000);

 private:
  int master_ = -1;
  int heldSlave_ = -1;
  std::string slave_;
  void* farEnd_ = nullptr;  // Windows: the null modem's COM11
};

}  // namespace tavel::testing
