#pragma once
// The hardware data tables (MOTORS.DAT, CRYSTALS.DAT, SCALERS.DAT,
// DETECTORS.DAT) and the element and charge tables: per-motor entries (13)
// indexed by motor number, per-scaler entries (9) by scaler number, crystals
// (40) by record and elements (100) by atomic number, all from 1. Loaded once
// at start, read-only afterwards.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>

namespace zalto {

inline constexpr int MaxMotors = 13;
inline constexpr int MaxScalers = 9;
inline constexpr int MaxCrystalsPerScaler = 6;
inline constexpr int MaxCrystals = 40;
inline constexpr int MaxElements = 100;
inline constexpr int MaxDetectorNames = 12;
inline constexpr int DcxMotionValueCount = 7;  // V1 to V7; V8 is an integer of its own
// The crystal whose 2d is the reference of every spectrometer position.
inline constexpr int ReferenceCrystal = 3;

template <typename T>
using PerMotor = std::array<T, MaxMotors + 1>;
template <typename T>
using PerScaler = std::array<T, MaxScalers + 1>;
template <typename T>
using PerCrystal = std::array<T, MaxCrystals + 1>;
template <typename T>
using PerElement = std::array<T, MaxElements + 1>;

struct Tables {
  // Index 0 unused so motor, scaler, crystal and element numbers index directly.

  // MOTORS.DAT
  PerMotor<QString> MotLabels{};
  PerMotor<float> MotLoLimits{};
  PerMotor<float> MotHiLimits{};
  PerMotor<float> MotStepsPerUnit{};
  PerMotor<float> MotMicronsPerUnit{};
  PerMotor<int16_t> MotMinimumSteps{};
  PerMotor<float> MotBacklashFactors{};
  PerMotor<std::array<double, DcxMotionValueCount>> MotDcxMotionValues{};  // V1..V7 at 0..6
  PerMotor<int16_t> MotDcxMotionV8{};
  PerMotor<float> MotJoystick1{};
  PerMotor<float> MotJoystick2{};
  PerMotor<float> MotTolerances{};
  PerMotor<float> MotParkPositions{};

  // CRYSTALS.DAT
  int NumberOfCrystalRecords = 0;
  PerCrystal<QString> CrystalNames{};
  PerCrystal<float> Crystal2ds{};
  PerCrystal<float> CrystalKs{};
  PerCrystal<QString> CrystalElements{};
  PerCrystal<QString> CrystalXrays{};

  // SCALERS.DAT
  PerScaler<QString> ScalLabels{};
  PerScaler<QString> ScalFixedElements{};
  PerScaler<QString> ScalFixedXrays{};
  PerScaler<int16_t> ScalCrystalFlipFlags{};
  PerScaler<float> ScalCrystalFlipPositions{};
  PerScaler<int16_t> ScalNumberOfCrystals{};
  PerScaler<QStringList> ScalCrystalNames{};  // six names, blank beyond the scaler's own
  PerScaler<float> ScalDeadTimes{};           // seconds
  PerScaler<float> ScalOffPeakFactors{};
  PerScaler<float> ScalWavescanFactors{};
  PerScaler<float> ScalPeakscanFactors{};
  PerScaler<int16_t> ScalSpareInteger1{};  // row 17
  PerScaler<int16_t> ScalSpareInteger2{};  // row 18
  PerScaler<float> ScalPeakingStartSizes{};
  PerScaler<float> ScalPeakingStopSizes{};
  PerScaler<int16_t> ScalSpareInteger3{};  // row 21
  PerScaler<float> ScalSpareReal1{};       // row 22
  PerScaler<float> ScalSpareReal2{};       // row 23
  PerScaler<float> ScalDefaultBaselines{};
  PerScaler<float> ScalDefaultWindows{};
  PerScaler<float> ScalDefaultGains{};
  PerScaler<float> ScalDefaultBiases{};
  PerScaler<float> ScalBaselineFactors{};
  PerScaler<float> ScalWindowFactors{};
  PerScaler<float> ScalGainFactors{};
  PerScaler<float> ScalBiasFactors{};
  PerScaler<float> ScalDefaultRowlandPositions{};
  PerScaler<float> ScalCrystalFlipTimes{};  // seconds; -1 watches the flip-busy signal
  PerScaler<float> ScalSpareReal3{};        // row 34
  PerScaler<int16_t> ScalSX50DeadtimeCodes{};
  PerScaler<int16_t> ScalInteDiffModes{};  // no row: always 0

