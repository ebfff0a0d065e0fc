#pragma once
// The run flags shared by the move engine, the automation and every wait,
// and the views whose enabling follows a run.

#include <vector>

namespace zalto {

struct RunFlags {
  bool MoveInProgress = false;
  bool QuietMove = false;
  bool SkipFaradayOnMove = false;
  bool CancelFlag = false;
  bool PauseFlag = false;
  bool BeamOn = false;
  bool ProcessMotionFlag = false;
  bool AutomateInProgress = false;
  bool GridMineralsInProgress = false;
};

RunFlags& runFlags();
void resetRunFlags();

// A window (or part of one) that is disabled while an automation or
// grid-minerals run is active. It registers itself while it exists; the run
// tells every registered view when it starts and when it stops.
class RunStateView {
 public:
  RunStateView();
  virtual ~RunStateView();
  RunStateView(const RunStateView&) = delete;
  RunStateView& operator=(const RunStateView&) = delete;
  // running: an automation or grid-minerals run is active.
  virtual void runStateChanged(bool running) = 0;
};

// The views registered now, in the order they registered.
const std::vector<RunStateView*>& runStateViews();
// Tells every registered view whether a run is active (the flags decide).
void notifyRunStateViews();
// An automation or grid-minerals run is active.
bool runActive();

}  // namespace zalto
