/*
 * Checks how a writer releases a queued 71-byte frame. Unpaced, it hands over the whole frame at
 * once. Paced, it releases only the bytes that have fallen due: byte k is due about k × 2083.33 µs
 * after the first, rounded up. Drain plays the event loop. It moves to each NextWakeup, writes
 * whatever Writable offers there and collects each finished item that Consume returns.
 */
#include "core/paced_writer.h"

#include <gtest/gtest.h>

namespace tavel::sim {
namespace {

const std::vector<std::uint8_t> kFrame(71, 0x42);

TEST(PacedWriter, UnpacedWritesEverythingAtOnce) {
  PacedWriter writer{false};
  writer.Enqueue(1, kFrame, Micros{0});
  EXPECT_EQ(writer.Writable(Micros{0}).size(), 71u);
  const auto done = writer.Consume(71, Micros{5});
  ASSERT_TRUE(done.has_value());
  EXPECT_EQ(done->id, 1u);
  EXPECT_TRUE(writer.Empty());
}

struct Drained {
  std::vector<WrittenItem> items;
  std::size_t writes = 0;
};

// Writes whatever is allowed at every wakeup, as the event loop does.
Drained Drain(PacedWriter& writer, Micros now) {
  Drained drained;
  // A wakeup with nothing writable would make this loop spin, so it is reported as a failure and
  // ends the drain.
  while (const auto wakeup = writer.NextWakeup(now)) {
    now = *wakeup;
    const std::size_t count = writer.Writable(now).size();
    if (count == 0) {
      ADD_FAILURE() << "woken at " << now.count() << " with nothing to write";
      break;
    }
    ++drained.writes;
    if (const auto done = writer.Consume(count, now)) {
      drained.items.push_back(*done);
    }
  }
  return drained;
}

TEST(PacedWriter, PacedAnswerTakesItsAirTime) {
  PacedWriter writer{true};
  writer.Enqueue(1, kFrame, Micros{1000});
  EXPECT_EQ(writer.Writable(Micros{1000}).size(), 1u);
  const Drained drained = Drain(writer, Micros{1000});
  ASSERT_EQ(drained.items.size(), 1u);
  EXPECT_EQ(drained.writes, 71u);
  EXPECT_EQ(drained.items[0].firstByte, Micros{1000});
  // The last byte comes 70 slots after the first: 70 × 2083.33 = 145833.3, rounded up to 145834.
  EXPECT_EQ(drained.items[0].lastByte, Micros{1000 + 145'834});
}

TEST(PacedWriter, QueuedFrameWaitsForTheLineAndAnIdleLineStartsAfresh) {
  PacedWriter writer{true};
  writer.Enqueue(1, kFrame, Micros{0});
  writer.Enqueue(2, kFrame, Micros{0});
  const Drained busy = Drain(writer, Micros{0});
  ASSERT_EQ(busy.items.size(), 2u);
  // Frame 2 waits behind frame 1, so its first byte takes slot 71: 71 × 2083.33 = 147916.7,
  // rounded up to 147917.
  EXPECT_EQ(busy.items[1].firstByte, Micros{147'917});
  writer.Enqueue(3, kFrame, Micros{10'000'000});
  // Long after the line went quiet, a new frame's first byte is due at once, not at a slot counted
  // on from the old frames.
  EXPECT_EQ(writer.Writable(Micros{10'000'000}).size(), 1u);
}

TEST(PacedWriter, LateWakeupWritesTheBytesThatFellDue) {
  PacedWriter writer{true};
  writer.Enqueue(1, kFrame, Micros{0});
  // 20834 µs is just past slot 10 (20833.3), so slots 0 to 10 have fallen due: 11 bytes.
  EXPECT_EQ(writer.Writable(Micros{20'834}).size(), 11u);
}

}  // namespace
}  // namespace tavel::sim
