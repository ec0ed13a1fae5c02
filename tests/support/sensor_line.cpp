/*
 * Holds the line's test doubles. Response and TextPayload build sensor frames, and
 * CommandView::ChecksumOk checks what the tool wrote. PtySensor drives a pty's master, and
 * FakePort serves each SerialPort call from a Shared record that the test owns. Through that
 * record the test sets faults, input and replies beforehand, and afterwards reads back what was
 * written, the line-control calls and the counts.
 */
#include "tests/support/sensor_line.h"

#include <stdexcept>

namespace tavel::testing {

Bytes Response(char code, const Bytes& payload, bool badSum) {
  Bytes frame(71, 0);
  frame[0] = '~';
  frame[1] = 'H';
  frame[2] = 'E';
  frame[3] = 'A';
  frame[4] = 'D';
  frame[5] = static_cast<std::uint8_t>(code);
  // The sum starts from a fixed seed and adds only the 62 payload bytes, kept to 16 bits.
  unsigned sum = 0x55;
  for (std::size_t i = 0; i < 62; ++i) {
    frame[6 + i] = i < payload.size() ? payload[i] : 0;
    sum += frame[6 + i];
  }
  sum &= 0xFFFF;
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
  for (std::size_t i = 1; i <= 134; ++i) sum += bytes.at(i);
  sum &= 0xFFFF;
  return bytes.at(136) == (sum & 0xFF) && bytes.at(137) == (sum >> 8);
}

// Throws when the pty cannot be made raw, so constructing one needs a working pseudo-terminal.
PtySensor::PtySensor(int comNumber) : com_(comNumber) {
  if (!pty_.MakeRawAndHoldSlave()) throw std::runtime_error("pseudo-terminal");
  ports_.Link(com_, pty_.SlavePath());
}

void PtySensor::Send(const Bytes& bytes) {
  if (!pty_.Send(bytes)) throw std::runtime_error("write to pty master");
}

std::vector<CommandView> PtySensor::ReceiveFrames(std::size_t frames, int ms) {
  // Waits for all frames' bytes at once; any trailing partial frame is dropped.
  const Bytes bytes = Receive(frames * 140, ms);
  std::vector<CommandView> views;
  for (std::size_t at = 0; at + 140 <= bytes.size(); at += 140) {
    views.push_back(
        {Bytes(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + 140))});
  }
  return views;
}

bool PtySensor::NothingSent(int ms) { return Receive(1, ms).empty(); }

bool FakePort::ReadFormat(LineFormat& format) {
  // A read-settings fault leaves `format` untouched.
  if (s_.faults.readSettings) return false;
  format = s_.settings;
  return true;
}

bool FakePort::WriteFormat(const LineFormat& format) {
  if (s_.faults.writeSettings) return false;
  s_.settings = format;
  return true;
}

bool FakePort::SetRts(bool on) {
  // Records each call in order, whatever its value, and never fails.
  s_.escapes.push_back(on ? LineControl::SetRts : LineControl::ClearRts);
  return true;
}

bool FakePort::SetDtr(bool on) {
  s_.escapes.push_back(on ? LineControl::SetDtr : LineControl::ClearDtr);
  return true;
}

bool FakePort::PurgeReceive() {
  ++s_.purges;
  // Drops queued input and counts the purge; it cannot be made to fail.
  s_.input.clear();
  return true;
}

bool FakePort::QueryStatus(QueueStatus& status) {
  // Counted before the fault check, so failed queries count too.
  ++s_.statusQueries;
  if (s_.faults.queryStatus) return false;
  // Reports the queued input; the output queue always reads empty.
  status.cbInQue = static_cast<std::uint32_t>(s_.input.size());
  status.cbOutQue = 0;
  return true;
}

bool FakePort::Write(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t& written) {
  s_.written.insert(s_.written.end(), bytes, bytes + count);
  // Echo is queued before the reply, so a reader sees its own bytes first and then
  // replyAfterWrite, which is queued again after every write.
  if (s_.echo) s_.input.insert(s_.input.end(), bytes, bytes + count);
  s_.input.insert(s_.input.end(), s_.replyAfterWrite.begin(), s_.replyAfterWrite.end());
  written = count;
  return true;
}

bool FakePort::Read(std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) {
  // With no read fault, an empty queue still succeeds, with `got` at 0.
  if (s_.faults.read) return false;
  got = 0;
  while (got < count && !s_.input.empty()) {
    buffer[got++] = s_.input.front();
    s_.input.pop_front();
  }
  return true;
}

bool FakePort::Close() {
  if (s_.faults.close) return false;
  s_.closed = true;
  return true;
}

}  // namespace tavel::testing
