#pragma once
// The one fixture every benchmark runs in. Before each run every subsystem's
// process-wide state is reset and every seam installed: an operator that
// answers each box with its default button, a pump in virtual time, a
// recording program end, a launcher that starts nothing and the system's
// wall clock, with the database engine as the program sets it. After the run
// the state is reset again and the seams removed. A benchmark therefore runs
// the same alone as after any other; what it needs beyond that (its own
// operator or pump, its instrument) it installs at its start.
//
// Register every benchmark with ZALTO_BENCHMARK, never with BENCHMARK: the
// set-up and tear-down wrap each call of the benchmark's function.

#include <benchmark/benchmark.h>

#include "base/consoleoperator.h"
#include "base/seams.h"
#include "benchpump.h"

namespace zalto::bench {

class NoLauncher final : public ProcessLauncher {
 public:
  bool startDetached(const QString&, const QStringList&, QString* error) override {
    if (error) *error = QStringLiteral("No programs are started here");
    return false;
  }
};

class CountingProgramEnd final : public ProgramEnd {
 public:
  void endProgram() override { ++m_calls; }
  bool ended() const override { return m_calls > 0; }

 private:
  int m_calls = 0;
};

struct World {
  ConsoleOperator op{nullptr};
  JumpingPump pump;
  CountingProgramEnd programEnd;
  NoLauncher launcher;
  SystemWallClock wallClock;
};

// The seams of the current run; valid between its set-up and its tear-down.
World& world();

void enterWorld(const benchmark::State& state);
void leaveWorld(const benchmark::State& state);

}  // namespace zalto::bench

#define ZALTO_BENCHMARK(fn) \
  BENCHMARK(fn)->Setup(::zalto::bench::enterWorld)->Teardown(::zalto::bench::leaveWorld)
