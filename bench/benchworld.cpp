#include "benchworld.h"

#include <memory>

#include "positiondb/dbengine.h"
#include "shellfixture.h"

namespace zalto::bench {

namespace {

std::unique_ptr<World> g_world;

void resetState() {
  test::resetAllState();
  // The tests' engine fails at once on a busy file and skips the disk
  // syncs; benchmarks measure the program's own settings.
  db::resetDatabaseEngine();
}

}  // namespace

World& world() { return *g_world; }

void enterWorld(const benchmark::State&) {
  g_world = std::make_unique<World>();
  resetState();
  World& w = *g_world;
  seams() = Seams{&w.op, &w.pump, &w.programEnd, &w.launcher, &w.wallClock};
}

void leaveWorld(const benchmark::State&) {
  resetState();
  seams() = Seams{};
  g_world.reset();
}

}  // namespace zalto::bench
