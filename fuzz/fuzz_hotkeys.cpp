// libFuzzer target: any bytes as the grid-minerals hot-key file, loaded as
// the Grid Minerals window loads it, written back as the window saves it and
// loaded again; no load keeps more phases than the window can tell apart.
// The input is written to a file, because the loader reads a path. An
// operator answers every box silently; nothing may crash, hang or trip a
// sanitizer.

#include <cstdint>
#include <cstdlib>

#include "automation/gridminerals.h"
#include "fuzzworld.h"

namespace {

using namespace zalto;

fuzz::World* world = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static fuzz::World w("fuzz_hotkeys");
  world = &w;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  world->prepare();
  resetGridMineralsState();
  const QString path = world->appDir + QStringLiteral("GRIDMIN.DAT");
  fuzz::World::write(path, fuzz::bytesOf(data, size));
  if (!GridMineralsLoadHotKeyFile(path)) return 0;
  const std::vector<GridPhase> loaded = gridMineralsState().phases;
  if (loaded.size() > static_cast<size_t>(GridMineralsMaxPhases)) std::abort();
  fuzz::World::write(path, GridMineralsHotKeyFileText(loaded));
  (void)GridMineralsLoadHotKeyFile(path);
  if (gridMineralsState().phases.size() > loaded.size()) std::abort();
  return 0;
}
