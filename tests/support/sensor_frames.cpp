/*
 * Builds response frames and checks command frames with sum code separate from the tool's own.
 */
#include "tests/support/sensor_frames.h"

namespace tavel::testing {

Bytes Response(char code, const Bytes& payload, bool badSum) {
  // Layout: five header bytes, the code at 5, 62 payload bytes at 6..67, the sum at 68 (high) and
  // 69 (low), and 0x0D at 70.
  Bytes frame(71, 0);
  frame[0] = '~';
  frame[1] = 'H';
  frame[2] = 'E';
  frame[3] = 'A';
  frame[4] = 'D';
  frame[5] = static_cast<std::uint8_t>(code);
  unsigned sum = 0x55;
  for (std::size_t i = 0; i < 62; ++i) {
    // Payloads shorter than 62 bytes are zero-padded and longer ones are cut; padding adds nothing
    // to the sum.
    frame[6 + i] = i < payload.size() ? payload[i] : 0;
    sum += frame[6 + i];
  }
  sum &= 0xFFFF;
  // Flips one bit in each sum byte, so both bytes differ from the correct ones; an empty payload's
  // sum 0x0055 becomes 0x0154.
  if (badSum) sum ^= 0x0101;
  frame[68] = static_cast<std::uint8_t>(sum >> 8);
  frame[69] = static_cast<std::uint8_t>(sum & 0xFF);
  frame[70] = 0x0D;
  return frame;
}

Bytes TextPayload(const Bytes& cp1251Text) {
  Bytes payload = cp1251Text;
  payload.push_back(0);
  return payload;
}

bool CommandView::ChecksumOk() const {
  unsigned sum = 0;
  // Sums bytes 1..134 and expects the low byte at 136 and the high byte at 137, the reverse of
  // Response's order.
  for (std::size_t i = 1; i <= 134; ++i) sum += bytes.at(i);
  sum &= 0xFFFF;
  return bytes.at(136) == (sum & 0xFF) && bytes.at(137) == (sum >> 8);
}

}  // namespace tavel::testing
