/*
 * Buffers incoming bytes from the first '*' on, stamping each with the time of the Push that
 * brought it, and cuts 140-byte candidates while enough are buffered. A candidate that decodes is
 * removed whole. A faulty one loses only its first byte and whatever precedes the next '*', so a
 * '*' inside it can start the next candidate.
 */
#include "core/framer.h"

namespace tavel::sim {

std::vector<ReceivedFrame> CommandFramer::Push(std::span<const std::uint8_t> bytes, Micros now) {
  for (const std::uint8_t byte : bytes) {
    if (!pending_.empty() || byte == kCommandStart) {
      pending_.push_back({byte, now});
    }
  }
  std::vector<ReceivedFrame> frames;
  while (pending_.size() >= kCommandFrameSize) {
    frames.push_back(TakeCandidate());
  }
  return frames;
}

// Needs a non-empty buffer, since it reads the front and back entries; HasPartial tells whether
// one is there.
PartialFrame CommandFramer::TakePartial() {
  PartialFrame partial;
  partial.firstByte = pending_.front().at;
  partial.lastByte = pending_.back().at;
  for (const StampedByte& byte : pending_) {
    partial.bytes.push_back(byte.value);
  }
  pending_.clear();
  return partial;
}

void CommandFramer::DropUntilStart() {
  while (!pending_.empty() && pending_.front().value != kCommandStart) {
    pending_.pop_front();
  }
}

ReceivedFrame CommandFramer::TakeCandidate() {
  ReceivedFrame frame;
  for (std::size_t i = 0; i < kCommandFrameSize; ++i) {
    frame.bytes[i] = pending_[i].value;
  }
  frame.firstByte = pending_.front().at;
  frame.lastByte = pending_[kCommandFrameSize - 1].at;
  frame.decoded = DecodeCommand(frame.bytes);
  if (std::holds_alternative<Command>(frame.decoded)) {
    pending_.erase(pending_.begin(), pending_.begin() + kCommandFrameSize);
  } else {
    pending_.pop_front();
    DropUntilStart();
  }
  return frame;
}

}  // namespace tavel::sim
