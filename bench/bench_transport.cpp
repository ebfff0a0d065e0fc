// The serial link's waits on the real event loop, each beside its reference
// in the same run:
//  - a byte written by the emulated device to the end of the wait that
//    awaited it, beside a byte written into a socket pair to its notifier in
//    the same loop (the loop's own wake-up delay); target under 5 ms;
//  - the processor time of a 5-second waitUntil that nothing ends, beside an
//    idle event loop of the same length; both should be near zero ("cpu_ms").
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <chrono>
#include <ctime>

#include "base/consoleoperator.h"
#include "base/qteventpump.h"
#include "base/seams.h"
#include "benchworld.h"
#include "transport/peer.h"
#include "transport/seriallink.h"
#include "transport/waituntil.h"

namespace {

using namespace zalto;

class Installed {
 public:
  Installed() : m_saved(seams()) {
    seams().op = &m_op;
    seams().pump = &m_pump;
  }
  ~Installed() { seams() = m_saved; }

 private:
  Seams m_saved;
  ConsoleOperator m_op{nullptr};
  QtEventPump m_pump;
};

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

void BM_PeerByteToWaitEnd(benchmark::State& state) {
  Installed installed;
  ScriptPeer peer{PeerScript{}};
  QString error;
  if (!peer.start(&error)) return state.SkipWithError("no pseudo-terminal");
  SerialLink link;
  SerialParams params;
  params.device = peer.slavePath();
  params.handShaking = 0;
  if (!link.open(params)) return state.SkipWithError("the link did not open");
  double worstMs = 0.0;
  QByteArray got;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    peer.send("x");
    const WaitEnd end = link.waitFor([&] { return !link.pending().isEmpty(); }, deadlineAfter(1.0));
    worstMs = std::max(worstMs, msSince(start));
    if (end != WaitEnd::Satisfied || !link.read(got)) return state.SkipWithError("no byte");
  }
  state.counters["worst_ms"] = worstMs;
}
ZALTO_BENCHMARK(BM_PeerByteToWaitEnd)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_SocketPairByteToNotifier(benchmark::State& state) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return state.SkipWithError("socketpair");
  QSocketNotifier notifier(fds[1], QSocketNotifier::Read);
  bool arrived = false;
  QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
    char c;
    [[maybe_unused]] const auto n = ::read(fds[1], &c, 1);
    arrived = true;
  });
  double worstMs = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    arrived = false;
    [[maybe_unused]] const auto n = ::write(fds[0], "x", 1);
    while (!arrived) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    worstMs = std::max(worstMs, msSince(start));
  }
  state.counters["worst_ms"] = worstMs;
  ::close(fds[0]);
  ::close(fds[1]);
}
ZALTO_BENCHMARK(BM_SocketPairByteToNotifier)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_WaitUntilFiveQuietSeconds(benchmark::State& state) {
  Installed installed;
  for (auto _ : state) {
    const std::clock_t cpu = std::clock();
    const WaitEnd end = waitUntil([] { return false; }, deadlineAfter(5.0));
    state.counters["cpu_ms"] = 1000.0 * double(std::clock() - cpu) / CLOCKS_PER_SEC;
    if (end != WaitEnd::TimedOut) state.SkipWithError("the wait did not time out");
  }
}
ZALTO_BENCHMARK(BM_WaitUntilFiveQuietSeconds)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_IdleEventLoopFiveSeconds(benchmark::State& state) {
  for (auto _ : state) {
    const std::clock_t cpu = std::clock();
    QEventLoop loop;
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    state.counters["cpu_ms"] = 1000.0 * double(std::clock() - cpu) / CLOCKS_PER_SEC;
  }
}
ZALTO_BENCHMARK(BM_IdleEventLoopFiveSeconds)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
