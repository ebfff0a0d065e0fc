// The waits: in virtual time, and once against the real Qt event loop.
#include <gtest/gtest.h>

#include <QTimer>
#include <chrono>
#include <ctime>

#include "base/misc.h"
#include "base/qteventpump.h"
#include "base/runflags.h"
#include "base/seams.h"
#include "shellfixture.h"

namespace zalto {
namespace {

using namespace std::chrono_literals;

// Adds nothing to ShellFixture; every test drives the fixture's virtual pump, whose now(),
// advance(), scheduleAt() and call counters let a wait be checked without real sleeping.
class DelayTest : public test::ShellFixture {};

// With nothing scheduled, the wait must end within 1 ms after its deadline and use at most two
// pump waits, so MiscDelay has to sleep up to the deadline rather than poll in short slices; the
// busy pointer goes up once and is back down on return.
TEST_F(DelayTest, ReturnsOnceTheRequestedTimeHasPassedWithoutSpinning) {
  const TimePoint start = pump.now();
  EXPECT_TRUE(MiscDelay(5.0, start));
  EXPECT_GE(pump.now(), start + 5s);
  EXPECT_LE(pump.now(), start + 5s + 1ms);
  EXPECT_LE(pump.waitCalls, 2) << "a quiet wait sleeps until its deadline";
  EXPECT_EQ(op.busyPushes, 1);
  EXPECT_EQ(op.busyDepth, 0);
  EXPECT_TRUE(op.boxes.empty());
}

// With 1.5 s already spent, the 2 s wait adds only about 0.5 s of virtual time.
TEST_F(DelayTest, MeasuresFromTheGivenStart) {
  const TimePoint start = pump.now();
  pump.advance(1500ms);  // work done since start counts towards the wait
  EXPECT_TRUE(MiscDelay(2.0, start));
  EXPECT_GE(pump.now(), start + 2s);
  EXPECT_LE(pump.now(), start + 2s + 1ms);

  // The count is kept so the second call can be shown to need no pump wait at all.
  const int waits = pump.waitCalls;
  EXPECT_TRUE(MiscDelay(1.0, start)) << "a start long past ends the wait at once";
  EXPECT_EQ(pump.waitCalls, waits);
}

TEST_F(DelayTest, NothingHappensForNoTime) {
  // Zero and negative lengths both return true at once, with the clock unmoved.
  for (double seconds : {0.0, -1.0}) {
    const TimePoint before = pump.now();
    EXPECT_TRUE(MiscDelay(seconds, before)) << seconds;
    EXPECT_EQ(pump.now(), before);
  }
  EXPECT_EQ(pump.waitCalls, 0);
  EXPECT_EQ(op.busyPushes, 0) << "no busy pointer for a wait that does not happen";
}

TEST_F(DelayTest, EventsRunDuringTheWaitAndEachCostsOneWait) {
  const TimePoint start = pump.now();
  int ticks = 0;
  // Events at 1, 2, 3 and 4 s all fall before the 4.5 s deadline; each wakes the wait once, and
  // the bound of 6 leaves room for the last stretch to 4.5 s.
  for (int i = 1; i <= 4; ++i) pump.scheduleAt(start + i * 1s, [&] { ++ticks; });
  EXPECT_TRUE(MiscDelay(4.5, start));
  EXPECT_EQ(ticks, 4);
  EXPECT_GE(pump.now(), start + 4500ms);
  EXPECT_LE(pump.waitCalls, 6);
}

TEST_F(DelayTest, CancelDuringTheWaitStopsAtOnceWithTheNormalPointer) {
  const TimePoint start = pump.now();
  // The flag is raised from inside the wait, by an event it processes.
  pump.scheduleAt(start + 1s, [] { runFlags().CancelFlag = true; });
  EXPECT_FALSE(MiscDelay(5.0, start));
  // Exact equality: after the event the wait neither sleeps on nor spends its remaining 4 s.
  EXPECT_EQ(pump.now(), start + 1s);
  EXPECT_EQ(op.busyDepth, 0);
  EXPECT_TRUE(op.boxes.empty()) << "a cancel is not reported";
}

TEST_F(DelayTest, CancelAlreadySetEndsBeforeWaiting) {
  // Set before the call, so MiscDelay must look at the flag before its first wait.
  runFlags().CancelFlag = true;
  const TimePoint start = pump.now();
  EXPECT_FALSE(MiscDelay(5.0, start));
  EXPECT_EQ(pump.now(), start);
  EXPECT_EQ(op.busyDepth, 0);
}

TEST_F(DelayTest, WaitAcrossMidnightEndsOnTime) {
  // The time of day rolls over during the wait; the monotonic clock does not.
  wallClock.at = QDateTime(QDate(2026, 3, 7), QTime(23, 59, 58));
  const TimePoint start = pump.now();
  EXPECT_TRUE(MiscDelay(3.0, start));
  EXPECT_GE(pump.now(), start + 3s);
  EXPECT_LE(pump.now(), start + 3s + 1ms);
}

TEST_F(DelayTest, Delay2ProcessesEventsCountTimesUnderTheBusyPointer) {
  int depthDuringEvents = -1;
  // Scheduled for now, so the first processEvents call runs it and records the busy depth as seen
  // from inside the loop.
  pump.scheduleAt(pump.now(), [&] { depthDuringEvents = op.busyDepth; });
  EXPECT_TRUE(MiscDelay2(5));
  EXPECT_EQ(pump.processEventsCalls, 5);
  EXPECT_EQ(depthDuringEvents, 1);
  EXPECT_EQ(op.busyDepth, 0);
}

TEST_F(DelayTest, Delay2StopsWhenCancelled) {
  // The first processed event cancels, so only one of the five rounds runs and MiscDelay2 returns
  // false.
  pump.scheduleAt(pump.now(), [] { runFlags().CancelFlag = true; });
  EXPECT_FALSE(MiscDelay2(5));
  EXPECT_EQ(pump.processEventsCalls, 1);
  EXPECT_EQ(op.busyDepth, 0);
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(DelayTest, DoEventsProcessesEventsCountTimes) {
  // Unlike the delays, MiscDoEvents raises no busy pointer; a count of 0 processes nothing.
  MiscDoEvents(3);
  EXPECT_EQ(pump.processEventsCalls, 3);
  EXPECT_EQ(op.busyPushes, 0);
  MiscDoEvents(0);
  EXPECT_EQ(pump.processEventsCalls, 3);
}

// The one check against the real event loop: timers keep firing during the
// wait, and the wait sleeps instead of burning the processor.
TEST_F(DelayTest, QtPumpKeepsTimersRunningAndSleeps) {
  QtEventPump qtPump;
  // The real pump replaces the fixture's for this test only, and the fixture's pump is put back
  // before any check runs.
  seams().pump = &qtPump;

  int ticks = 0;
  QTimer timer;
  timer.setInterval(10);
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start();

  // std::clock counts processor time, so comparing it with the wall time shows the wait spent more
  // than half its time asleep.
  const std::clock_t cpuBefore = std::clock();
  const TimePoint start = qtPump.now();
  // Long beside the timer, so a loaded machine still sees several ticks.
  const bool finished = MiscDelay(0.2, start);
  const TimePoint end = qtPump.now();
  const std::clock_t cpuAfter = std::clock();
  timer.stop();
  seams().pump = &pump;

  EXPECT_TRUE(finished);
  const double wall = std::chrono::duration<double>(end - start).count();
  const double cpu = static_cast<double>(cpuAfter - cpuBefore) / CLOCKS_PER_SEC;
  EXPECT_GE(wall, 0.2);
  // A 10 ms timer over 0.2 s could fire about 20 times; 3 is a floor that a loaded machine should
  // still reach.
  EXPECT_GE(ticks, 3) << "the timer fired during the wait";
  EXPECT_LT(cpu, wall / 2) << "cpu " << cpu << " s over " << wall << " s";
  EXPECT_EQ(op.busyDepth, 0);
}

}  // namespace
}  // namespace zalto
