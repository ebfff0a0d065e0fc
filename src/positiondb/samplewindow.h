#pragma once
// The model the sample-list windows render (the Position Database and
// Automate windows) and the operations that fill it: loading the sample list
// and a sample's labels and point grid, the type options, shifting a sample
// after it has moved on the stage, changing the selected samples, and Go (a
// stored point as the stage target).
//
// The operations fill SampleWindowModel with full-precision values, the
// window renders it. Nothing is ever read back from the text a window shows.

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "positiondb/positionstore.h"

namespace zalto {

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
  // The point row shown at the top once the grid has scrolled; -1 while the
  // grid shows its top.
  int TopRow = -1;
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

}  // namespace zalto
