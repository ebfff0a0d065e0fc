// The one wait over a link: each way it can end, and what it costs.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <optional>

#include "base/runflags.h"
#include "base/seams.h"
#include "linkpump.h"
#include "shellfixture.h"
#include "transport/link.h"
#include "transport/waituntil.h"

namespace zalto {
namespace {

using namespace std::chrono_literals;

class FakeLink final : public Link {
 public:
  bool faulted() const override { return down; }
  bool down = false;
};

class WaitUntilTest : public test::ShellFixture {};

struct WaitCase {
  const char* name;
  std::optional<Duration> deadline;  // from the start; none = no bound
  std::optional<Duration> replyAt;   // the predicate starts to hold
  std::optional<Duration> cancelAt;
  std::optional<Duration> dropAt;  // the watched link goes down
  WaitEnd expected;
  Duration endsAt;
};

TEST_F(WaitUntilTest, EndsOneOfFourWaysAndSaysWhich) {
  const WaitCase cases[] = {
      {"reply arrives", 10s, 2s, std::nullopt, std::nullopt, WaitEnd::Satisfied, 2s},
      {"deadline passes", 3s, 7s, std::nullopt, std::nullopt, WaitEnd::TimedOut, 3s},
      {"cancel", 10s, 7s, 1s, std::nullopt, WaitEnd::Cancelled, 1s},
      {"link drops", 10s, 7s, std::nullopt, 1500ms, WaitEnd::LinkDown, 1500ms},
      {"no deadline, cancel", std::nullopt, std::nullopt, 500s, std::nullopt, WaitEnd::Cancelled,
       500s},
      {"no deadline, link drops", std::nullopt, std::nullopt, std::nullopt, 9000s,
       WaitEnd::LinkDown, 9000s},
      {"reply beats a drop at the same instant", 10s, 2s, std::nullopt, 2s, WaitEnd::Satisfied, 2s},
  };
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(c.name);
    runFlags().CancelFlag = false;
    FakeLink link;
    bool replied = false;
    const TimePoint start = pump.now();
    if (c.replyAt) pump.scheduleAt(start + *c.replyAt, [&] { replied = true; });
    if (c.cancelAt) pump.scheduleAt(start + *c.cancelAt, [] { runFlags().CancelFlag = true; });
    if (c.dropAt) pump.scheduleAt(start + *c.dropAt, [&] { link.down = true; });
    const std::optional<TimePoint> deadline =
        c.deadline ? std::optional<TimePoint>(start + *c.deadline) : std::nullopt;
    const int waitsBefore = pump.waitCalls;

    const WaitEnd end = waitUntil([&] { return replied; }, deadline, &link);

    EXPECT_EQ(end, c.expected) << waitEndText(end);
    EXPECT_EQ(pump.now() - start, c.endsAt);
    EXPECT_LE(pump.waitCalls - waitsBefore, 20) << "the wait sleeps between events";
    // Drain what the case left scheduled, so it cannot reach the next one.
    runFlags().CancelFlag = true;
    pump.advance(10000s);
  }
  EXPECT_TRUE(op.boxes.empty()) << "waitUntil reports, its caller shows";
}

TEST_F(WaitUntilTest, EndTextsAreTheOnesTheToolPrints) {
  EXPECT_STREQ(waitEndText(WaitEnd::Satisfied), "satisfied");
  EXPECT_STREQ(waitEndText(WaitEnd::TimedOut), "timed out");
  EXPECT_STREQ(waitEndText(WaitEnd::Cancelled), "cancelled");
  EXPECT_STREQ(waitEndText(WaitEnd::LinkDown), "link down");
}

// Over the real event loop in virtual time: five seconds of waiting cost a
// few real milliseconds and almost no processor time.
TEST_F(WaitUntilTest, AFiveSecondVirtualWaitCostsNearlyNoProcessorTime) {
  test::LinkPump linkPump;
  seams().pump = &linkPump;
  const TimePoint start = linkPump.now();
  const auto realStart = std::chrono::steady_clock::now();
  const std::clock_t cpuBefore = std::clock();

  const WaitEnd end = waitUntil([] { return false; }, start + 5s);

  const double cpu = double(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
  const auto real = std::chrono::steady_clock::now() - realStart;
  seams().pump = &pump;
  EXPECT_EQ(end, WaitEnd::TimedOut);
  EXPECT_EQ(linkPump.now() - start, 5s);
  EXPECT_LT(real, 1s);
  EXPECT_LT(cpu, 0.05) << "processor seconds";
}

}  // namespace
}  // namespace zalto
