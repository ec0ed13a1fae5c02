/*
 * Plays the sensor on the pty's master side: sends must be written in full, and what the tool
 * writes is read back whole or cut into 140-byte command views.
 */
#include "tests/support/pty_sensor.h"

#include <stdexcept>

namespace tavel::testing {

void PtySensor::Send(const Bytes& bytes) {
  if (!pty_.Send(bytes)) throw std::runtime_error("write to pty master");
}

std::vector<CommandView> PtySensor::ReceiveFrames(std::size_t frames, int ms) {
  const Bytes bytes = Receive(frames * 140, ms);
  std::vector<CommandView> views;
  // Only whole 140-byte pieces become views, so 300 bytes give two views and the last 20 are
  // dropped.
  for (std::size_t at = 0; at + 140 <= bytes.size(); at += 140) {
    views.push_back(
        {Bytes(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + 140))});
  }
  return views;
}

// True when not even one byte arrives within `ms`.
bool PtySensor::NothingSent(int ms) { return Receive(1, ms).empty(); }

}  // namespace tavel::testing
