// The timer woken by the line: a readable descriptor on POSIX, an event on
// Windows, both played by the test. Counts of ticks in a stretch of the event
// loop have wide margins; they tell a tick from none and a poll from a spin.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>

#include "tests/support/raisable_wake.h"
#include "ui/widgets/timer.h"

namespace tavel::testing {
namespace {

constexpr int kInterval = 5;

// Runs the event loop until `done` holds or `ms` have passed.
bool RunUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer clock;
  clock.start();
  QTimer look;  // lets the loop check again
  look.start(5);
  while (!done() && clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return done();
}

void RunFor(int ms) {
  RunUntil([] { return false; }, ms);
}

class TimerWake : public ::testing::Test {
 protected:
  void SetUp() override {
    timer.OnTimer = [this] {
      ++ticks;
      if (onTick) onTick();
    };
    timer.SetWake({wake.Descriptor(), wake.Event()});
    timer.SetEnabled(true);
  }
  void TearDown() override { timer.SetEnabled(false); }

  RaisableWake wake;
  ui::TTimer timer{kInterval};
  int ticks = 0;
  std::function<void()> onTick;
};

TEST_F(TimerWake, QuietLineRunsNoTicksAndInputRunsOne) {
  onTick = [this] { wake.Lower(); };  // the tick takes the input
  RunFor(100);
  EXPECT_EQ(ticks, 0);
  wake.Raise();
  ASSERT_TRUE(RunUntil([this] { return ticks == 1; }, 2000));
  RunFor(100);
  EXPECT_EQ(ticks, 1);
  wake.Raise();
  EXPECT_TRUE(RunUntil([this] { return ticks == 2; }, 2000));
}

// A tick that finds nothing to take rests: a line that keeps showing input is
// polled at the interval, not spun on, and a quiet line stays without ticks.
TEST_F(TimerWake, RestingTicksPollAShowingLineAndLeaveAQuietOneAlone) {
  onTick = [this] { timer.Rest(); };
  wake.Raise();
  QElapsedTimer clock;
  clock.start();
  RunFor(200);
  const qint64 elapsed = clock.elapsed();
  EXPECT_GE(ticks, 5);
  EXPECT_LE(ticks, elapsed / kInterval + 5);

  wake.Lower();
  RunFor(2 * kInterval);  // a tick may be on its way
  const int before = ticks;
  RunFor(100);
  EXPECT_EQ(ticks, before);
  wake.Raise();
  EXPECT_TRUE(RunUntil([&] { return ticks > before; }, 2000));
}

// A tick that closes the port takes the wake away from inside the wake's own
// signal.
TEST_F(TimerWake, WakeTakenAwayByItsOwnTickStopsTheTicks) {
  onTick = [this] {
    wake.Lower();
    timer.SetWake({});
    timer.SetEnabled(false);
  };
  wake.Raise();
  ASSERT_TRUE(RunUntil([this] { return ticks == 1; }, 2000));
  wake.Raise();
  RunFor(100);
  EXPECT_EQ(ticks, 1);
}

}  // namespace
}  // namespace tavel::testing
