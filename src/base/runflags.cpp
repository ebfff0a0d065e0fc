/*
 * Keeps the process-wide run flags, entered in the process-state list so that tests reset them.
 * Views enter a registry in their constructor and leave it in their destructor. The run queries
 * answer from the flags alone.
 */
#include "base/runflags.h"

#include <algorithm>

#include "base/processstate.h"
#include "base/underway.h"

namespace zalto {

namespace {

std::vector<RunStateView*>& views() {
  static std::vector<RunStateView*> v;
  return v;
}

}  // namespace

RunFlags& runFlags() {
  static RunFlags f;
  return f;
}

void resetRunFlags() { runFlags() = RunFlags{}; }
const ProcessStateEntry g_processStateEntry{"RunFlags", &resetRunFlags};

RunStateView::RunStateView() { views().push_back(this); }

RunStateView::~RunStateView() {
  auto& v = views();
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

const std::vector<RunStateView*>& runStateViews() { return views(); }

bool runActive() {
  const RunFlags& f = runFlags();
  // A move by itself is not a run; moveOrRunActive adds it.
  return f.AutomateInProgress || f.GridMineralsInProgress;
}

bool moveOrRunActive() { return runFlags().MoveInProgress || runActive(); }

bool moveControlsHeld() {
  const RunFlags& f = runFlags();
  return f.AutomateInProgress || f.MoveInProgress || f.ProcessMotionFlag;
}

void notifyRunStateViews() {
  const bool running = runActive();
  // A copy: a view may close (and unregister) another while it is told.
  const std::vector<RunStateView*> now = views();
  for (RunStateView* view : now) {
    const auto& live = views();
    // A view unregistered during this loop is skipped, and one registered during it is not told.
    if (std::find(live.begin(), live.end(), view) != live.end()) view->runStateChanged(running);
  }
}

}  // namespace zalto
