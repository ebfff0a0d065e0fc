#pragma once
// Position samples and their stage points in the position database: adding,
// reading, editing and deleting samples; adding, reading and deleting points;
// a sample's boundary; shifting a sample after it has moved on the stage;
// swapping two samples' numbers; and loading the sample list and point grid of
// the windows that show them (the Position Database and Automate windows).
//
// Every operation opens the position database, works in one transaction when
// it writes, and closes it before it shows any message (dbengine.h). A refusal
// is a warning box titled with the operation's name; an engine error an error
// box with the engine's text; either way the file keeps the state of its last
// committed operation.
//
// Windows are reached through SampleWindowModel: the operations fill it with
// full-precision values, the window renders it. Nothing is ever read back from
// the text a window shows.

#include <QString>
#include <QStringList>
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

// ---- what a sample-list window shows ----

struct SampleListEntry {
  QString Text;
  int16_t Data = 0;  // the sample row or the sample number, as the list mode says
};

struct SampleListModel {
  // Kept sorted by Text (the list sorts by its text).
  std::vector<SampleListEntry> Entries;
  // Selected entries (indices into Entries, ascending); the Position Database
  // window selects one, the Automate window several.
  std::vector<int> Selected;
  // The entry with the focus; -1 for none.
  int Current = -1;
};

struct PointGridRow {
  int16_t Number = 0;  // PosOrder
  StagePoint Point;    // as stored
};

struct PointGridModel {
  // The point rows (the header row is not part of the model).
  std::vector<PointGridRow> Rows;
  // The first selected point row and the current point row; -1 for none.
  int SelectedRow = -1;
  int CurrentRow = -1;
};

// The grid's header cells: "Row", "X", "Y", "Z", "W", "Grain #", "Focus".
QStringList pointGridHeader();
// The cells of one grid row: number, X, Y, Z (MiscAutoFormat), W, grain
// number and autofocus flag.
QStringList pointGridCells(const PointGridRow& row);

