#pragma once
// Position samples and their stage points in the position database (the
// storage): adding, reading, editing and deleting samples; adding, reading
// and deleting points; a sample's boundary; a standard's sample; swapping two
// samples' numbers.
//
// Every operation opens the position database, works in one transaction when
// it writes, and closes it before it shows any message (dbengine.h). A refusal
// is a warning box titled with the operation's name; an engine error an error
// box with the engine's text; either way the file keeps the state of its last
// committed operation.

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zalto {

// Sample types.
inline constexpr int16_t SampleTypeStandard = 1;
inline constexpr int16_t SampleTypeUnknown = 2;
inline constexpr int16_t SampleTypeWavescan = 3;
// "St", "Un", "Wa"; empty for any other type.
QString sampleTypeAbbreviation(int16_t type);

// The most samples of non-zero type the file may hold.
inline constexpr int MaxPositionSamples = 1000;

struct PositionSample {
  int16_t Row = 0;
  int16_t Type = 0;
  int16_t Number = 0;
  QString Name;         // stored cut to 64
  QString Description;  // stored cut to 255
  float TakeOff = 0.0f;
  float KiloVolts = 0.0f;
  float BeamCurrent = 0.0f;
  float BeamSize = 0.0f;
  int16_t FiducialSet = 0;         // 0 none
  QString FiducialSetDescription;  // not stored with the sample (position-file import)
  int16_t SetupNumber = 0;
  QString FileSetupName;  // stored cut to 128
  int16_t FileSetupNumber = 0;
  float Magnification = 0.0f;
  std::array<float, 4> BeamCenter{};  // X, Y, Z, W
  // In MulOrder order (MulOrder = index + 1); the count is the size.
  std::vector<int16_t> MultipleSetups;
  int16_t ColumnConditionMethod = 0;  // 0 analytical conditions, 1 column condition string
  QString ColumnConditionString;      // stored cut to 64
};

struct StagePoint {
  float X = 0.0f;
  float Y = 0.0f;
  float Z = 0.0f;
  float W = 0.0f;
  int16_t GrainNumber = 1;
  int16_t AutoFocus = 0;
};

// A point with its number (PosOrder).
struct NumberedPoint {
  int16_t Number = 0;
  StagePoint Point;
};

// A sample's points in PosOrder order, as parallel arrays (index 0 is the
// first point).
struct SamplePoints {
  std::vector<float> X, Y, Z, W;
  std::vector<int16_t> Numbers;
  int count() const { return static_cast<int>(X.size()); }
};

// A boundary (Digitize rows) in DigitizeOrder order.
struct BoundaryPoints {
  std::vector<float> X, Y, Z, W;
  int count() const { return static_cast<int>(X.size()); }
};

// ---- process-wide state ----

struct PositionState {
  // Highest Numbers among unknowns and among wavescans, recomputed whenever a
  // sample list is loaded.
  int16_t HighestUnknownNumber = 0;
  int16_t HighestWavescanNumber = 0;
  // Set when a sample was added: the Position Database window reloads its
  // list on its next activation.
  bool PositionWindowRefresh = false;
  // Set when a sample was edited: the Automate window reloads on activation.
  bool AutomateWindowRefresh = false;
  // The "current" setups a new sample takes, chosen in the Automate window:
  // sample setup number, file setup name and number, multiple setups.
  int16_t CurrentSampleSetupNumber = 0;
  QString CurrentFileSetupName;
  int16_t CurrentFileSetupNumber = 0;
  std::vector<int16_t> CurrentMultipleSetups;
};

PositionState& positionState();
void resetPositionState();

// ---- samples ----

// Highest RowOrder + 1, or 1 with no sample. Refuses (warning) when the next
// row would not fit a 16-bit field.
[[nodiscard]] std::optional<int16_t> PositionGetNewRow();
// Adds a sample and its multiple setups in one transaction.
[[nodiscard]] bool PositionAddSample(int16_t row, const PositionSample& sample);
// Reads a sample and its multiple setups; sample.Row = row.
[[nodiscard]] bool PositionGetSample(int16_t row, PositionSample& sample);
// Rewrites every field but RowOrder, Types and Numbers and replaces the
// multiple setups.
[[nodiscard]] bool PositionEditSample(int16_t row, const PositionSample& sample);
// Deletes a sample with its points, boundary and multiple setups; the deleted
// sample's type.
[[nodiscard]] std::optional<int16_t> PositionDeleteSample(int16_t row);

// ---- points ----

// Appends one point with PosOrder = number (W stored as floor(W + 0.5)).
[[nodiscard]] bool PositionAddPosition(int16_t row, int16_t number, const StagePoint& point);
// Appends many points in one open and one transaction, each checked as
// PositionAddPosition checks it; the first refusal stores none of them.
// Grid generators and importers store through this.
[[nodiscard]] bool PositionAddPositions(int16_t row, std::span<const NumberedPoint> points);
// A new sample, its multiple setups and its points in one open and one
// transaction, each part checked as PositionAddSample and
// PositionAddPositions check it; any refusal stores nothing. Importers store
// a whole sample through this.
[[nodiscard]] bool PositionAddSampleWithPositions(int16_t row, const PositionSample& sample,
                                                  std::span<const NumberedPoint> points);
// Why PositionAddPosition would refuse a point (a stage axis outside its
// motor's limits, a grain number below 1), before anything is opened.
std::optional<QString> PositionPointRefusal(const StagePoint& point);
// One point; number 0 gives the first point.
[[nodiscard]] bool PositionGetPosition(int16_t row, int16_t number, StagePoint& point);
[[nodiscard]] std::optional<SamplePoints> PositionGetSampleDataOnly(int16_t row);
[[nodiscard]] std::optional<int> PositionGetNumberOfRows(int16_t row);
// One point (number non-zero) or all points (0); with no point left the
// boundary goes too.
[[nodiscard]] bool PositionDeleteSamplePositions(int16_t row, int16_t number);
// What PositionDigitize does with a sample's boundary.
enum class BoundaryMode : int { Read = 1, Replace = 2 };
[[nodiscard]] bool PositionDigitize(BoundaryMode mode, int16_t row, BoundaryPoints& points);
// The samples that have a boundary, in row order, read in one query.
[[nodiscard]] std::optional<std::vector<PositionSample>> PositionGetBoundarySamples();

struct StandardCheck {
  int16_t Row = 0;  // 0 when the standard has no sample
  int Count = 0;    // its number of points
};
[[nodiscard]] std::optional<StandardCheck> PositionCheckStandard(int16_t number);
// Type of the sample with the highest row; 0 for an empty table, 1 when the
// file does not exist.
[[nodiscard]] std::optional<int16_t> PositionGetLastType();

struct PointExtent {
  float MinX = 1e20f, MaxX = -1e20f, MinY = 1e20f, MaxY = -1e20f;
};
[[nodiscard]] std::optional<PointExtent> PositionGetMinMax(int16_t row);

// ---- numbering ----

// Swaps the Numbers of two unknowns or two wavescans.
[[nodiscard]] bool PositionChangeOrder2(int16_t row1, int16_t row2);

}  // namespace zalto
