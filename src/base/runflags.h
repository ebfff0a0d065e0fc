#pragma once
// The run flags shared by the move engine, the automation and every wait.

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

}  // namespace zalto
