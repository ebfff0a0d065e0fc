/*
 * Fills and refreshes the model behind the sample-list windows from the position database. The
 * loading chain runs PositionLoad to PositionSelectOption to PositionLoadType, which calls
 * PositionLoadList and then PositionGetSampleData; these fill the list, labels, point grid, shown
 * row and beam centre. Shifting measures the offset from a reference point to the current stage
 * position, adds it to stored Position, Digitize and Sample beam-centre rows, and records each
 * change. It then reloads the sample and restores the grid selection. Other operations edit one
 * part of several selected samples, swap neighbouring list entries, and send a stored point to the
 * move engine. PositionLoadList also recomputes the shared highest unknown and wavescan numbers in
 * positionState.
 */
#include "positiondb/samplewindow.h"

#include <algorithm>
#include <cmath>

#include "base/failure.h"
#include "base/misc.h"
#include "base/numberforms.h"
#include "base/operator.h"
#include "base/seams.h"
#include "motion/moveengine.h"
#include "positiondb/correctionjournal.h"
#include "positiondb/databasefile.h"
#include "positiondb/dbengine.h"
#include "positiondb/dbrows.h"

namespace zalto {

namespace {

using db::Connection;
using db::Outcome;
using db::Statement;
using namespace dbrows;

QString sb(long long value) { return signBlank(value); }

// Stored values are shown as they are, whatever another program wrote.
QString coordinateCell(float value) {
  // Values that are not finite bypass MiscAutoFormat and show through storedValueText.
  return std::isfinite(value) ? MiscAutoFormat(value) : storedValueText(value);
}

QString wholeCell(float value) {
  // Rounds half up via floor(x + 0.5): 2.5 becomes 3 and -2.5 becomes -2. When roundedInteger
  // gives no value, the stored text is shown instead.
  const std::optional<long long> whole =
      roundedInteger(std::floor(static_cast<double>(value) + 0.5));
  return whole ? plainForm(*whole) : storedValueText(value);
}

// Adds offset to the four stage fields of every row selectSql yields (with
// keys bound), each result rounded to single. The rows are read first (rowid,
// the four fields, then the row's number within the sample) and rewritten by
// rowid with updateSql; each changed row is recorded as kind.
void shiftRows(Connection& db, const CorrectionRecorder& recorder, CorrectionKind kind,
               int16_t sampleRow, std::string_view selectSql, std::string_view updateSql,
               std::initializer_list<long long> keys, const std::array<double, 4>& d) {
  // One selected row: its rowid, the four values before the shift, and the number sent to the
  // recorder.
  struct Row {
    long long id;
    std::array<float, 4> v;
    int16_t number;
  };
  std::vector<Row> rows;
  Statement sel = db.mustPrepare(selectSql);
  int index = 1;
  // Keys bind positionally from ?1, in the order given.
  for (long long k : keys) sel.bind(index++, k);
  sel.forEachRow([&](Statement& r) {
    rows.push_back(
        {r.int64At(0), {r.singleAt(1), r.singleAt(2), r.singleAt(3), r.singleAt(4)}, r.int16At(5)});
  });
  Statement upd = db.mustPrepare(updateSql);
  for (const Row& r : rows) {
    std::array<float, 4> after{};
    for (int k = 0; k < 4; ++k) {
      after[static_cast<size_t>(k)] =
          db::singleSum(r.v[static_cast<size_t>(k)], d[static_cast<size_t>(k)]);
      upd.bind(k + 1, after[static_cast<size_t>(k)]);
    }
    // Parameters 1 to 4 are rebound on every pass and the rowid at 5, so the one prepared update
    // serves every row.
    upd.bind(5, r.id).mustRun();
    recorder.record(db, {kind, sampleRow, r.number, r.v, after});
  }
}

// WholeSample shifts all Position rows of the sample. OnePointOnly shifts just the selected
// Position row. Both WholeSample and OnePointWithSample also shift the Digitize rows and the beam
// centre.
enum class ShiftScope { WholeSample, OnePointOnly, OnePointWithSample };

// The common part of PositionUpdatePositions and PositionUpdatePosition.
bool updatePositions(const QString& title, const QString& question, ShiftScope scope, bool ask,
                     bool useBeamCenter, PositionSample& sample, StagePoint& point,
                     SampleWindowModel& window) {
  if (ask) {
    const int answer =
        theOperator().msgBox(question, Mb::YesNo | Mb::Question | Mb::DefaultButton2, title);
    // The default button is No. Declining returns true, so it is not treated as a failure.
    if (answer == Answer::No) return true;
  }
  PointGridModel& grid = window.Grid;
  if (grid.Rows.empty())
    return failWarning(QStringLiteral("Position sample has no position data"), title);

  // The reference, from the model at full precision, before the stage is read.
  if (grid.SelectedRow < 0 || grid.SelectedRow >= static_cast<int>(grid.Rows.size()))
    return failWarning(
        QStringLiteral("Grid row value could not be set properly (this error should not occur)"),
        title);
  // The current row follows the selected row, which serves as the reference.
  grid.CurrentRow = grid.SelectedRow;
  // A copy, because PositionGetSampleData replaces the grid's rows later on.
  const PointGridRow selected = grid.Rows[static_cast<size_t>(grid.SelectedRow)];
  const std::array<float, 4> reference =
      useBeamCenter ? window.BeamCenter
                    : std::array<float, 4>{selected.Point.X, selected.Point.Y, selected.Point.Z,
                                           selected.Point.W};

  // Axes the stage does not have keep their reference, so they do not move.
  std::array<float, 4> current = reference;
  if (!MoveLoadStageArray(current)) return false;
  std::array<double, 4> d{};
  for (int k = 0; k < 4; ++k)
    d[k] = static_cast<double>(current[k]) - static_cast<double>(reference[k]);

  const int16_t row = sample.Row;
  const int16_t number = selected.Number;
  const bool ok = runPositionWrite(
      title, title, number, [&](Connection& db, const CorrectionRecorder& recorder) {
        if (scope == ShiftScope::WholeSample) {
          shiftRows(db, recorder, CorrectionKind::Point, row,
                    "SELECT rowid, StageX, StageY, StageZ, StageW, PosOrder FROM Position "
                    "WHERE PosToRow = ?1",
                    "UPDATE Position SET StageX = ?1, StageY = ?2, StageZ = ?3, StageW = ?4 "
                    "WHERE rowid = ?5",
                    {row}, d);
        } else {
          shiftRows(db, recorder, CorrectionKind::Point, row,
                    "SELECT rowid, StageX, StageY, StageZ, StageW, PosOrder FROM Position "
                    "WHERE PosToRow = ?1 AND PosOrder = ?2",
                    "UPDATE Position SET StageX = ?1, StageY = ?2, StageZ = ?3, StageW = ?4 "
                    "WHERE rowid = ?5",
                    {row, number}, d);
        }
        // Only the single Position row moves; the boundary and beam centre are left as they are.
        if (scope == ShiftScope::OnePointOnly) return Outcome::success();
        shiftRows(db, recorder, CorrectionKind::BoundaryPoint, row,
                  "SELECT rowid, StageX, StageY, StageZ, StageW, DigitizeOrder FROM Digitize "
                  "WHERE DigitizeToRow = ?1",
                  "UPDATE Digitize SET StageX = ?1, StageY = ?2, StageZ = ?3, StageW = ?4 "
                  "WHERE rowid = ?5",
                  {row}, d);
        // The Sample row is found by its RowOrder, which is the same sample row the Position and
        // Digitize rows point to.
        shiftRows(db, recorder, CorrectionKind::BeamCenter, row,
                  "SELECT rowid, BeamCenterX, BeamCenterY, BeamCenterZ, BeamCenterW, 0 FROM Sample "
                  "WHERE RowOrder = ?1",
                  "UPDATE Sample SET BeamCenterX = ?1, BeamCenterY = ?2, BeamCenterZ = ?3, "
                  "BeamCenterW = ?4 WHERE rowid = ?5",
                  {row}, d);
        return Outcome::success();
      });
  if (!ok) return false;

  // The caller's point gets the shift on X, Y and Z only; its W is not changed.
  point.X = db::singleSum(point.X, d[0]);
  point.Y = db::singleSum(point.Y, d[1]);
  point.Z = db::singleSum(point.Z, d[2]);

  // Saved before the reload, because PositionGetSampleData resets the selection to the first row.
  const int selectedRow = grid.SelectedRow;
  if (!PositionGetSampleData(ShowMode::Always, row, sample, window)) return false;
  if (!window.Grid.Rows.empty()) {
    const int last = static_cast<int>(window.Grid.Rows.size()) - 1;
    // Restores the earlier selection, clamped to the rows now present. For example, row 7 with
    // only 5 rows left becomes 4.
    window.Grid.SelectedRow = window.Grid.CurrentRow = std::clamp(selectedRow, 0, last);
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------- the grid

QStringList pointGridHeader() {
  // Seven headers, in the same order as the cells pointGridCells returns.
  return {QStringLiteral("Row"),  QStringLiteral("X"), QStringLiteral("Y"),
          QStringLiteral("Z"),    QStringLiteral("W"), QStringLiteral("Grain #"),
          QStringLiteral("Focus")};
}

QStringList pointGridCells(const PointGridRow& row) {
  const StagePoint& p = row.Point;
  // X, Y and Z go through coordinateCell. W is shown as a whole number through wholeCell.
  return {plainForm(row.Number), coordinateCell(p.X), coordinateCell(p.Y),
          coordinateCell(p.Z),   wholeCell(p.W),      plainForm(p.GrainNumber),
          plainForm(p.AutoFocus)};
}

// ---------------------------------------------------------------- shifting

bool PositionUpdatePositions(bool ask, bool useBeamCenter, PositionSample& sample,
                             StagePoint& point, SampleWindowModel& window) {
  // Shifts the whole sample: every position, the boundary, and the beam centre.
  return updatePositions(
      QStringLiteral("PositionUpdatePositions"),
      QStringLiteral("Are you sure that you want to update digitized position sample ") +
          sample.Name + QStringLiteral("?"),
      ShiftScope::WholeSample, ask, useBeamCenter, sample, point, window);
}

bool PositionUpdatePosition(bool ask, bool useBeamCenter, PositionSample& sample, StagePoint& point,
                            SampleWindowModel& window) {
  return updatePositions(
      QStringLiteral("PositionUpdatePosition"),
      QStringLiteral("Are you sure that you want to update the selected digitized position in "
                     "position sample ") +
          sample.Name + QStringLiteral("?"),
      useBeamCenter ? ShiftScope::OnePointWithSample : ShiftScope::OnePointOnly, ask, useBeamCenter,
      sample, point, window);
}

// ---------------------------------------------------------------- several samples

bool PositionUpdateSelectedSetups(SetupChangeMode mode, const SetupChange& change,
                                  SampleWindowModel& window) {
  std::vector<int16_t> rows;
  // Indices outside the list are skipped. Data is taken as the sample row.
  for (int index : window.List.Selected) {
    if (index >= 0 && index < static_cast<int>(window.List.Entries.size()))
      rows.push_back(window.List.Entries[static_cast<size_t>(index)].Data);
  }
  for (int16_t row : rows) {
    PositionSample sample;
    // Each sample is read afresh, so only the chosen part changes. A failure stops the loop, and
    // samples written before it stay written.
    if (!PositionGetSample(row, sample)) return false;
    switch (mode) {
      case SetupChangeMode::Conditions:
        sample.TakeOff = change.TakeOff;
        sample.KiloVolts = change.KiloVolts;
        sample.BeamCurrent = change.BeamCurrent;
        sample.BeamSize = change.BeamSize;
        sample.ColumnConditionMethod = change.ColumnConditionMethod;
        sample.ColumnConditionString = change.ColumnConditionString;
        break;
      case SetupChangeMode::SampleSetup:
        sample.SetupNumber = change.SetupNumber;
        break;
      case SetupChangeMode::FileSetup:
        sample.FileSetupName = change.FileSetupName;
        sample.FileSetupNumber = change.FileSetupNumber;
        break;
      case SetupChangeMode::MultipleSetups:
        sample.MultipleSetups = change.MultipleSetups;
        break;
      // Catches values outside the four enumerators, such as a mode cast from another integer.
      default:
        return failWarning(QStringLiteral("Invalid mode") + sb(static_cast<int>(mode)),
                           QStringLiteral("PositionUpdateSelectedSetups"));
    }
    if (!PositionEditSample(row, sample)) return false;
    // Each sample is shown in turn, so the window ends up showing the last one.
    if (!PositionGetSampleData(ShowMode::Always, row, sample, window)) return false;
  }
  return true;
}

bool PositionChangeOrder(OrderDirection direction, SampleWindowModel& window) {
  // Only the unknown and wavescan options reorder. The other options, including "All Samples", do
  // nothing and report success.
  if (window.Option != SampleTypeUnknown && window.Option != SampleTypeWavescan) return true;
  SampleListModel& list = window.List;
  const int size = static_cast<int>(list.Entries.size());
  // Uses the first selected entry, or the focused entry when nothing is selected.
  const int selected = !list.Selected.empty() ? list.Selected.front() : list.Current;
  if (size == 0 || selected < 0 || selected >= size) return true;
  const int other = direction == OrderDirection::Up ? selected - 1 : selected + 1;
  // At the top or bottom of the list there is no neighbour, so nothing happens.
  if (other < 0 || other >= size) return true;

  const int16_t moved = list.Entries[static_cast<size_t>(selected)].Data;
  const int16_t partner = list.Entries[static_cast<size_t>(other)].Data;
  if (!PositionChangeOrder2(moved, partner)) return false;
  // The swapped order changes the list text, so the list is reloaded. The selection then follows
  // the moved sample's row.
  if (!PositionLoadList(window.Option, ListMode::RowsWithFiducial, window)) return false;
  // If the moved row is not found, the list stays with no selection and Current at -1, as
  // PositionLoadList left it.
  for (size_t i = 0; i < list.Entries.size(); ++i) {
    if (list.Entries[i].Data == moved) {
      list.Selected = {static_cast<int>(i)};
      list.Current = static_cast<int>(i);
      break;
    }
  }
  return true;
}

// ---------------------------------------------------------------- loading a window

bool PositionLoadList(int16_t type, ListMode mode, SampleWindowModel& window) {
  const QString title = QStringLiteral("PositionLoadList");
  std::vector<PositionSample> all;
  if (!db::runRead(PositionDatabasePath(), title, [&](Connection& db) {
        // Rows with Types 0 are excluded. Samples come in RowOrder, which the stable sort keeps
        // for entries with identical text.
        db.mustPrepare("SELECT * FROM Sample WHERE Types <> 0 ORDER BY RowOrder")
            .forEachRow([&](Statement& r) { all.push_back(sampleFrom(r)); });
        return Outcome::success();
      }))
    return false;

  PositionState& state = positionState();
  // Recomputed from every sample, whatever type filter the list uses.
  state.HighestUnknownNumber = 0;
  state.HighestWavescanNumber = 0;
  for (const PositionSample& s : all) {
    if (s.Type == SampleTypeUnknown)
      state.HighestUnknownNumber = std::max(state.HighestUnknownNumber, s.Number);
    if (s.Type == SampleTypeWavescan)
      state.HighestWavescanNumber = std::max(state.HighestWavescanNumber, s.Number);
  }

  SampleListModel& list = window.List;
  list.Entries.clear();
  list.Selected.clear();
  list.Current = -1;
  for (const PositionSample& s : all) {
    // A type of 0 keeps every sample.
    if (type != 0 && s.Type != type) continue;
    QString text = sampleTypeAbbreviation(s.Type) + QLatin1Char(' ') +
                   plainForm(s.Number).rightJustified(4, QLatin1Char(' '));
    if (mode == ListMode::RowsWithFiducial)
      text += QStringLiteral(" Fid ") + plainForm(s.FiducialSet);
    text += QLatin1Char(' ') + s.Name;
    // Data is the sample row in RowsWithFiducial mode and the sample number otherwise.
    list.Entries.push_back({text, mode == ListMode::RowsWithFiducial ? s.Row : s.Number});
  }
  // The list keeps itself sorted by its text, as a sorted list box does.
  std::stable_sort(list.Entries.begin(), list.Entries.end(),
                   [](const SampleListEntry& a, const SampleListEntry& b) {
                     // Compares case-insensitively first; on a tie, a case-sensitive comparison
                     // decides.
                     const int c = QString::compare(a.Text, b.Text, Qt::CaseInsensitive);
                     return c != 0 ? c < 0 : QString::compare(a.Text, b.Text) < 0;
                   });
  return true;
}

bool PositionGetSampleData(ShowMode mode, int16_t row, PositionSample& sample,
                           SampleWindowModel& window) {
  const QString title = QStringLiteral("PositionGetSampleData");
  const QString file = PositionDatabasePath();
  PositionSample read;
  std::vector<PointGridRow> points;
  // With UnlessShown and the same row already shown, the points are not read and the window is
  // left as it is. The caller's sample is still refreshed.
  const bool alreadyShown = mode == ShowMode::UnlessShown && window.SampleRow == row;
  if (!db::runRead(file, title, [&](Connection& db) {
        std::optional<PositionSample> found = readSample(db, row);
        // A missing row is refused, so the call returns false and the caller's sample is not
        // changed.
        if (!found) return Outcome::refusal(sampleRowNotFoundIn(row, file));
        read = std::move(*found);
        if (!alreadyShown) {
          for (const NumberedPoint& p : readPoints(db, row)) points.push_back({p.Number, p.Point});
        }
        return Outcome::success();
      }))
    return false;
  sample = std::move(read);
  if (alreadyShown) return true;

  window.LabelConditions = QStringLiteral("KiloVolts = ") + signBlank(sample.KiloVolts) +
                           QStringLiteral("     Beam Current = ") + signBlank(sample.BeamCurrent) +
                           QStringLiteral("     Beam Size = ") + signBlank(sample.BeamSize);
  if (sample.ColumnConditionMethod != 0)
    window.LabelConditions +=
        QStringLiteral("\nColumn Condition String = ") + sample.ColumnConditionString;
  window.LabelSetups = QStringLiteral("Sample Setup Number = ") + sb(sample.SetupNumber);
  // A blank file setup name shows " File Setup = NONE", leading space included.
  window.LabelFileSetups = !sample.FileSetupName.isEmpty()
                               ? QStringLiteral("File Setup = ") + sample.FileSetupName +
                                     QStringLiteral(" (") + sb(sample.FileSetupNumber) +
                                     QStringLiteral(")")
                               : QStringLiteral(" File Setup = NONE");
  if (!sample.MultipleSetups.empty()) {
    QStringList numbers;
    for (int16_t n : sample.MultipleSetups) numbers << sb(n);
    window.LabelMultipleSetups =
        QStringLiteral("Multiple Setups = ") + numbers.join(QStringLiteral(", "));
  } else {
    window.LabelMultipleSetups = QStringLiteral(" Multiple Setups = NONE");
  }

  window.Grid.Rows = std::move(points);
  // Selects the first point row, or -1 when there are none. A TopRow of -1 returns the grid to its
  // top.
  const int first = window.Grid.Rows.empty() ? -1 : 0;
  window.Grid.SelectedRow = first;
  window.Grid.CurrentRow = first;
  window.Grid.TopRow = -1;
  window.SampleRow = row;
  window.BeamCenter = sample.BeamCenter;
  return true;
}

namespace {

void clearShownSample(SampleWindowModel& window) {
  // Clears the rows and resets all three indices to -1.
  window.Grid = PointGridModel{};
  window.SampleRow = 0;
  window.BeamCenter = {};
}

void clearLabels(SampleWindowModel& window) {
  window.LabelConditions.clear();
  window.LabelSetups.clear();
  window.LabelFileSetups.clear();
  window.LabelMultipleSetups.clear();
}

}  // namespace

bool PositionSelectOption(int16_t type, SampleWindowModel& window) {
  window.Option = type;
  PositionSample sample;
  if (!PositionLoadType(type, sample, window)) return false;
  // A failed count returns false even though the list and sample have already been loaded.
  const std::optional<int> count = PositionLoadNumberofPositions(type);
  if (!count) return false;
  window.NumberOfPositions = *count;
  return true;
}

bool PositionLoad(SampleWindowModel& window) {
  if (!PositionEnsureFile()) return false;
  const std::optional<int16_t> last = PositionGetLastType();
  if (!last) return false;
  // Any other last type, including an unknown value, falls back to 0 ("All Samples").
  const int16_t type =
      *last == SampleTypeStandard || *last == SampleTypeUnknown || *last == SampleTypeWavescan
          ? *last
          : int16_t{0};
  // Cleared here because PositionLoadType rewrites the labels only when it shows a sample.
  clearLabels(window);
  return PositionSelectOption(type, window);
}

bool PositionLoadType(int16_t type, PositionSample& sample, SampleWindowModel& window) {
  if (!PositionEnsureFile()) return false;
  window.Option = type;
  if (!PositionLoadList(type, ListMode::RowsWithFiducial, window)) return false;
  SampleListModel& list = window.List;
  if (list.Entries.empty()) {
    clearShownSample(window);
    clearLabels(window);
    return true;
  }
  const int last = static_cast<int>(list.Entries.size()) - 1;
  // Selects and shows the last entry in the sorted text order. Data is a row, because the list
  // uses RowsWithFiducial.
  list.Selected = {last};
  list.Current = last;
  return PositionGetSampleData(ShowMode::Always, list.Entries.back().Data, sample, window);
}

void PositionUpdateOption(int16_t type, SampleWindowModel& window) {
  clearLabels(window);
  // Selecting the option loads it, as the operator's click does; a failure has
  // shown its own box.
  (void)PositionSelectOption(type, window);
}

std::optional<int> PositionLoadNumberofPositions(int16_t type) {
  const QString title = QStringLiteral("PositionLoadNumberofPositions");
  int count = 0;
  if (!db::runRead(PositionDatabasePath(), title, [&](Connection& db) {
        // For 0, the count covers positions of samples with Types above 0; otherwise it covers
        // exactly that type.
        const auto n =
            type == 0
                ? queryInteger(db,
                               "SELECT COUNT(*) FROM Position JOIN Sample ON Position.PosToRow = "
                               "Sample.RowOrder WHERE Sample.Types > 0",
                               {})
                : queryInteger(db,
                               "SELECT COUNT(*) FROM Position JOIN Sample ON Position.PosToRow = "
                               "Sample.RowOrder WHERE Sample.Types = ?1",
                               {type});
        // When the query gives no value, the count is 0.
        count = static_cast<int>(n.value_or(0));
        return Outcome::success();
      }))
    return std::nullopt;
  return count;
}

// ---------------------------------------------------------------- going to a point

namespace {

bool goTo(const StagePoint& p) {
  // The steps run in order: check the stored target, load the current position, load the target,
  // then start the move. Any failure before the start returns false without moving.
  if (!MoveCheckStoredStage({p.X, p.Y, p.Z, p.W}, QStringLiteral("PositionGotoPosition")))
    return false;
  if (!MoveLoadCurrent()) return false;
  MoveLoadStage({p.X, p.Y, p.Z, p.W});
  return MoveStartMove(false);
}

int validRow(const PointGridModel& grid, int index) {
  // Returns -1 for any index outside the rows.
  return index >= 0 && index < static_cast<int>(grid.Rows.size()) ? index : -1;
}

}  // namespace

bool PositionGotoPosition(int16_t row, SampleWindowModel& window) {
  const PointGridModel& grid = window.Grid;
  // An empty grid, or one with neither a valid current nor a valid selected row, moves nothing and
  // returns true.
  if (grid.Rows.empty()) return true;
  int index = validRow(grid, grid.CurrentRow);
  if (index < 0) index = validRow(grid, grid.SelectedRow);
  if (index < 0) return true;
  StagePoint point;
  // The stored values, read and closed before the instrument is asked anything.
  if (!PositionGetPosition(row, grid.Rows[static_cast<size_t>(index)].Number, point)) return false;
  return goTo(point);
}

// Goes to the model's stored point without reading the database, and uses only the selected row,
// not the current one.
bool PositionGotoPosition2(SampleWindowModel& window) {
  const PointGridModel& grid = window.Grid;
  const int index = validRow(grid, grid.SelectedRow);
  if (index < 0) return true;
  return goTo(grid.Rows[static_cast<size_t>(index)].Point);
}

}  // namespace zalto
