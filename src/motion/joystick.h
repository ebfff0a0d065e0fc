#pragma once
// The stand-in for the instrument's joystick on the simulated instrument
// (InterfaceType 0): the operator pushes the stage along X or Y by one step
// from anywhere in the program (Ctrl+arrow keys, the joystick panel), also
// while a question asks to centre the stage on a mark. Real instruments have
// their own stick; there the stand-in does nothing.

#include <functional>

namespace zalto {

// The step of one push in stage units; 0 until chosen, then the default
// below is taken.
float& joystickStep();
// The step of one push when none was chosen: a two-thousandth of the X
// motor's range, as the Move window's first increment.
float joystickDefaultStep();
// Whether a push can move the stage now: the simulated instrument, its
// interface open and idle, at least X and Y, and no move under way.
bool joystickAvailable();
// One push: dx and dy are -1, 0 or 1 (right and up positive, turned by the
// JoyStickXPolarity and JoyStickYPolarity settings as the Move window's
// arrows are). False, without a message, when the stand-in is not available.
[[nodiscard]] bool JoystickPush(int dx, int dy);
// Called after each push that reached the stage, so a view of the stage
// position (the main window's position rows) follows it at once: the
// position tick that would refresh it is held while a run is paused or a
// confirmation waits.
std::function<void()>& joystickPushedHook();

}  // namespace zalto
