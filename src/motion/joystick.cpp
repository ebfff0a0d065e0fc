/*
 * Turns a push of -1, 0 or 1 on X and Y into RealTimeJoystick calls on the stage motors named by
 * the current MotorLayout, scaled by one step. The step is a shared static that the
 * ProcessStateEntry resets to 0, and 0 means the default from the X motor's limits is used. A push
 * goes ahead only while joystickAvailable holds.
 */
#include "motion/joystick.h"

#include <cmath>

#include "base/processstate.h"
#include "base/runflags.h"
#include "config/motorlayout.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "instrument/driver.h"
#include "instrument/instrumentstate.h"
#include "instrument/realtime.h"

namespace zalto {

namespace {

int xMotor() { return MotorLayout::current().stageMotor(Axis::X); }
int yMotor() { return MotorLayout::current().stageMotor(Axis::Y); }

bool push(int motor, float delta) {
  // A zero delta skips the driver and counts as reached, so a push along Y alone never calls
  // RealTimeJoystick for X.
  if (delta == 0.0f) return true;
  return RealTimeJoystick(motor, delta);
}

}  // namespace

float& joystickStep() {
  static float step = 0.0f;
  return step;
}
const ProcessStateEntry g_processStateEntry{"JoystickStep", [] { joystickStep() = 0.0f; }};

float joystickDefaultStep() {
  const int x = xMotor();
  if (x < 1 || x > MaxMotors) return 1.0f;
  // Limits -10000 and 10000 give 20000 / 2000 = 10; equal limits give 0, so 1 is used.
  const float step = std::fabs(tables().MotHiLimits[x] - tables().MotLoLimits[x]) / 2000.0f;
  return step > 0.0f ? step : 1.0f;
}

bool joystickAvailable() {
  const Settings& s = settings();
  const InstrumentState& st = instrumentState();
  const RunFlags& f = runFlags();
  return currentDescription().has(Routine::Joystick) && s.NumberOfStageMotors >= 2 &&
         yMotor() <= MaxMotors && st.InterfaceEnabled && !st.InterfaceBusy && !f.MoveInProgress;
}

std::function<void()>& joystickPushedHook() {
  static std::function<void()> hook;
  return hook;
}

bool JoystickPush(int dx, int dy) {
  if (!joystickAvailable()) return false;
  const Settings& s = settings();
  const float step = joystickStep() > 0.0f ? joystickStep() : joystickDefaultStep();
  const float sx = s.JoyStickXPolarity ? -1.0f : 1.0f;
  const float sy = s.JoyStickYPolarity ? -1.0f : 1.0f;
  // If the X push fails, && skips the Y push and the hook.
  const bool pushed =
      push(xMotor(), float(dx) * step * sx) && push(yMotor(), float(dy) * step * sy);
  if (pushed && joystickPushedHook()) joystickPushedHook()();
  return pushed;
}

}  // namespace zalto
