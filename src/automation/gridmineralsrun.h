#pragma once
// The grid-minerals run, one step per position-timer tick (the move engine's
// grid-minerals slot). Grid mode visits every point of the grid, lets the
// operator confirm it when asked and waits there for a phase key. Scan mode
// moves to the start of each scan line, then sets the stage moving towards
// the line's end with the X and Y motors paused: they run only while a phase
// key is held (gridminerals.h), and the next line starts once the stage has
// reached the end.
//
// Steps of grid mode: 1 "Move to Next Grid Point", 2 "Backlash and
// Autofocus", 3 "Confirm Position" and, in the same tick, 4 "Waiting for
// Phase Key". Steps of scan mode: 1 "Move to Scan Line Start", 2 "Backlash
// and Autofocus", 3 "Confirm Position" and, in the same tick, 4 "Move to
// Scan Line End".

#include <array>
#include <cstdint>

namespace zalto {

struct GridMineralsRunState {
  int16_t AutomateStep = 1;
  // The point or line start the last step 1 moved to.
  std::array<float, 4> Target{};
};

GridMineralsRunState& gridMineralsRunState();
void resetGridMineralsRunState();

// Starts a run with the settings GridMineralsSave took.
void StagFormStartGridMinerals();
// One tick of the run; at its end "Grid Minerals is Completed", the stop and
// a beep. false on a failure (the position tick then stops the run).
[[nodiscard]] bool StagFormDoGridMinerals();
// Scan mode and grid mode; done when nothing is left.
[[nodiscard]] bool StagFormDoGridMineralsNext(bool& done);
[[nodiscard]] bool StagFormDoGridMineralsNext2(bool& done);

// The grid-minerals part of stopping a run (StagFormStop calls it): the results after a normal end,
// the motors resumed at full speed, the "Ready" indicator disabled.
[[nodiscard]] bool GridMineralsStopping(bool normalEnd);

}  // namespace zalto
