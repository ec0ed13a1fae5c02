/*
 * Opens the null modem's other end and reports the tool-side COM number, whatever number was asked
 * for.
 */
#include <stdexcept>

#include "tests/support/pty_sensor.h"

namespace tavel::testing {

PtySensor::PtySensor(int) : com_(kNullModemToolSide) {
  if (!PseudoTerminalsAvailable()) return;
  if (!pty_.MakeRawAndHoldSlave()) throw std::runtime_error("the null modem's COM11");
}

// The "\\.\COM<n>" device-namespace form of the port name.
std::string PtySensor::DevicePath() const { return "\\\\.\\COM" + std::to_string(com_); }

}  // namespace tavel::testing
