/*
 * Implements every InstrumentDriver routine by logging it as "Name(arg,arg)" through record(),
 * which also chooses the answer. The during hook runs first, then the missing and failing lists
 * pick NoRoutine or Failed; anything else is Done. Reading routines fill their out-parameters from
 * the public maps and fields only on Done, and otherwise leave the caller's values untouched.
 * shiftOrigin logs itself directly, so neither the hook nor the lists apply to it. Every float
 * argument is written through num.
 */
#include "recordingdriver.h"

#include "config/settingsreader.h"

namespace zalto::test {

InterfaceDescription typicalDescription(Interface type) { return builtDescription(type); }

InterfaceDescription RecordingDriver::description() const {
  // An explicit described wins; otherwise the answer follows the interface selected in the
  // settings at the time of the call.
  return described ? *described : typicalDescription(settings().selectedInterface());
}

QString num(double value) { return QString::number(value, 'g', 7); }

DriverResult RecordingDriver::record(const QString& routine, const QStringList& args) {
  // Arguments are joined with bare commas, e.g. "MoveMotor(3,12.5)", which is the form
  // standOnTarget parses.
  calls << routine + QLatin1Char('(') + args.join(QLatin1Char(',')) + QLatin1Char(')');
  // The hook runs after the call is logged, so it can read calls.last(), and it runs before the
  // answer is chosen, so it sees calls that then answer NoRoutine or Failed.
  if (during) during(routine);
  // missing is checked first, so a routine listed in both lists answers NoRoutine.
  if (missing.contains(routine)) return DriverResult::NoRoutine;
  if (failing.contains(routine)) return DriverResult::Failed;
  return DriverResult::Done;
}

void RecordingDriver::shiftOrigin(int motor, float delta) {
  // Logged without record(): no hook, and missing or failing never apply to it.
  calls << QStringLiteral("shiftOrigin(%1,%2)").arg(motor).arg(num(delta));
}

DriverResult RecordingDriver::InitInterface() {
  const DriverResult r = record(QStringLiteral("InitInterface"), QStringList{});

  return r;
}

DriverResult RecordingDriver::CloseInterface() {
  const DriverResult r = record(QStringLiteral("CloseInterface"), QStringList{});

  return r;
}

DriverResult RecordingDriver::Faraday(FaradayMode mode) {
  // The mode is written as its underlying integer.
  const DriverResult r =
      record(QStringLiteral("Faraday"), QStringList{QString::number(static_cast<int>(mode))});

  return r;
}

DriverResult RecordingDriver::MoveMotor(int motor, float target) {
  const DriverResult r =
      record(QStringLiteral("MoveMotor"), QStringList{QString::number(motor), num(target)});

  return r;
}

DriverResult RecordingDriver::MoveStageMotors(StageMoveMode mode, float x, float y, float z,
                                              float w) {
  const DriverResult r =
      record(QStringLiteral("MoveStageMotors"),
             QStringList{QString::number(static_cast<int>(mode)), num(x), num(y), num(z), num(w)});

  return r;
}

DriverResult RecordingDriver::GetMotorPosition(int motor, float& position) {
  const DriverResult r =
      record(QStringLiteral("GetMotorPosition"), QStringList{QString::number(motor)});
  // Without an entry for the motor, the caller's position is kept.
  if (r == DriverResult::Done && positions.contains(motor)) position = positions[motor];
  return r;
}

DriverResult RecordingDriver::GetStageMotorPositions(float& x, float& y, float& z, float& w) {
  const DriverResult r = record(QStringLiteral("GetStageMotorPositions"), QStringList{});
  if (r == DriverResult::Done) {
    // Stage positions are read from keys -1..-4 for x..w, apart from the positive motor numbers
    // GetMotorPosition uses; a missing key keeps the caller's value.
    x = positions.value(-1, x);
    y = positions.value(-2, y);
    z = positions.value(-3, z);
    w = positions.value(-4, w);
  }
  return r;
}

DriverResult RecordingDriver::GetMotorStatus(int motor, bool& stopped) {
  const DriverResult r =
      record(QStringLiteral("GetMotorStatus"), QStringList{QString::number(motor)});
  // The parameter hides the member, hence this->; a motor with no entry reads as stopped.
  if (r == DriverResult::Done) stopped = this->stopped.value(motor, true);
  return r;
}

DriverResult RecordingDriver::SetMotor(int motor, float position) {
  const DriverResult r =
      record(QStringLiteral("SetMotor"), QStringList{QString::number(motor), num(position)});

  return r;
}

DriverResult RecordingDriver::StopAllMotors() {
  const DriverResult r = record(QStringLiteral("StopAllMotors"), QStringList{});

  return r;
}

DriverResult RecordingDriver::FreeAllMotors() {
  const DriverResult r = record(QStringLiteral("FreeAllMotors"), QStringList{});

  return r;
}

DriverResult RecordingDriver::PauseMotor(int motor, bool pause, float speedPercent) {
  const DriverResult r = record(
      QStringLiteral("PauseMotor"),
      QStringList{QString::number(motor), pause ? QStringLiteral("true") : QStringLiteral("false"),
                  num(speedPercent)});

  return r;
}

DriverResult RecordingDriver::ChangeSpeed(int motor, float speedPercent) {
  const DriverResult r =
      record(QStringLiteral("ChangeSpeed"), QStringList{QString::number(motor), num(speedPercent)});

  return r;
}

DriverResult RecordingDriver::GetVelocity(int motor, float& velocity) {
  const DriverResult r = record(QStringLiteral("GetVelocity"), QStringList{QString::number(motor)});
  // One velocity answers for every motor.
  if (r == DriverResult::Done) velocity = this->velocity;
  return r;
}

DriverResult RecordingDriver::GetOperatingMode(int motor, OperatingMode& mode) {
  const DriverResult r =
      record(QStringLiteral("GetOperatingMode"), QStringList{QString::number(motor)});
  // One mode answers for every motor.
  if (r == DriverResult::Done) mode = operatingMode;
  return r;
}

DriverResult RecordingDriver::SetOperatingMode(int motor, OperatingMode mode) {
  const DriverResult r =
      record(QStringLiteral("SetOperatingMode"),
             QStringList{QString::number(motor), QString::number(static_cast<int>(mode))});

  return r;
}

DriverResult RecordingDriver::ChangeCrystal(int spectrometer, const QString& crystal) {
  const DriverResult r =
      record(QStringLiteral("ChangeCrystal"), QStringList{QString::number(spectrometer), crystal});

  return r;
}

DriverResult RecordingDriver::GetCrystalStatus(int spectrometer, bool& done) {
  const DriverResult r =
      record(QStringLiteral("GetCrystalStatus"), QStringList{QString::number(spectrometer)});
  // A spectrometer with no entry reports its crystal change as done.
  if (r == DriverResult::Done) done = crystalDone.value(spectrometer, true);
  return r;
}

DriverResult RecordingDriver::GetCrystalPosition(int spectrometer, QString& crystal) {
  const DriverResult r =
      record(QStringLiteral("GetCrystalPosition"), QStringList{QString::number(spectrometer)});
  // The caller's crystal name is kept unless one is recorded for this spectrometer.
  if (r == DriverResult::Done && crystals.contains(spectrometer)) crystal = crystals[spectrometer];
  return r;
}

DriverResult RecordingDriver::UpdateConversion(int spectrometer, const QString& crystal) {
  const DriverResult r = record(QStringLiteral("UpdateConversion"),
                                QStringList{QString::number(spectrometer), crystal});

  return r;
}

DriverResult RecordingDriver::MoveRowland(int motor, float position) {
  const DriverResult r =
      record(QStringLiteral("MoveRowland"), QStringList{QString::number(motor), num(position)});

  return r;
}

DriverResult RecordingDriver::StopAllCounters() {
  const DriverResult r = record(QStringLiteral("StopAllCounters"), QStringList{});

  return r;
}

DriverResult RecordingDriver::SetConditions(float takeoff, float kilovolts, float beamCurrent,
                                            float beamSize) {
  const DriverResult r =
      record(QStringLiteral("SetConditions"),
             QStringList{num(takeoff), num(kilovolts), num(beamCurrent), num(beamSize)});

  return r;
}

DriverResult RecordingDriver::SetColumnCondition(const QString& condition) {
  const DriverResult r = record(QStringLiteral("SetColumnCondition"), QStringList{condition});

  return r;
}

DriverResult RecordingDriver::SetPHAParameters(int scaler, float baseline, float window, float gain,
                                               float bias, int inteDiff, float deadtime) {
  const DriverResult r =
      record(QStringLiteral("SetPHAParameters"),
             QStringList{QString::number(scaler), num(baseline), num(window), num(gain), num(bias),
                         QString::number(inteDiff), num(deadtime)});

  return r;
}

DriverResult RecordingDriver::SetDetector(int scaler, const QString& slitSize,
                                          const QString& slitPosition,
                                          const QString& detectorMode) {
  const DriverResult r =
      record(QStringLiteral("SetDetector"),
             QStringList{QString::number(scaler), slitSize, slitPosition, detectorMode});

  return r;
}

DriverResult RecordingDriver::FilamentStandby(StandbyMode mode) {
  const DriverResult r = record(QStringLiteral("FilamentStandby"),
                                QStringList{QString::number(static_cast<int>(mode))});

  return r;
}

DriverResult RecordingDriver::AutoFocus() {
  const DriverResult r = record(QStringLiteral("AutoFocus"), QStringList{});

  return r;
}

DriverResult RecordingDriver::GetMagnification(float& magnification) {
  const DriverResult r = record(QStringLiteral("GetMagnification"), QStringList{});
  // The parameter hides the member, hence this->.
  if (r == DriverResult::Done) magnification = this->magnification;
  return r;
}

DriverResult RecordingDriver::SetMagnification(float magnification) {
  const DriverResult r =
      record(QStringLiteral("SetMagnification"), QStringList{num(magnification)});

  return r;
}

DriverResult RecordingDriver::StringClear() {
  const DriverResult r = record(QStringLiteral("StringClear"), QStringList{});

  return r;
}

DriverResult RecordingDriver::recoverPositionRead(int motor, int attempt) {
  // Both the motor and the attempt number are logged, so tests can count retries.
  const DriverResult r = record(QStringLiteral("recoverPositionRead"),
                                QStringList{QString::number(motor), QString::number(attempt)});

  return r;
}

}  // namespace zalto::test
