/*
 * Sets up the test instrument in the program's global settings and tables. It is built either by
 * hand from an InstrumentSetup or by writing the kit's files and running the start-up readers; a
 * RecordingDriver is then installed and its answers shaped. setUpInstrument writes the counts
 * first, then spectrometer motors 1..Tunable, then the stage motors numbered by MotorLayout.
 * giveFlippingCrystals must see the same Fixed count so its scalers line up with those
 * spectrometers. followMoves makes standOnTarget the driver's during hook, so a recorded MoveMotor
 * lands in the positions a later read returns.
 */
#include "instrumentfixture.h"

#include "appdir/appdirkit.h"
#include "config/elements.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "instrument/instrumentstate.h"

namespace zalto::test {

MotorLayout setUpInstrument(const InstrumentSetup& setup) {
  Settings& s = settings();
  // A nullopt Fixed keeps whatever fixed count the settings already hold.
  if (setup.Fixed) s.NumberOfFixedSpecs = static_cast<int16_t>(*setup.Fixed);
  s.NumberOfTunableSpecs = static_cast<int16_t>(setup.Tunable);
  s.NumberOfStageMotors = static_cast<int16_t>(setup.Stage);
  // Stage motors are numbered after the tunable ones, so Tunable 2 and Stage 3 give X 3, Y 4, Z 5.
  const MotorLayout layout{setup.Tunable, setup.Stage};
  Tables& t = tables();
  // The SpectrometerLimits test sits in the loop condition, so a nullopt skips every spectrometer
  // motor, labels included.
  for (int m = 1; setup.SpectrometerLimits && m <= setup.Tunable; ++m) {
    // With the default "WDS%1", motor 2 is labelled "WDS2".
    if (setup.Labels) t.MotLabels[m] = setup.SpecLabel.arg(m);
    t.MotLoLimits[m] = setup.SpectrometerLimits->Lo;
    t.MotHiLimits[m] = setup.SpectrometerLimits->Hi;
  }
  // Indexed by stage position i, not by motor number, so position 0 is always "X".
  static const char* const kAxisNames[MaxStageAxes] = {"X", "Y", "Z", "W"};
  for (int i = 0; i < setup.Stage; ++i) {
    const int m = layout.stageMotorAt(i);
    // An empty StageLabel gives the axis letter; otherwise "%1" takes the motor number, so "M%1"
    // at motor 5 gives "M5".
    if (setup.Labels)
      t.MotLabels[m] =
          setup.StageLabel.isEmpty() ? QString::fromLatin1(kAxisNames[i]) : setup.StageLabel.arg(m);
    t.MotLoLimits[m] = setup.AxisLimits[i].Lo;
    t.MotHiLimits[m] = setup.AxisLimits[i].Hi;
  }
  return layout;
}

void giveFlippingCrystals(const InstrumentSetup& setup, const QString& first, const QString& second,
                          float flipAt) {
  Tables& t = tables();
  // Falls back to the count already in the settings, as setUpInstrument left it; with 1 fixed and
  // 2 tunable, scalers 2 and 3 are written.
  const int fixed = setup.Fixed.value_or(settings().NumberOfFixedSpecs);
  for (int scaler = fixed + 1; scaler <= fixed + setup.Tunable; ++scaler) {
    t.ScalNumberOfCrystals[scaler] = 2;
    // Six name slots, of which only the first two are filled.
    t.ScalCrystalNames[scaler] = {first, second, QString(), QString(), QString(), QString()};
    t.ScalCrystalFlipFlags[scaler] = 1;
    t.ScalCrystalFlipPositions[scaler] = flipAt;
  }
}

::testing::AssertionResult loadKitInstrument(const QString& dir, KitTables tables) {
  // Each step that fails returns a failure naming it, and the later steps do not run.
  if (!writeAppDirectory(dir, fixturePlan()))
    return ::testing::AssertionFailure() << "the kit's files were not written";
  if (!InitINI()) return ::testing::AssertionFailure() << "InitINI failed";
  if (tables == KitTables::All) {
    if (!InitCrystals()) return ::testing::AssertionFailure() << "InitCrystals failed";
    if (!InitElements()) return ::testing::AssertionFailure() << "InitElements failed";
  }
  if (!InitMotors()) return ::testing::AssertionFailure() << "InitMotors failed";
  if (tables == KitTables::All && !InitScalers())
    return ::testing::AssertionFailure() << "InitScalers failed";
  return ::testing::AssertionSuccess();
}

void useDemoInterface() {
  Settings& s = settings();
  s.InterfaceType = int16_t(Interface::Demo);
  s.FaradayWaitInTime = 0.0f;
  s.FaradayWaitOutTime = 0.0f;
}

::testing::AssertionResult loadKitOnDemoInterface(const QString& dir) {
  // A failed load is passed on unchanged; the demo settings are applied only after the INI file
  // has been read, so they override it.
  if (::testing::AssertionResult loaded = loadKitInstrument(dir); !loaded) return loaded;
  useDemoInterface();
  settings().FaradayCupPresent = true;
  return ::testing::AssertionSuccess();
}

void enableInstrument(RecordingDriver& driver, Interface interface) {
  installDriver(interface, &driver);
  instrumentState().InterfaceEnabled = true;
}

void allMotorsDone() {
  // Motors 1..MaxMotors inclusive; index 0 is not touched.
  for (int m = 1; m <= MaxMotors; ++m) instrumentState().MotorDone[m] = true;
}

void standOnTarget(RecordingDriver& driver, const QString& routine) {
  if (routine != QLatin1String("MoveMotor")) return;
  // record() appends the call before running the hook, so the last entry is this MoveMotor:
  // "MoveMotor(3,12.5)" gives args "3" and "12.5", and positions[3] becomes 12.5.
  const QString call = driver.calls.last();
  const QStringList args = call.mid(call.indexOf('(') + 1).chopped(1).split(',');
  driver.positions[args[0].toInt()] = args[1].toFloat();
}

void followMoves(RecordingDriver& driver) {
  // The hook is stored in the driver it captures by reference, so it lives exactly as long as that
  // driver.
  driver.during = [&driver](const QString& routine) { standOnTarget(driver, routine); };
}

void placeStage(RecordingDriver& driver, float x, float y, float z) {
  // Motor numbers come from the current layout, not from any setup; the W motor's position is left
  // as it was.
  const MotorLayout layout = MotorLayout::current();
  driver.positions[layout.stageMotor(Axis::X)] = x;
  driver.positions[layout.stageMotor(Axis::Y)] = y;
  driver.positions[layout.stageMotor(Axis::Z)] = z;
}

}  // namespace zalto::test
