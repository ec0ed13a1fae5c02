/*
 * Makes the pty raw and links its slave as COM<n> in the ports directory, unless pseudo-terminals
 * are unavailable.
 */
#include <stdexcept>

#include "tests/support/pty_sensor.h"

namespace tavel::testing {

PtySensor::PtySensor(int comNumber) : com_(comNumber) {
  // Leaves the pty unmade and nothing linked, so a skipped test can still hold one.
  if (!PseudoTerminalsAvailable()) return;
  if (!pty_.MakeRawAndHoldSlave()) throw std::runtime_error("pseudo-terminal");
  ports_.Link(com_, pty_.SlavePath());
}

// For example, COM 7 gives "<ports dir>/COM7".
std::string PtySensor::DevicePath() const { return ports_.Path() + "/COM" + std::to_string(com_); }

}  // namespace tavel::testing
