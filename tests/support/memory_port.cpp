#include "tests/support/memory_port.h"

namespace tavel::testing {

bool MemoryPort::ReadFormat(LineFormat& format) {
  if (line_.faults.readSettings) return false;
  format = line_.settings;
  return true;
}

bool MemoryPort::WriteFormat(const LineFormat& format) {
  if (line_.faults.writeSettings) return false;
  line_.settings = format;
  return true;
}

bool MemoryPort::SetRts(bool on) {
  line_.escapes.push_back(on ? LineControl::SetRts : LineControl::ClearRts);
  return true;
}

bool MemoryPort::SetDtr(bool on) {
  line_.escapes.push_back(on ? LineControl::SetDtr : LineControl::ClearDtr);
  return true;
}

bool MemoryPort::PurgeReceive() {
  ++line_.purges;
  line_.input.clear();
  return true;
}

bool MemoryPort::QueryStatus(QueueStatus& status) {
  ++line_.statusQueries;
  if (line_.faults.queryStatus) return false;
  status.cbInQue = static_cast<std::uint32_t>(line_.input.size());
  status.cbOutQue = 0;
  return true;
}

bool MemoryPort::Write(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t& written) {
  line_.written.insert(line_.written.end(), bytes, bytes + count);
  if (line_.echo) line_.input.insert(line_.input.end(), bytes, bytes + count);
  line_.input.insert(line_.input.end(), line_.replyAfterWrite.begin(), line_.replyAfterWrite.end());
  written = count;
  return true;
}

bool MemoryPort::Read(std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) {
  ++line_.reads;
  if (line_.faults.read || line_.reads == line_.faults.readNumber) return false;
  got = 0;
  while (got < count && !line_.input.empty()) {
    buffer[got++] = line_.input.front();
    line_.input.pop_front();
  }
  return true;
}

bool MemoryPort::Close() {
  if (line_.faults.close) return false;
  line_.closed = true;
  return true;
}

}  // namespace tavel::testing