struct SampleWindowModel {
  // The type option shown: 1, 2, 3, or 0 for "All Samples".
  int16_t Option = 0;
  SampleListModel List;
  PointGridModel Grid;
  QString LabelConditions;
  QString LabelSetups;
  QString LabelFileSetups;
  QString LabelMultipleSetups;
  // The sample shown (TextSampleRow); 0 for none.
  int16_t SampleRow = 0;
  // Its beam centre X, Y, Z, W (TextBeamCenterXYZW).
  std::array<float, 4> BeamCenter{};
  // "Number of Positions" of the shown option.
  int NumberOfPositions = 0;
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

// ---- shifting a sample after it has moved ----

// Shifts every Position and Digitize row of the sample and its beam centre
// by the offset from the reference to the current stage position. The
// reference is the sample's beam centre (useBeamCenter) or the window's
// first selected grid point, both from the model (full precision). point gets
// the offset added to X, Y and Z; the sample is shown again.
[[nodiscard]] bool PositionUpdatePositions(bool ask, bool useBeamCenter, PositionSample& sample,
                                           StagePoint& point, SampleWindowModel& window);
// The same for the selected point alone. With useBeamCenter the boundary and
// beam centre move with it; with the point itself as reference only the point
// moves (each confirmed point carries its own drift).
[[nodiscard]] bool PositionUpdatePosition(bool ask, bool useBeamCenter, PositionSample& sample,
                                          StagePoint& point, SampleWindowModel& window);

// ---- changing several samples ----

struct SetupChange {
  float TakeOff = 0.0f, KiloVolts = 0.0f, BeamCurrent = 0.0f, BeamSize = 0.0f;
  int16_t ColumnConditionMethod = 0;
  QString ColumnConditionString;
  int16_t SetupNumber = 0;
  QString FileSetupName;
  int16_t FileSetupNumber = 0;
  std::vector<int16_t> MultipleSetups;
};
// Which part of a sample PositionUpdateSelectedSetups changes.
enum class SetupChangeMode : int {
  Conditions = 1,
  SampleSetup = 2,
  FileSetup = 3,
  MultipleSetups = 4,
};
// Changes one part of every selected entry of the window's list (Data = row).
[[nodiscard]] bool PositionUpdateSelectedSetups(SetupChangeMode mode, const SetupChange& change,
                                                SampleWindowModel& window);
// Which neighbour the selected entry swaps with.
enum class OrderDirection : int { Up = 0, Down = 1 };
// Swaps the selected unknown or wavescan with the entry above or below.
[[nodiscard]] bool PositionChangeOrder(OrderDirection direction, SampleWindowModel& window);
[[nodiscard]] bool PositionChangeOrder2(int16_t row1, int16_t row2);

// ---- loading a window ----

// How a sample list writes its entries: "Un    5 Fid 0 name" with the
// sample row as item data, or without the fiducial part and with the sample
// number as item data.
enum class ListMode : int { RowsWithFiducial = 1, NumbersOnly = 2 };
// Fills the list with the samples of type (0 all). Recomputes the highest
// unknown and wavescan numbers.
[[nodiscard]] bool PositionLoadList(int16_t type, ListMode mode, SampleWindowModel& window);
// Whether showing a sample the window already shows is done again.
enum class ShowMode : int { UnlessShown = 1, Always = 2 };
// Reads the sample at row and shows it: labels, grid, row and beam centre.
[[nodiscard]] bool PositionGetSampleData(ShowMode mode, int16_t row, PositionSample& sample,
                                         SampleWindowModel& window);
// The Position Database window's loading steps.
[[nodiscard]] bool PositionLoad(SampleWindowModel& window);
[[nodiscard]] bool PositionLoadType(int16_t type, PositionSample& sample,
                                    SampleWindowModel& window);
// Clears the four labels and selects the option of type, which loads it as
// the operator's choice of an option does (PositionSelectOption).
void PositionUpdateOption(int16_t type, SampleWindowModel& window);
// What choosing a type option does: PositionLoadType, then the option's
// "Number of Positions" (PositionLoadNumberofPositions) into the model.
[[nodiscard]] bool PositionSelectOption(int16_t type, SampleWindowModel& window);
[[nodiscard]] std::optional<int> PositionLoadNumberofPositions(int16_t type);

// ---- going to a stored point ----

// The point of the grid's current row, read from the database, as the stage
// target of the move engine.
[[nodiscard]] bool PositionGotoPosition(int16_t row, SampleWindowModel& window);
// The first selected grid row's point (full precision) as the stage target.
[[nodiscard]] bool PositionGotoPosition2(SampleWindowModel& window);

// ---- the Edit Position Sample window ----

// One entry of the "Sample Setup Number" list: "12 description", Data 12.
struct SetupEntry {
  QString Text;
  int16_t Data = 0;
};
// The setups of an acquisition data file (kind "QUORVINA", table SamSetup).
[[nodiscard]] std::optional<std::vector<SetupEntry>> PositionEditGetSetupNumbers(
    const QString& file);

// The controls of the Edit Position Sample window as text, as typed.
struct EditSampleForm {
  int16_t FiducialSet = 0;  // the selected set's data; 0 none
  QString KiloVolts, TakeOff, BeamCurrent, BeamSize;
  bool UseColumnConditionString = false;
  QString ColumnConditionString;
  std::optional<int16_t> SelectedSetup;  // the selected list entry's data
  QString SetupNumberText;               // the typed number otherwise
  QString FileSetupName;
  QString FileSetupNumber;
  QString Magnification;
  std::array<QString, 4> BeamCenter;  // X, Y, Z, W
  QString Name;
  QString Description;
};
// Fills form from sample.
EditSampleForm PositionEditLoad(const PositionSample& sample);
// Checks form in the window's order (first failure shown and returned), then
// writes sample with PositionEditSample and sets the automate refresh flag.
[[nodiscard]] bool PositionEditSave(const EditSampleForm& form, PositionSample& sample);

}  // namespace zalto
