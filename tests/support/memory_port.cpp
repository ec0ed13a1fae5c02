/*
 * Plays a serial port against a MemoryLine that the test owns. Each call checks its fault flag
 * first, then reads or changes the line's queues, settings and counters. A write appends to
 * `written`, may echo into `input` and then queue the canned reply there, and pushes `sentBy`
 * forward by byteTime per byte. Unsent and WaitUntilSent read that time back as a draining
 * transmit queue. Reads and queue queries record through Received whether a failure means the
 * device is gone.
 */
#include "tests/support/memory_port.h"

#include <algorithm>
#include <thread>

namespace tavel::testing {

std::uint32_t MemoryLine::Unsent() const {
  if (byteTime.count() == 0) return 0;
  const auto left = sentBy - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) return 0;
  // Rounds up: with 1000 µs per byte and 2500 µs left, it reports 3 bytes unsent.
  return static_cast<std::uint32_t>((left + byteTime - std::chrono::nanoseconds(1)) / byteTime);
}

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
  if (line_.faults.setRts) return false;
  line_.escapes.push_back(on ? LineControl::SetRts : LineControl::ClearRts);
  return true;
}

bool MemoryPort::SetDtr(bool on) {
  if (line_.faults.setDtr) return false;
  line_.escapes.push_back(on ? LineControl::SetDtr : LineControl::ClearDtr);
  return true;
}

bool MemoryPort::PurgeReceive() {
  ++line_.purges;
  line_.input.clear();
  return true;
}

bool MemoryPort::Received(bool ok, bool gone) {
  // A success clears an earlier hang-up; only a failure marked gone sets it.
  hungUp_ = !ok && gone;
  return ok;
}

bool MemoryPort::QueryStatus(QueueStatus& status) {
  ++line_.statusQueries;
  if (line_.faults.queryStatus || line_.faults.queryGone) return Received(false, line_.faults.queryGone);
  status.cbInQue = static_cast<std::uint32_t>(line_.input.size());
  status.cbOutQue = line_.Unsent();
  return Received(true, false);
}

bool MemoryPort::Write(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t& written) {
  written = 0;
  // onWrite runs before the fault check, so it fires even for a write made to fail.
  if (line_.onWrite) line_.onWrite();
  if (line_.faults.write) return false;
  line_.written.insert(line_.written.end(), bytes, bytes + count);
  // Counts from now when the line is idle, or else from the end of what is still queued: 4 bytes
  // at 1 ms each, written with 2 ms still queued, leave 6 ms from now.
  line_.sentBy = std::max(line_.sentBy, std::chrono::steady_clock::now()) + count * line_.byteTime;
  if (line_.echo) line_.input.insert(line_.input.end(), bytes, bytes + count);
  line_.input.insert(line_.input.end(), line_.replyAfterWrite.begin(), line_.replyAfterWrite.end());
  written = count;
  return true;
}

bool MemoryPort::Read(std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) {
  ++line_.reads;
  got = 0;
  // The count is raised before the check, so readNumber n fails exactly the n-th read.
  if (line_.faults.read || line_.reads == line_.faults.readNumber || line_.faults.readGone) {
    return Received(false, line_.faults.readGone);
  }
  while (got < count && !line_.input.empty()) {
    buffer[got++] = line_.input.front();
    line_.input.pop_front();
  }
  return Received(true, false);
}

void MemoryPort::WaitForInput(std::uint32_t, int) {
  if (line_.onWaitForInput) line_.onWaitForInput();
}

// As tcdrain: back once the last byte has left.
bool MemoryPort::WaitUntilSent() {
  std::this_thread::sleep_until(line_.sentBy);
  return true;
}

bool MemoryPort::Close() {
  if (line_.faults.close) return false;
  line_.closed = true;
  return true;
}

}  // namespace tavel::testing
