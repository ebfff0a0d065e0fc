/*
 * Holds the per-operation traits table and the shared steps that every RealTime operation's frame
 * uses. These are range checks for motors, spectrometers and scalers, pacing by event processing,
 * the two failure paths that may blank the beam, debug logging, and the driver call. An operation
 * runs inside framed, which paces and then runs its body. The body checks arguments with
 * badArgument and reaches the selected driver through callDriver, whose busy flag refuses a second
 * exchange while one is under way.
 */
#include "instrument/frame.h"

#include <array>
#include <exception>

#include "base/eventpump.h"
#include "base/failure.h"
#include "base/log.h"
#include "base/seams.h"
#include "config/motorlayout.h"
#include "config/settingsreader.h"
#include "instrument/instrumentstate.h"
#include "instrument/realtime.h"

namespace zalto::layer {

namespace {

// One row per Op, in the enum's order, because traits() indexes it by enum value: the warning
// title, whether the operation paces, and whether an unexpected error blanks the beam. An extra
// row fails to compile against the Op::Count size.
constexpr std::array<OpTraits, static_cast<size_t>(Op::Count)> kTraits{{
    {"RealTimeInitInterface", false, false},
    {"RealTimeCloseInterface", false, false},
    {"RealTimeSetDefaultState", false, false},
    {"RealTimeInitStatus", false, false},
    {"RealTimeFaraday", true, false},
    {"RealTimeConfirmFaraday", false, false},
    {"RealTimeMoveMotor", true, true},
    {"RealTimeMoveStageMotors", true, true},
    {"RealTimeGetMotorPosition", true, true},
    {"RealTimeGetMotorPosition2", false, true},
    {"RealTimeGetStageMotorPositions", true, true},
    {"RealTimeGetStageMotorPositions2", false, true},
    {"RealTimeGetAllPositions", false, true},
    {"RealTimeGetMotorStatus", true, true},
    {"RealTimeSetMotor", true, true},
    {"RealTimeStopAllMotors", true, true},
    {"RealTimeFreeAllMotors", true, true},
    {"RealTimePauseMotor", true, true},
    {"RealTimeChangeSpeed", true, true},
    {"RealTimeGetVelocity", true, true},
    {"RealTimeGetOperatingMode", true, true},
    {"RealTimeSetOperatingMode", true, true},
    {"RealTimeCheckBacklash", true, true},
    {"RealTimeBacklash", true, true},
    {"RealTimeBacklashSpecStage", true, true},
    {"RealTimeChangeCrystal", true, true},
    {"RealTimeGetCrystalStatus", true, true},
    {"RealTimeGetCrystalPosition", true, true},
    {"RealTimeUpdateConversion", true, true},
    {"RealTimeMoveRowland", true, true},
    {"RealTimeGetRowlandStatus", true, true},
    {"RealTimeGetRowlandPosition", true, true},
    {"RealTimeStopAllCounters", true, true},
    {"RealTimeSetConditions", true, true},
    {"RealTimeSetPHAParameters", true, true},
    {"RealTimeSetDetector", true, true},
    {"RealTimeSetDetector2", false, true},
    {"RealTimeFilamentStandby", true, true},
    {"RealTimeAutoFocus", true, true},
    {"RealTimeGetMagnification", true, true},
    {"RealTimeSetMagnification", true, true},
    {"RealTimeStringClear", true, true},
    {"RealtimeProcessFlagsGet", false, false},
    {"RealtimeProcessFlagsSet", false, false},
    {"RealTimeLoadPositionCount", false, false},
    // The image interface is not the instrument's: no pacing, and the beam
    // is not blanked by a failed deflection.
    {"RealTimeImageBeamDeflection", false, false},
    // The stick is pushed by hand while the window runs its events: no
    // pacing, and a failed push leaves the beam as it is.
    {"RealTimeJoystick", false, false},
}};

}  // namespace

// Precondition: op is below Op::Count; nothing checks the range.
const OpTraits& traits(Op op) { return kTraits[static_cast<size_t>(op)]; }
QString opName(Op op) { return QString::fromLatin1(traits(op).name); }

// Read from the settings at every call and never cached.
Interface interfaceType() { return settings().selectedInterface(); }

InterfaceDescription description() { return currentDescription(); }

// Motor numbers are 1-based, and the upper bound is the current layout's motor count, read at each
// call.
bool validMotor(int motor) { return motor >= 1 && motor <= MotorLayout::current().motorCount(); }

bool validSpectrometer(int spectrometer) {
  return spectrometer >= 1 && spectrometer <= settings().NumberOfTunableSpecs;
}

// Both limits apply: with 2 fixed and 3 tunable spectrometers, scalers 1 to 5 are valid unless
// MaxScalers is lower.
bool validScaler(int scaler) {
  return scaler >= 1 && scaler <= settings().NumberOfFixedSpecs + settings().NumberOfTunableSpecs &&
         scaler <= MaxScalers;
}

// Skipped unless both the operation's row and the selected driver's description ask for pacing; a
// CommandPacingInterval of zero or less processes nothing.
void pace(Op op) {
  if (!traits(op).paces || !description().paced) return;
  const int count = settings().CommandPacingInterval;
  for (int i = 0; i < count; ++i) thePump().processEvents();
}

// Calls RealTimeFaraday(Insert) for every operation, whatever the table's blankOnError says, and
// returns failWarning's answer.
bool badArgument(Op op, const QString& text) {
  // The beam goes off the sample before anything is said.
  (void)RealTimeFaraday(FaradayMode::Insert);
  return failWarning(text, opName(op));
}

// Blanks only when both the operation's row and the driver's description allow it; failError's
// answer is the result either way.
bool unexpected(Op op, const QString& description) {
  if (traits(op).blankOnError && currentDescription().blanksOnError)
    (void)RealTimeFaraday(FaradayMode::Insert);
  return failError(description, opName(op));
}

void debug(const QString& text) {
  if (settings().DebugMode) IOWriteLog(text);
}

// The constructor sets the flag and the destructor clears it unconditionally, so the flag does not
// count nesting.
BusyGuard::BusyGuard() { instrumentState().InterfaceBusy = true; }
BusyGuard::~BusyGuard() { instrumentState().InterfaceBusy = false; }

// The description is read once per call, so one busy() answer decides both the refusal and whether
// the guard is taken.
DriverResult callDriver(Op op, const std::function<DriverResult(InstrumentDriver&)>& body) {
  const bool marks = description().busy(op);
  // Refuses instead of waiting: for a marked operation, a flag already set means another marked
  // exchange has not yet returned.
  if (marks && instrumentState().InterfaceBusy) {
    (void)failWarning(QStringLiteral("The instrument is busy with another request; try again "
                                     "when it has finished"),
                      opName(op));
    return DriverResult::Failed;
  }
  return catchingErrors(
      [&] {
        // The guard lives only while body runs; if body throws, its destructor clears the flag
        // during unwinding, before the error handler below runs.
        if (marks) {
          const BusyGuard busy;
          return body(currentDriver());
        }
        // Unmarked operations run without touching the flag and are never refused.
        return body(currentDriver());
      },
      [op](const QString& description) {
        (void)unexpected(op, description);
        return DriverResult::Failed;
      });
}

}  // namespace zalto::layer
