#pragma once
// The instrument the engine and window tests stand on, built in one place:
// either by hand (counts, motor labels and limits straight into the settings
// and tables) or from the kit's files as the program's start-up reads them;
// then the recording driver installed with the interface enabled.

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

#include "config/motorlayout.h"
#include "instrument/driver.h"
#include "recordingdriver.h"

namespace zalto::test {

struct MotorLimits {
  float Lo = 0.0f;
  float Hi = 0.0f;
};

// A hand-built instrument. The defaults: one fixed spectrometer, two tunable
// ones (motors 1 and 2, scalers 2 and 3) labelled "WDS1" and "WDS2", and a
// four-axis stage X 3, Y 4, Z 5, W 6 labelled by its axes.
struct InstrumentSetup {
  std::optional<int> Fixed = 1;  // nullopt leaves the fixed count alone
  int Tunable = 2;
  int Stage = 4;
  // nullopt leaves the spectrometer motors' labels and limits alone.
  std::optional<MotorLimits> SpectrometerLimits = MotorLimits{15000.0f, 88000.0f};
  // X, Y, Z, W in that order; only the axes the stage has are written.
  std::array<MotorLimits, MaxStageAxes> AxisLimits{
      {{-20000.0f, 20000.0f}, {-20000.0f, 20000.0f}, {-20000.0f, 20000.0f}, {0.5f, 4.5f}}};
  bool Labels = true;                           // false leaves the labels alone
  QString SpecLabel = QStringLiteral("WDS%1");  // %1: the motor number
  QString StageLabel;  // empty: the axis letter; else %1 is the motor number
};

// The layout most engine and window tests stand on, the kit's included: two
// tunable spectrometers, then X 3, Y 4, Z 5; no W motor (its number would
// be 6).
inline const MotorLayout kThreeAxisLayout{2, 3};
inline const int kStageX = kThreeAxisLayout.stageMotor(Axis::X);
inline const int kStageY = kThreeAxisLayout.stageMotor(Axis::Y);
inline const int kStageZ = kThreeAxisLayout.stageMotor(Axis::Z);
inline const int kStageW = kThreeAxisLayout.stageMotor(Axis::W);

// Writes setup's counts, labels and limits; the layout it describes.
MotorLayout setUpInstrument(const InstrumentSetup& setup);

// Every tunable spectrometer's scaler (after the fixed ones) gets the two
// crystals named, flipping between them at flipAt.
void giveFlippingCrystals(const InstrumentSetup& setup, const QString& first, const QString& second,
                          float flipAt);

// Which of the kit's tables are read after its files are written.
enum class KitTables {
  Motors,  // the INI file and the motors
  All,     // also crystals, elements and scalers
};

// Writes the kit's files into dir and reads them as start-up does.
[[nodiscard]] ::testing::AssertionResult loadKitInstrument(const QString& dir,
                                                           KitTables tables = KitTables::All);

// Chooses the simulated interface, with a Faraday cup that goes in and out
// without waiting.
void useDemoInterface();

// The kit's instrument as loadKitInstrument reads it, on the simulated
// interface as above, with a Faraday cup.
[[nodiscard]] ::testing::AssertionResult loadKitOnDemoInterface(const QString& dir);

// Installs driver for interface and enables the interface.
void enableInstrument(RecordingDriver& driver, Interface interface = Interface::Demo);

// Marks every motor as standing still.
void allMotorsDone();

// In a driver's during hook: a MoveMotor call puts the motor on its target,
// so the next read sees it there.
void standOnTarget(RecordingDriver& driver, const QString& routine);
// The hook that does only that.
void followMoves(RecordingDriver& driver);

// The recorded stage stands at (x, y, z) in the current layout.
void placeStage(RecordingDriver& driver, float x, float y, float z);

}  // namespace zalto::test
