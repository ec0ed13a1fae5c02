/*
 * Paces outgoing items at 4800 baud. A run of byte slots starts at origin_ when an item arrives on
 * an idle line; slot k opens k byte times later, and sentSinceOrigin_ counts the slots used.
 * Writable hands out the head item's bytes that open slots allow, Consume records what the caller
 * actually wrote, and NextWakeup says when the next slot opens.
 */
#include "core/paced_writer.h"

#include <algorithm>
#include <utility>

namespace tavel::sim {
namespace {

constexpr std::int64_t kMicrosPerSecond = 1'000'000;

}  // namespace

void PacedWriter::Enqueue(std::uint64_t id, std::vector<std::uint8_t> bytes, Micros now) {
  // The origin restarts only when the queue is empty and the last used slot has passed; otherwise
  // a backlog keeps counting from the old origin.
  if (items_.empty() && SlotTime(sentSinceOrigin_) <= now) {
    origin_ = now;
    sentSinceOrigin_ = 0;
  }
  items_.push_back({id, std::move(bytes)});
}

std::span<const std::uint8_t> PacedWriter::Writable(Micros now) const {
  if (items_.empty()) {
    return {};
  }
  const Item& head = items_.front();
  const std::span<const std::uint8_t> remaining = std::span{head.bytes}.subspan(head.sent);
  if (!pace_) {
    return remaining;
  }
  const std::uint64_t open = SlotsOpen(now);
  const std::uint64_t allowed = open > sentSinceOrigin_ ? open - sentSinceOrigin_ : 0;
  return remaining.first(static_cast<std::size_t>(std::min<std::uint64_t>(allowed, remaining.size())));
}

std::optional<WrittenItem> PacedWriter::Consume(std::size_t count, Micros now) {
  Item& head = items_.front();
  if (head.sent == 0) {
    head.firstByte = now;
  }
  head.sent += count;
  sentSinceOrigin_ += count;
  if (head.sent < head.bytes.size()) {
    return std::nullopt;
  }
  const WrittenItem done{head.id, head.firstByte, now};
  items_.pop_front();
  return done;
}

std::optional<Micros> PacedWriter::NextWakeup(Micros now) const {
  if (items_.empty()) {
    return std::nullopt;
  }
  if (!pace_) {
    return now;
  }
  return std::max(now, SlotTime(sentSinceOrigin_));
}

std::uint64_t PacedWriter::SlotsOpen(Micros now) const {
  if (now < origin_) {
    return 0;
  }
  const auto elapsed = static_cast<std::uint64_t>((now - origin_).count());
  // Slot 0 is open at the origin itself, e.g. 5000 µs after it 5000 * 4800 / 10,000,000 = 2, plus
  // 1 gives 3 open slots.
  return elapsed * kBaud / (kBitsPerByte * kMicrosPerSecond) + 1;
}

Micros PacedWriter::SlotTime(std::uint64_t index) const {
  const std::uint64_t perSecond = static_cast<std::uint64_t>(kBaud);
  const std::uint64_t scaled = index * static_cast<std::uint64_t>(kBitsPerByte * kMicrosPerSecond);
  // Rounds up so no slot opens early: slot 1 falls at ceil(10,000,000 / 4800) = 2084 µs.
  return origin_ + Micros{static_cast<std::int64_t>((scaled + perSecond - 1) / perSecond)};
}

}  // namespace tavel::sim
