#pragma once
// What is under way, asked by name wherever a control or a command depends
// on it. Three questions, and their flag sets differ on purpose:
// - runActive() (runflags.h): an automation or grid-minerals run; the
//   run-state views follow it.
// - moveOrRunActive(): a move or either run has the stage.
// - moveControlsHeld(): the controls that start a move are held.

namespace zalto {

// A move or either run has the stage: a window's activation reads no
// positions, a stage-map click moves nothing and closing the Automation
// Status window asks first.
bool moveOrRunActive();
// The controls that start a move are held (the Move window's, the position
// list's Go and Update, the stage map's Faraday button): an automation run,
// a move, or motion the suite's own programs report (ProcessMotionFlag). A
// grid-minerals run does not hold them: its window moves the stage itself.
bool moveControlsHeld();

}  // namespace zalto