  // DETECTORS.DAT. The name lists hold all twelve names as read (blank as
  // one blank); the counts say how many are the scaler's own.
  PerScaler<int16_t> ScalNumberOfSlitSizes{};
  PerScaler<int16_t> ScalNumberOfSlitPositions{};
  PerScaler<int16_t> ScalNumberOfDetectorModes{};
  PerScaler<int16_t> ScalNumberOfUnused{};
  PerScaler<QStringList> ScalSlitSizeNames{};
  PerScaler<QStringList> ScalSlitPositionNames{};
  PerScaler<QStringList> ScalDetectorModeNames{};
  PerScaler<int16_t> ScalSlitSizeExchangeFlags{};
  PerScaler<int16_t> ScalSlitPositionExchangeFlags{};
  PerScaler<int16_t> ScalDetectorModeExchangeFlags{};
  PerScaler<int16_t> ScalUnusedExchangeFlags{};
  PerScaler<float> ScalSlitSizeExchangePositions{};
  PerScaler<float> ScalSlitPositionExchangePositions{};
  PerScaler<float> ScalDetectorModeExchangePositions{};
  PerScaler<float> ScalSlitSizeExchangeRowlands{};
  PerScaler<float> ScalSlitPositionExchangeRowlands{};
  PerScaler<float> ScalDetectorModeExchangeRowlands{};
  PerScaler<int16_t> ScalDefaultSlitSizeIndexes{};
  PerScaler<int16_t> ScalDefaultSlitPositionIndexes{};
  PerScaler<int16_t> ScalDefaultDetectorModeIndexes{};

  // ELEMENTS.DAT
  PerElement<int16_t> ElementAtomicNumbers{};
  PerElement<QString> ElementSymbols{};         // for look-ups
  PerElement<QString> ElementDisplaySymbols{};  // as shown
  PerElement<QString> ElementDefaultXrays{};
  PerElement<QString> ElementDefaultCrystals{};
  PerElement<float> ElementAtomicWeights{};
  PerElement<int16_t> ElementCations{};
  PerElement<int16_t> ElementOxygens{};

  // CHARGES.DAT
  PerElement<float> ElementCharges{};
};

Tables& tables();
void resetTables();

// How the last failed table read wants the program ended. Every failure
// returns false and the loading sequence ends the program; some messages end
// it "at once" in the suite's wording, which tests can see here.
enum class TableFailure { None, EndAfterLoading, EndAtOnce };
TableFailure lastTableFailure();

// The readers. Each shows its own message (warning box for a bad value, error
// box for an unreadable or short file) and returns false; nothing of a file
// that fails is kept.
[[nodiscard]] bool InitCrystals();
[[nodiscard]] bool InitMotors();
[[nodiscard]] bool InitScalers();
[[nodiscard]] bool InitDetectors();
// The same readers over a table's bytes instead of its file (messages still
// name the file).
[[nodiscard]] bool InitCrystalsFrom(const QByteArray& text);
[[nodiscard]] bool InitMotorsFrom(const QByteArray& text);
[[nodiscard]] bool InitScalersFrom(const QByteArray& text);
[[nodiscard]] bool InitDetectorsFrom(const QByteArray& text);
// Writes the default DETECTORS.DAT from the scaler labels.
[[nodiscard]] bool InitDetectorsCreate();

struct CrystalParameters {
  float twoD = 0.0f;
  float k = 0.0f;
  QString element;
  QString xray;
};
// Looks a crystal up by name (blanks around it and case ignored, first
// record wins); "Crystal name not found ..." when it is not in the table.
[[nodiscard]] std::optional<CrystalParameters> MiscGetCrystalParameters(const QString& name);
// The record of a crystal name, 0 when none (no message).
int crystalRecordOf(const QString& name);

// The name at index (1-based) of a scaler's lists; an index outside the list
// (a default index of a scaler without names, say) gives a blank name.
QString detectorSlitSizeName(int scaler, int index);
QString detectorSlitPositionName(int scaler, int index);
QString detectorModeName(int scaler, int index);

}  // namespace zalto
