// The confirm dialogs' countdown: how many 100 ms ticks a delay lasts, Pause,
// and the text the dialog shows.

#include <gtest/gtest.h>

#include <limits>

#include "automation/countdown.h"

namespace zalto::test {
namespace {

int ticksUntilClose(Countdown& countdown) {
  for (int tick = 1; tick <= 100000; ++tick)
    if (countdown.tick() == Countdown::Tick::Close) return tick;
  return -1;
}

TEST(Countdown, ADelayClosesAfterExactlyItsTenthsOfASecond) {
  const struct {
    float seconds;
    int ticks;
  } cases[] = {{10.0f, 100},  // the default AutomateConfirmDelay
               {100.0f, 1000},
               {0.3f, 3},
               {0.1f, 1},
               // A part of a tick still costs a whole one.
               {0.15f, 2},
               {0.05f, 1},
               // Nothing to wait for: the first tick closes.
               {0.0f, 1},
               {-2.0f, 1},
               {std::numeric_limits<float>::quiet_NaN(), 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    Countdown countdown(c.seconds);
    EXPECT_EQ(ticksUntilClose(countdown), c.ticks);
  }
}

TEST(Countdown, PauseFreezesTheValueUntilContinued) {
  Countdown countdown(10.0f);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(countdown.tick(), Countdown::Tick::Continue);
  EXPECT_EQ(countdown.text(), "    9.50");
  countdown.setPaused(true);
  for (int i = 0; i < 500; ++i) ASSERT_EQ(countdown.tick(), Countdown::Tick::Continue);
  EXPECT_EQ(countdown.hundredths(), 950);
  EXPECT_EQ(countdown.text(), "    9.50");
  countdown.setPaused(false);
  EXPECT_EQ(ticksUntilClose(countdown), 95);
}

TEST(Countdown, TextIsThePictureRightAlignedInEightCharacters) {
  const struct {
    float seconds;
    int ticks;
    const char* text;
  } cases[] = {{10.0f, 0, "   10.00"},
               {10.0f, 1, "    9.90"},
               {10.0f, 91, "     .90"},
               {0.05f, 0, "     .05"},
               {2.345f, 0, "    2.35"},
               {100.0f, 0, "  100.00"},
               {12345.67f, 0, "12345.67"},
               // Wider than eight: shown whole, never cut.
               {123456.0f, 0, "123456.00"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Countdown countdown(c.seconds);
    for (int i = 0; i < c.ticks; ++i) (void)countdown.tick();
    EXPECT_EQ(countdown.text(), QString::fromLatin1(c.text));
  }
}

}  // namespace
}  // namespace zalto::test
