/*
 * Reads and writes the position database's Sample, Position, Multiple and Digitize tables, and
 * fills the sample window's model (list entries, point grid and labels) from them. Each public
 * function opens the file for one operation through db::runRead or db::runWrite; its body returns
 * an Outcome (success, a refusal with text, or an engine error), and the runner reports any
 * failure, so callers only see false or nullopt. The helpers in the anonymous namespace prepare
 * statements, bind values as ?1, ?2, ... and step through rows. A window is filled in this order:
 * PositionLoad, PositionSelectOption, PositionLoadType, PositionLoadList, then
 * PositionGetSampleData for the sample that is shown. PositionLoadList also refreshes the highest
 * unknown and wavescan numbers kept in the module's PositionState.
 */
#include "positiondb/positions.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/failure.h"
#include "base/misc.h"
#include "base/numberforms.h"
#include "base/operator.h"
#include "base/seams.h"
#include "config/motorlayout.h"
#include "config/settings.h"
#include "config/tables.h"
#include "instrument/lookups.h"
#include "motion/moveengine.h"
#include "positiondb/dbengine.h"
#include "positiondb/positionfile.h"

namespace zalto {

namespace {

using db::Connection;
using db::Outcome;
using db::Statement;

// Module-wide state handed out by positionState and replaced whole by resetPositionState.
// PositionLoadList rewrites its highest unknown and wavescan numbers, and PositionEditSave sets
// AutomateWindowRefresh.
PositionState g_state;

// Upper bound for values stored as int16_t: new row numbers, setup numbers, and the counts of
// multiple setups and boundary points, whose orders run from 1 up to this bound.
constexpr int MaxInt16 = std::numeric_limits<int16_t>::max();

// Field widths of the texts.
constexpr int NamesWidth = 64;
// These widths are applied by bindSampleFields through cutTo before every INSERT and UPDATE of
// Sample, so a longer text is stored truncated rather than refused.
constexpr int DescriptionsWidth = 255;
constexpr int FileSetupNamesWidth = 128;
constexpr int ColumnConditionStringsWidth = 64;

// Turns a Latin-1 C string into a QString; used here only for the axis names in PositionEditSave's
// messages.
QString str(const char* text) { return QString::fromLatin1(text); }

// The first n characters of text. The engine counts characters, not UTF-16
// units, so a pair of surrogates counts once and is never split.
QString cutTo(const QString& text, int n) {
  // i counts UTF-16 units and count counts characters. Example with n = 2 on "a", then a character
  // stored as a surrogate pair, then "b": "a" moves i to 1, the pair moves i to 3, count reaches
  // 2, and left(3) keeps both halves of the pair.
  qsizetype i = 0;
  for (int count = 0; i < text.size() && count < n; ++count) {
    // A high surrogate with no low surrogate after it counts as one character on its own, so an
    // unpaired unit never swallows the next character.
    const bool pair =
        text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
    i += pair ? 2 : 1;
  }
  // Empty text, or n of zero or less, gives an empty result because the loop never runs.
  return text.left(i);
}

// Shorthand for signBlank on integers; used to put row, number and count values into message
// texts.
QString sb(long long value) { return signBlank(value); }

// Steps through every row, calling f on each; false on an engine error or a
// failed read (the connection then holds the text).
template <typename F>
bool eachRow(Statement& st, F&& f) {
  // The loop ends only on Done or on a failure, so f sees every row in the order the SQL gives.
  for (;;) {
    const Statement::Step step = st.step();
    // Done still reports st.ok(), so a read that failed in the last call of f makes the whole walk
    // false.
    if (step == Statement::Step::Done) return st.ok();
    if (step == Statement::Step::Error) return false;
    f(st);
    // Checked after each call because the reads f makes (int16, text, single by column name) can
    // fail and leave their error on the statement.
    if (!st.ok()) return false;
  }
}

// The first column of the first row as an integer; found is false when the
// query yields no row. False on an engine error.
bool firstInteger(Statement& st, long long& value, bool& found) {
  // found starts false so that a query with no row leaves value untouched and the caller can tell
  // "no row" from a zero.
  found = false;
  // Only one step is taken: any further rows are ignored, so the SQL decides which row counts
  // through ORDER BY or LIMIT.
  const Statement::Step step = st.step();
  if (step == Statement::Step::Error) return false;
  if (step == Statement::Step::Row) {
    value = st.int64At(0);
    found = true;
  }
  // The statement is reset before the result is returned, and ok() is checked after it so that a
  // failed int64At read is also reported as an engine error.
  st.reset();
  return st.ok();
}

// Runs sql with the one integer parameter bound and returns its first
// integer. nullopt (with the engine's text on db) on an error.
std::optional<std::optional<long long>> queryInteger(Connection& db, std::string_view sql,
                                                     std::initializer_list<long long> values) {
  // The result is nested: the outer optional is empty on an engine error, and the inner one is
  // empty when the query returns no row.
  std::optional<Statement> st = db.prepare(sql);
  if (!st) return std::nullopt;
  // Each value in values is bound in turn from ?1, so {row, number} gives ?1 = row and ?2 =
  // number; an empty list binds nothing.
  int index = 1;
  for (long long v : values) st->bind(index++, v);
  long long value = 0;
  bool found = false;
  if (!firstInteger(*st, value, found)) return std::nullopt;
  return found ? std::optional<long long>(value) : std::optional<long long>();
}

// Whether the sample row exists; nullopt on an engine error.
std::optional<bool> sampleExists(Connection& db, int16_t row) {
  // LIMIT 1 is enough because only the presence of a row matters; duplicate RowOrder rows still
  // count as one sample.
  const auto found = queryInteger(db, "SELECT 1 FROM Sample WHERE RowOrder = ?1 LIMIT 1", {row});
  if (!found) return std::nullopt;
  return found->has_value();
}

// Reads by column name, so it works with SELECT * whatever order the table's columns are in.
// MultipleSetups is not touched here; readSample adds it from the Multiple table.
PositionSample sampleFrom(Statement& st) {
  PositionSample s;
  s.Row = st.int16("RowOrder");
  s.Type = st.int16("Types");
  s.Number = st.int16("Numbers");
  s.Name = st.text("Names");
  s.Description = st.text("Descriptions");
  s.TakeOff = st.single("TakeOffs");
  s.KiloVolts = st.single("KiloVolts");
  s.BeamCurrent = st.single("BeamCurrents");
  s.BeamSize = st.single("BeamSizes");
  s.FiducialSet = st.int16("FiducialSets");
  s.SetupNumber = st.int16("SetupNumbers");
  s.FileSetupName = st.text("FileSetupNames");
  s.FileSetupNumber = st.int16("FileSetupNumbers");
  s.Magnification = st.single("Magnification");
  // BeamCenter holds X, Y, Z and W in that order, which is the order shiftRows and
  // PositionEditSave index it by.
  s.BeamCenter = {st.single("BeamCenterX"), st.single("BeamCenterY"), st.single("BeamCenterZ"),
                  st.single("BeamCenterW")};
  s.ColumnConditionMethod = st.int16("ColumnConditionMethods");
  s.ColumnConditionString = st.text("ColumnConditionStrings");
  return s;
}

// Shared by Position and Digitize rows through their common Stage columns; the point's own number,
// PosOrder, is read by the caller.
StagePoint pointFrom(Statement& st) {
  StagePoint p;
  p.X = st.single("StageX");
  p.Y = st.single("StageY");
  p.Z = st.single("StageZ");
  p.W = st.single("StageW");
  p.GrainNumber = st.int16("GrainNumber");
  p.AutoFocus = st.int16("AutoFocus");
  return p;
}

// Reads the sample at row with its multiple setups. found is false when
// there is no such row. False on an engine error.
bool readSample(Connection& db, int16_t row, PositionSample& sample, bool& found) {
  // found is cleared first so that a caller reusing the flag never sees a stale true after a row
  // that has gone.
  found = false;
  std::optional<Statement> st = db.prepare("SELECT * FROM Sample WHERE RowOrder = ?1");
  if (!st) return false;
  st->bind(1, row);
  if (!eachRow(*st, [&](Statement& r) {
        // Only the first row with this RowOrder is kept; any duplicates are stepped over without
        // being read.
        if (found) return;
        sample = sampleFrom(r);
        found = true;
      }))
    return false;
  // A missing sample is not an error: true with found false lets the caller choose its own refusal
  // text.
  if (!found) return true;
  std::optional<Statement> mul = db.prepare(
      "SELECT MultipleSetupNumbers FROM Multiple WHERE MulToRow = ?1 ORDER BY MulOrder ASC, rowid");
  if (!mul) return false;
  mul->bind(1, row);
  // Cleared before filling because sample is a reference the caller may reuse, and sampleFrom
  // leaves this vector alone.
  sample.MultipleSetups.clear();
  if (!eachRow(*mul, [&](Statement& r) { sample.MultipleSetups.push_back(r.int16At(0)); }))
    return false;
  // Set from the argument rather than only from the column, so the returned sample always carries
  // the row it was asked for.
  sample.Row = row;
  return true;
}

// A sample's points in PosOrder order.
bool readPoints(Connection& db, int16_t row, std::vector<PointGridRow>& points) {
  // The vector is emptied first, so the result never mixes in rows from an earlier call.
  points.clear();
  std::optional<Statement> st =
      db.prepare("SELECT * FROM Position WHERE PosToRow = ?1 ORDER BY PosOrder, rowid");
  if (!st) return false;
  st->bind(1, row);
  // Each point's Number comes from PosOrder; the rows are sorted by it, with rowid keeping
  // insertion order among equal numbers.
  return eachRow(*st, [&](Statement& r) { points.push_back({r.int16("PosOrder"), pointFrom(r)}); });
}

// Writes the multiple setups of the sample at row with MulOrder 1 to n.
Outcome insertMultiple(Connection& db, int16_t row, const std::vector<int16_t>& setups) {
  // No setups means no rows and success; PositionEditSample relies on this to leave a sample with
  // no multiple setups after deleting them.
  if (setups.empty()) return Outcome::success();
  // Refused before anything is written, because MulOrder runs from 1 to the count and must fit in
  // int16_t.
  if (setups.size() > static_cast<size_t>(MaxInt16))
    return Outcome::refusal(QStringLiteral("Too many multiple setups (at most %1)").arg(MaxInt16));
  std::optional<Statement> st = db.prepare(
      "INSERT INTO Multiple (MulToRow, MulOrder, MultipleSetupNumbers) VALUES (?1, ?2, ?3)");
  if (!st) return Outcome::engine(db);
  for (size_t i = 0; i < setups.size(); ++i) {
    // MulOrder is the 1-based position in the vector: setups {3, 7} give the rows (row, 1, 3) and
    // (row, 2, 7). One prepared statement is rebound and run for each setup.
    st->bind(1, row).bind(2, static_cast<int>(i + 1)).bind(3, setups[i]);
    if (!st->run()) return Outcome::engine(db);
  }
  return Outcome::success();
}

// The fields of a sample other than its row, type and number, bound from
// parameter first on, in the order the INSERT and UPDATE name them.
void bindSampleFields(Statement& st, int first, const PositionSample& s) {
  // Seventeen parameters, first through first + 16. PositionAddSample passes 4, so they fill ?4 to
  // ?20 after row, number and type; PositionEditSample passes 2, so they fill ?2 to ?18 with ?1
  // left for the row. The order here must match both column lists exactly.
  const int i = first;
  st.bind(i, s.FiducialSet)
      .bind(i + 1, s.SetupNumber)
      .bind(i + 2, s.TakeOff)
      .bind(i + 3, s.KiloVolts)
      .bind(i + 4, s.BeamCurrent)
      .bind(i + 5, s.BeamSize)
      .bind(i + 6, cutTo(s.Name, NamesWidth))
      .bind(i + 7, cutTo(s.Description, DescriptionsWidth))
      .bind(i + 8, cutTo(s.FileSetupName, FileSetupNamesWidth))
      .bind(i + 9, cutTo(s.ColumnConditionString, ColumnConditionStringsWidth))
      .bind(i + 10, s.Magnification)
      .bind(i + 11, s.BeamCenter[0])
      .bind(i + 12, s.BeamCenter[1])
      .bind(i + 13, s.BeamCenter[2])
      .bind(i + 14, s.BeamCenter[3])
      .bind(i + 15, s.FileSetupNumber)
      .bind(i + 16, s.ColumnConditionMethod);
}

// The stored W of a point: the largest whole number not above W + 0.5,
// formed in double so that a W just below one half is not rounded up twice.
float storedW(float w) { return static_cast<float>(std::floor(static_cast<double>(w) + 0.5)); }

// The refusals of a point before anything is opened: each stage axis within
// its motor's limits, then the grain number.
std::optional<QString> pointRefusal(const StagePoint& p) {
  // Indexed by axis minus one, so stage axis 1 checks X and axis 4 checks W.
  const std::array<float, 4> values{p.X, p.Y, p.Z, p.W};
  const MotorLayout layout = MotorLayout::current();
  // Only the axes the stage has are checked; values of axes beyond layout.Stage are stored without
  // a bounds check.
  for (int i = 1; i <= layout.Stage; ++i) {
    const int motor = layout.stageMotor(static_cast<Axis>(i));
    if (!MiscMotorInBounds(motor, values[i - 1])) {
      return QStringLiteral("Position ") + signBlank(values[i - 1]) +
             QStringLiteral(" is out of bounds for motor ") + sb(i) +
             QStringLiteral(" (must be between ") + signBlank(tables().MotLoLimits[motor]) +
             QStringLiteral(" and ") + signBlank(tables().MotHiLimits[motor]) + QStringLiteral(")");
    }
  }
  // Zero and negative grain numbers are refused; any positive number is accepted.
  if (p.GrainNumber <= 0)
    return QStringLiteral("Grain number ") + sb(p.GrainNumber) + QStringLiteral(" is invalid");
  return std::nullopt;
}

// Shared by PositionAddPosition and PositionAddPositions. PosOrder (?2) is stored as the caller
// gives it; PositionGetPosition later refuses a number that has more than one row.
constexpr std::string_view InsertPositionSql =
    "INSERT INTO Position (PosToRow, PosOrder, StageX, StageY, StageZ, StageW, GrainNumber, "
    "AutoFocus) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";

bool insertPoint(Statement& st, int16_t row, int16_t number, const StagePoint& p) {
  // X, Y and Z are stored as given, while W goes through storedW: 12.5 is stored as 13, 2.49 as 2
  // and -2.5 as -2.
  st.bind(1, row)
      .bind(2, number)
      .bind(3, p.X)
      .bind(4, p.Y)
      .bind(5, p.Z)
      .bind(6, storedW(p.W))
      .bind(7, p.GrainNumber)
      .bind(8, p.AutoFocus);
  return st.run();
}

// Used by the write paths (adding, deleting and digitizing points), whose messages do not name the
// row.
QString sampleNotFoundIn(const QString& file) {
  return QStringLiteral("Position sample not found in ") + file;
}

// Used where a sample is read; also offered to other files through dbrows.h.
QString sampleRowNotFoundIn(int16_t row, const QString& file) {
  return QStringLiteral("Position sample row ") + sb(row) + QStringLiteral(" was not found in ") +
         file;
}

// Adds offset to the four stage fields of every row of table selected by
// where (with row and, for one point, its number bound), each result rounded
// to single. The rows are read first and rewritten by rowid.
Outcome shiftRows(Connection& db, std::string_view selectSql, std::string_view updateSql,
                  std::initializer_list<long long> keys, const std::array<double, 4>& d) {
  // A row's rowid and its four stage or beam-centre values, in the columns the select gives them.
  struct Row {
    long long id;
    std::array<float, 4> v;
  };
  std::vector<Row> rows;
  // selectSql must return rowid in column 0 and the four values in columns 1 to 4; updateSql must
  // take the four new values as ?1 to ?4 and the rowid as ?5.
  std::optional<Statement> sel = db.prepare(selectSql);
  if (!sel) return Outcome::engine(db);
  int index = 1;
  for (long long k : keys) sel->bind(index++, k);
  // Every row is read before any update runs, so the select is never stepped while the table it
  // reads is being rewritten.
  if (!eachRow(*sel, [&](Statement& r) {
        rows.push_back(
            {r.int64At(0), {r.singleAt(1), r.singleAt(2), r.singleAt(3), r.singleAt(4)}});
      }))
    return Outcome::engine(db);
  std::optional<Statement> upd = db.prepare(updateSql);
  if (!upd) return Outcome::engine(db);
  for (const Row& r : rows) {
    // Each value is moved by its own axis delta with singleSum: a StageX of 10.25 with d[0] = 0.5
    // becomes 10.75, and a zero delta leaves the value as it was.
    for (int k = 0; k < 4; ++k) upd->bind(k + 1, db::singleSum(r.v[k], d[k]));
    upd->bind(5, r.id);
    if (!upd->run()) return Outcome::engine(db);
  }
  return Outcome::success();
}

// WholeSample shifts every point of the sample; OnePointOnly shifts only the selected point;
// OnePointWithSample shifts the selected point and also, as WholeSample does, the Digitize
// boundary and the sample's beam centre.
enum class ShiftScope { WholeSample, OnePointOnly, OnePointWithSample };

// The common part of PositionUpdatePositions and PositionUpdatePosition.
bool updatePositions(const QString& title, const QString& question, ShiftScope scope, bool ask,
                     bool useBeamCenter, PositionSample& sample, StagePoint& point,
                     SampleWindowModel& window) {
  // With ask set, the operator is asked first, and No is the default button.
  if (ask) {
    const int answer =
        theOperator().msgBox(question, Mb::YesNo | Mb::Question | Mb::DefaultButton2, title);
    // Declining is not a failure: true is returned and nothing is read or written.
    if (answer == Answer::No) return true;
  }
  PointGridModel& grid = window.Grid;
  // With no points there is no reference to measure the stage against.
  if (grid.Rows.empty())
    return failWarning(QStringLiteral("Position sample has no position data"), title);

  // The reference, from the model at full precision, before the stage is read.
  if (grid.SelectedRow < 0 || grid.SelectedRow >= static_cast<int>(grid.Rows.size()))
    return failWarning(
        QStringLiteral("Grid row value could not be set properly (this error should not occur)"),
        title);
  // The current row follows the selected one, so later code and the grid agree on which point is
  // the reference.
  grid.CurrentRow = grid.SelectedRow;
  // Copied rather than referenced, because PositionGetSampleData replaces the grid's rows at the
  // end of this function.
  const PointGridRow selected = grid.Rows[static_cast<size_t>(grid.SelectedRow)];
  // The reference is either the beam centre the window loaded with the sample or the selected
  // point's stored coordinates.
  const std::array<float, 4> reference =
      useBeamCenter ? window.BeamCenter
                    : std::array<float, 4>{selected.Point.X, selected.Point.Y, selected.Point.Z,
                                           selected.Point.W};

  // Axes the stage does not have keep their reference, so they do not move.
  std::array<float, 4> current = reference;
  // Only the stage's own axes are overwritten with their read positions; the others keep the
  // reference, so their delta stays zero.
  if (!MoveLoadStageArray(current)) return false;
  std::array<double, 4> d{};
  // Deltas are formed in double from the two floats. Example: reference X 100.0 and stage X 100.3
  // give d[0] of about 0.3, which is then added to every shifted X.
  for (int k = 0; k < 4; ++k)
    d[k] = static_cast<double>(current[k]) - static_cast<double>(reference[k]);

  // Captured before the write so the body does not depend on the window while the file is open.
  const int16_t row = sample.Row;
  const int16_t number = selected.Number;
  // All shifts run inside one write operation; the first shiftRows that fails ends the body with
  // its Outcome, and no further table is touched.
  const bool ok = db::runWrite(PositionDatabasePath(), title, title, [&](Connection& db) {
    Outcome o = Outcome::success();
    if (scope == ShiftScope::WholeSample) {
      o = shiftRows(db,
                    "SELECT rowid, StageX, StageY, StageZ, StageW FROM Position "
                    "WHERE PosToRow = ?1",
                    "UPDATE Position SET StageX = ?1, StageY = ?2, StageZ = ?3, StageW = ?4 "
                    "WHERE rowid = ?5",
                    {row}, d);
    } else {
      o = shiftRows(db,
                    "SELECT rowid, StageX, StageY, StageZ, StageW FROM Position "
                    "WHERE PosToRow = ?1 AND PosOrder = ?2",
                    "UPDATE Position SET StageX = ?1, StageY = ?2, StageZ = ?3, StageW = ?4 "
                    "WHERE rowid = ?5",
                    {row, number}, d);
    }
    // OnePointOnly stops after its single point; the other two scopes go on to the boundary and
    // the beam centre.
    if (!o.succeeded() || scope == ShiftScope::OnePointOnly) return o;
    o = shiftRows(db,
                  "SELECT rowid, StageX, StageY, StageZ, StageW FROM Digitize "
                  "WHERE DigitizeToRow = ?1",
                  "UPDATE Digitize SET StageX = ?1, StageY = ?2, StageZ = ?3, StageW = ?4 "
                  "WHERE rowid = ?5",
                  {row}, d);
    if (!o.succeeded()) return o;
    return shiftRows(db,
                     "SELECT rowid, BeamCenterX, BeamCenterY, BeamCenterZ, BeamCenterW FROM Sample "
                     "WHERE RowOrder = ?1",
                     "UPDATE Sample SET BeamCenterX = ?1, BeamCenterY = ?2, BeamCenterZ = ?3, "
                     "BeamCenterW = ?4 WHERE rowid = ?5",
                     {row}, d);
  });
  if (!ok) return false;

  // The caller's point is moved by the same deltas as the stored rows, on X, Y and Z only; its W
  // is left as it was.
  point.X = db::singleSum(point.X, d[0]);
  point.Y = db::singleSum(point.Y, d[1]);
  point.Z = db::singleSum(point.Z, d[2]);

  // Saved before the reload because PositionGetSampleData puts the selection back on the first
  // row.
  const int selectedRow = grid.SelectedRow;
  if (!PositionGetSampleData(ShowMode::Always, row, sample, window)) return false;
  if (!window.Grid.Rows.empty()) {
    const int last = static_cast<int>(window.Grid.Rows.size()) - 1;
    // The old selection is kept, clamped to the reloaded grid: selected row 5 with 3 rows now
    // loaded becomes row 2.
    window.Grid.SelectedRow = window.Grid.CurrentRow = std::clamp(selectedRow, 0, last);
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------- state

PositionState& positionState() { return g_state; }
// Everything, including the highest numbers, goes back to PositionState's defaults until the next
// PositionLoadList.
void resetPositionState() { g_state = PositionState{}; }

// Any type other than the three gives an empty text, so that sample's list entry starts with a
// space.
QString sampleTypeAbbreviation(int16_t type) {
  switch (type) {
    case SampleTypeStandard:
      return QStringLiteral("St");
    case SampleTypeUnknown:
      return QStringLiteral("Un");
    case SampleTypeWavescan:
      return QStringLiteral("Wa");
    default:
      return {};
  }
}

// Seven headings, in the same order as the cells pointGridCells builds.
QStringList pointGridHeader() {
  return {QStringLiteral("Row"),  QStringLiteral("X"), QStringLiteral("Y"),
          QStringLiteral("Z"),    QStringLiteral("W"), QStringLiteral("Grain #"),
          QStringLiteral("Focus")};
}

namespace {

// Stored values are shown as they are, whatever another program wrote.
QString coordinateCell(float value) {
  // Finite values use the usual number form; NaN or infinity falls back to storedValueText so the
  // cell still shows what is in the file.
  return std::isfinite(value) ? MiscAutoFormat(value) : storedValueText(value);
}

QString wholeCell(float value) {
  // W is shown as a whole number, rounded half up as storedW stores it: 2.5 shows as 3 and -2.5 as
  // -2. When roundedInteger gives no value, the stored text is shown instead.
  const std::optional<long long> whole =
      roundedInteger(std::floor(static_cast<double>(value) + 0.5));
  return whole ? plainForm(*whole) : storedValueText(value);
}

}  // namespace

QStringList pointGridCells(const PointGridRow& row) {
  const StagePoint& p = row.Point;
  // Number, X, Y, Z, W, grain number and focus, matching pointGridHeader.
  return {plainForm(row.Number), coordinateCell(p.X), coordinateCell(p.Y),
          coordinateCell(p.Z),   wholeCell(p.W),      plainForm(p.GrainNumber),
          plainForm(p.AutoFocus)};
}

// ---------------------------------------------------------------- samples

std::optional<int16_t> PositionGetNewRow() {
  // The proposed row is only computed from the file and not reserved: two calls without an add in
  // between give the same row.
  const QString title = QStringLiteral("PositionGetNewRow");
  int16_t next = 1;
  const bool ok = db::runRead(PositionDatabasePath(), title, [&](Connection& db) {
    // Row 0 is left out, so a file whose only row is 0 still starts new samples at row 1.
    const auto highest = queryInteger(
        db, "SELECT RowOrder FROM Sample WHERE RowOrder <> 0 ORDER BY RowOrder DESC LIMIT 1", {});
    if (!highest) return Outcome::engine(db);
    // An empty Sample table leaves next at 1.
    if (!highest->has_value()) return Outcome::success();
    // Refused when the highest row is already at the int16_t limit, since the next row could not
    // be stored.
    if (**highest >= MaxInt16)
      return Outcome::refusal(
          QStringLiteral("No new position sample row is left: the highest row is") + sb(**highest) +
          QStringLiteral(" and rows cannot go beyond") + sb(MaxInt16) +
          QStringLiteral(". Please export unused samples to .POS files and delete them from the "
                         "position database and try again."));
    // max with 1 keeps the new row positive: a highest row of 41 gives 42, and a highest row of -5
    // gives 1.
    next = static_cast<int16_t>(std::max<long long>(**highest + 1, 1));
    return Outcome::success();
  });
  if (!ok) return std::nullopt;
  return next;
}

bool PositionAddSample(int16_t row, const PositionSample& sample) {
  const QString title = QStringLiteral("PositionAddSample");
  // Three checks run before anything is written, in this order: the number of samples, a duplicate
  // standard number, then a taken row.
  return db::runWrite(PositionDatabasePath(), title, title, [&](Connection& db) {
    // Only rows with a nonzero Types count toward MaxPositionSamples.
    const auto count = queryInteger(db, "SELECT COUNT(*) FROM Sample WHERE Types <> 0", {});
    if (!count) return Outcome::engine(db);
    if (count->value_or(0) >= MaxPositionSamples)
      return Outcome::refusal(QStringLiteral(
          "Too many position samples are in the position database. Please export unused samples "
          "to .POS files and delete them from the position database and try again."));
    // Only standards must have unique numbers; unknowns and wavescans may repeat a number.
    if (sample.Type == SampleTypeStandard) {
      const auto same =
          queryInteger(db, "SELECT 1 FROM Sample WHERE Types = ?1 AND Numbers = ?2 LIMIT 1",
                       {SampleTypeStandard, sample.Number});
      if (!same) return Outcome::engine(db);
      if (same->has_value())
        return Outcome::refusal(QStringLiteral("Position standard ") + sb(sample.Number) +
                                QStringLiteral(" already exists"));
    }
    const std::optional<bool> exists = sampleExists(db, row);
    if (!exists) return Outcome::engine(db);
    if (*exists) return Outcome::refusal(QStringLiteral("Position sample already exists"));

    std::optional<Statement> st = db.prepare(
        "INSERT INTO Sample (RowOrder, Numbers, Types, FiducialSets, SetupNumbers, TakeOffs, "
        "KiloVolts, BeamCurrents, BeamSizes, Names, Descriptions, FileSetupNames, "
        "ColumnConditionStrings, Magnification, BeamCenterX, BeamCenterY, BeamCenterZ, "
        "BeamCenterW, FileSetupNumbers, ColumnConditionMethods) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
        "?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20)");
    if (!st) return Outcome::engine(db);
    // Row, number and type take ?1 to ?3; bindSampleFields fills the rest from ?4.
    st->bind(1, row).bind(2, sample.Number).bind(3, sample.Type);
    bindSampleFields(*st, 4, sample);
    if (!st->run()) return Outcome::engine(db);
    // The multiple setups are written in the same write operation, after the Sample row.
    return insertMultiple(db, row, sample.MultipleSetups);
  });
}

bool PositionGetSample(int16_t row, PositionSample& sample) {
  const QString title = QStringLiteral("PositionGetSample");
  const QString file = PositionDatabasePath();
  // Read into a local copy, so the caller's sample stays untouched when the row is missing or the
  // read fails.
  PositionSample read;
  const bool ok = db::runRead(file, title, [&](Connection& db) {
    bool found = false;
    if (!readSample(db, row, read, found)) return Outcome::engine(db);
    if (!found) return Outcome::refusal(sampleRowNotFoundIn(row, file));
    return Outcome::success();
  });
  if (!ok) return false;
  sample = std::move(read);
  sample.Row = row;
  return true;
}

bool PositionEditSample(int16_t row, const PositionSample& sample) {
  const QString title = QStringLiteral("PositionEditSample");
  return db::runWrite(PositionDatabasePath(), title, title, [&](Connection& db) {
    // The row must already exist; this function never creates a sample.
    const std::optional<bool> exists = sampleExists(db, row);
    if (!exists) return Outcome::engine(db);
    if (!*exists)
      return Outcome::refusal(QStringLiteral("Position sample row ") + sb(row) +
                              QStringLiteral(" was not found"));
    // Row, type and number are not in the SET list, so an edit cannot change them;
    // PositionChangeOrder2 changes numbers.
    std::optional<Statement> st = db.prepare(
        "UPDATE Sample SET FiducialSets = ?2, SetupNumbers = ?3, TakeOffs = ?4, KiloVolts = ?5, "
        "BeamCurrents = ?6, BeamSizes = ?7, Names = ?8, Descriptions = ?9, FileSetupNames = ?10, "
        "ColumnConditionStrings = ?11, Magnification = ?12, BeamCenterX = ?13, BeamCenterY = ?14, "
        "BeamCenterZ = ?15, BeamCenterW = ?16, FileSetupNumbers = ?17, "
        "ColumnConditionMethods = ?18 WHERE RowOrder = ?1");
    if (!st) return Outcome::engine(db);
    st->bind(1, row);
    bindSampleFields(*st, 2, sample);
    if (!st->run()) return Outcome::engine(db);
    // The multiple setups are replaced, not merged: all old rows are deleted and the new list is
    // written from MulOrder 1, so an empty list clears them.
    std::optional<Statement> del = db.prepare("DELETE FROM Multiple WHERE MulToRow = ?1");
    if (!del) return Outcome::engine(db);
    if (!del->bind(1, row).run()) return Outcome::engine(db);
    return insertMultiple(db, row, sample.MultipleSetups);
  });
}

std::optional<int16_t> PositionDeleteSample(int16_t row) {
  const QString title = QStringLiteral("PositionDeleteSample");
  const QString file = PositionDatabasePath();
  // Returned to the caller as the deleted sample's type; it stays 0 only when the operation fails,
  // in which case nullopt is returned instead.
  int16_t type = 0;
  const bool ok = db::runWrite(file, title, title, [&](Connection& db) {
    // The type is read first, which also proves the sample exists before anything is deleted.
    const auto found = queryInteger(db, "SELECT Types FROM Sample WHERE RowOrder = ?1", {row});
    if (!found) return Outcome::engine(db);
    if (!found->has_value())
      return Outcome::refusal(QStringLiteral("Position sample is not found in ") + file);
    type = static_cast<int16_t>(**found);
    // The sample row, its points, its multiple setups and its boundary are deleted in turn; the
    // first failure ends the body.
    for (std::string_view sql :
         {"DELETE FROM Sample WHERE RowOrder = ?1", "DELETE FROM Position WHERE PosToRow = ?1",
          "DELETE FROM Multiple WHERE MulToRow = ?1",
          "DELETE FROM Digitize WHERE DigitizeToRow = ?1"}) {
      std::optional<Statement> st = db.prepare(sql);
      if (!st || !st->bind(1, row).run()) return Outcome::engine(db);
    }
    return Outcome::success();
  });
  if (!ok) return std::nullopt;
  return type;
}

// ---------------------------------------------------------------- points

bool PositionAddPosition(int16_t row, int16_t number, const StagePoint& point) {
  const QString title = QStringLiteral("PositionAddPosition");
  // The point's bounds and grain number are checked before the file is opened, so a refused point
  // opens nothing.
  if (const std::optional<QString> refusal = pointRefusal(point))
    return failWarning(*refusal, title);
  const QString file = PositionDatabasePath();
  return db::runWrite(file, title, title, [&](Connection& db) {
    const std::optional<bool> exists = sampleExists(db, row);
    if (!exists) return Outcome::engine(db);
    // A point is only added to an existing sample; the number it is given is not checked against
    // the sample's other points.
    if (!*exists) return Outcome::refusal(sampleNotFoundIn(file));
    std::optional<Statement> st = db.prepare(InsertPositionSql);
    if (!st || !insertPoint(*st, row, number, point)) return Outcome::engine(db);
    return Outcome::success();
  });
}

bool PositionAddPositions(int16_t row, std::span<const NumberedPoint> points) {
  const QString title = QStringLiteral("PositionAddPositions");
  // Every point is checked before the file is opened, so one bad point stops the whole set before
  // any is written.
  for (const NumberedPoint& p : points) {
    if (const std::optional<QString> refusal = pointRefusal(p.Point))
      return failWarning(*refusal, title);
  }
  const QString file = PositionDatabasePath();
  // An empty span still checks that the sample exists, then writes nothing.
  return db::runWrite(file, title, title, [&](Connection& db) {
    const std::optional<bool> exists = sampleExists(db, row);
    if (!exists) return Outcome::engine(db);
    if (!*exists) return Outcome::refusal(sampleNotFoundIn(file));
    // One prepared statement is rebound and run for each point.
    std::optional<Statement> st = db.prepare(InsertPositionSql);
    if (!st) return Outcome::engine(db);
    for (const NumberedPoint& p : points) {
      if (!insertPoint(*st, row, p.Number, p.Point)) return Outcome::engine(db);
    }
    return Outcome::success();
  });
}

bool PositionGetPosition(int16_t row, int16_t number, StagePoint& point) {
  const QString title = QStringLiteral("PositionGetPosition");
  const QString file = PositionDatabasePath();
  StagePoint read;
  const bool ok = db::runRead(file, title, [&](Connection& db) {
    const std::optional<bool> exists = sampleExists(db, row);
    if (!exists) return Outcome::engine(db);
    if (!*exists) return Outcome::refusal(sampleRowNotFoundIn(row, file));
    // Number 0 means the sample's first point by PosOrder, ignoring a point stored with order 0;
    // any other number asks for that exact point.
    std::optional<Statement> st =
        number == 0 ? db.prepare(
                          "SELECT * FROM Position WHERE PosToRow = ?1 AND PosOrder <> 0 "
                          "ORDER BY PosOrder, rowid LIMIT 1")
                    : db.prepare("SELECT * FROM Position WHERE PosToRow = ?1 AND PosOrder = ?2");
    if (!st) return Outcome::engine(db);
    st->bind(1, row);
    if (number != 0) st->bind(2, number);
    // Rows are counted rather than stopping at the first, so that a number with two rows is
    // refused; only the first is kept.
    int found = 0;
    if (!eachRow(*st, [&](Statement& r) {
          if (found++ == 0) read = pointFrom(r);
        }))
      return Outcome::engine(db);
    // With number 0 this means the sample has no point with a nonzero order.
    if (found == 0)
      return Outcome::refusal(QStringLiteral("No position data was found for grid row ") +
                              sb(number) + QStringLiteral(" of position sample row ") + sb(row) +
                              QStringLiteral(" in ") + file);
    if (found > 1)
      return Outcome::refusal(QStringLiteral("Duplicate positions for position sample row ") +
                              sb(row) + QStringLiteral(" for grid row ") + sb(number) +
                              QStringLiteral(" in ") + file);
    return Outcome::success();
  });
  if (!ok) return false;
  // The caller's point is written only after the whole read succeeded.
  point = read;
  return true;
}

// The same points readPoints gives, split into parallel X, Y, Z, W and number vectors in PosOrder
// order.
std::optional<SamplePoints> PositionGetSampleDataOnly(int16_t row) {
  const QString title = QStringLiteral("PositionGetSampleDataOnly");
  std::vector<PointGridRow> rows;
  if (!db::runRead(PositionDatabasePath(), title, [&](Connection& db) {
        return readPoints(db, row, rows) ? Outcome::success() : Outcome::engine(db);
      }))
    return std::nullopt;
  SamplePoints points;
  for (const PointGridRow& r : rows) {
    points.X.push_back(r.Point.X);
    points.Y.push_back(r.Point.Y);
    points.Z.push_back(r.Point.Z);
    points.W.push_back(r.Point.W);
    points.Numbers.push_back(r.Number);
  }
  return points;
}

std::optional<int> PositionGetNumberOfRows(int16_t row) {
  const QString title = QStringLiteral("PositionGetNumberOfRows");
  int count = 0;
  if (!db::runRead(PositionDatabasePath(), title, [&](Connection& db) {
        // COUNT always returns one row; value_or only guards the type of the result.
        const auto n = queryInteger(db, "SELECT COUNT(*) FROM Position WHERE PosToRow = ?1", {row});
        if (!n) return Outcome::engine(db);
        count = static_cast<int>(n->value_or(0));
        return Outcome::success();
      }))
    return std::nullopt;
  return count;
}

bool PositionDeleteSamplePositions(int16_t row, int16_t number) {
  const QString title = QStringLiteral("PositionDeleteSamplePositions");
  const QString file = PositionDatabasePath();
  return db::runWrite(file, title, title, [&](Connection& db) {
    const std::optional<bool> exists = sampleExists(db, row);
    if (!exists) return Outcome::engine(db);
    if (!*exists) return Outcome::refusal(sampleNotFoundIn(file));
    // Number 0 deletes every point of the sample; any other number deletes every row with that
    // PosOrder.
    std::optional<Statement> del =
        number != 0 ? db.prepare("DELETE FROM Position WHERE PosToRow = ?1 AND PosOrder = ?2")
                    : db.prepare("DELETE FROM Position WHERE PosToRow = ?1");
    if (!del) return Outcome::engine(db);
    del->bind(1, row);
    if (number != 0) del->bind(2, number);
    if (!del->run()) return Outcome::engine(db);
    // Once a sample has no point left, its Digitize boundary is deleted too, in the same write.
    const auto left = queryInteger(db, "SELECT 1 FROM Position WHERE PosToRow = ?1 LIMIT 1", {row});
    if (!left) return Outcome::engine(db);
    if (!left->has_value()) {
      std::optional<Statement> boundary =
          db.prepare("DELETE FROM Digitize WHERE DigitizeToRow = ?1");
      if (!boundary || !boundary->bind(1, row).run()) return Outcome::engine(db);
    }
    return Outcome::success();
  });
}

bool PositionDigitize(BoundaryMode mode, int16_t row, BoundaryPoints& points) {
  const QString title = QStringLiteral("PositionDigitize");
  const QString file = PositionDatabasePath();
  // Only Read and Replace are handled; any other mode is refused before the file is opened.
  if (mode != BoundaryMode::Read && mode != BoundaryMode::Replace)
    return failWarning(QStringLiteral("Invalid mode") + sb(static_cast<int>(mode)), title);
  // Shared by both modes: nullopt means the sample exists and the body may go on; otherwise the
  // Outcome to return.
  const auto checkSample = [&](Connection& db) -> std::optional<Outcome> {
    const std::optional<bool> exists = sampleExists(db, row);
    if (!exists) return Outcome::engine(db);
    if (!*exists) return Outcome::refusal(sampleNotFoundIn(file));
    return std::nullopt;
  };
  if (mode == BoundaryMode::Read) {
    // Read into a local copy, so points changes only after a successful read.
    BoundaryPoints read;
    if (!db::runRead(file, title, [&](Connection& db) {
          if (std::optional<Outcome> o = checkSample(db)) return *o;
          std::optional<Statement> st = db.prepare(
              "SELECT * FROM Digitize WHERE DigitizeToRow = ?1 ORDER BY DigitizeOrder ASC, rowid");
          if (!st) return Outcome::engine(db);
          st->bind(1, row);
          if (!eachRow(*st, [&](Statement& r) {
                read.X.push_back(r.single("StageX"));
                read.Y.push_back(r.single("StageY"));
                read.Z.push_back(r.single("StageZ"));
                read.W.push_back(r.single("StageW"));
              }))
            return Outcome::engine(db);
          return Outcome::success();
        }))
      return false;
    points = std::move(read);
    return true;
  }
  // The count of points taken is points.count(); Y, Z and W must each have at least that many
  // values, and the count must fit the int16_t order numbers.
  const int count = points.count();
  if (count > MaxInt16 || static_cast<int>(points.Y.size()) < count ||
      static_cast<int>(points.Z.size()) < count || static_cast<int>(points.W.size()) < count)
    return failWarning(QStringLiteral("Invalid number of boundary points") + sb(count), title);
  return db::runWrite(file, title, title, [&](Connection& db) {
    if (std::optional<Outcome> o = checkSample(db)) return *o;
    // Replace deletes the old boundary first, then writes the new points with DigitizeOrder 1 to
    // count; a count of zero only deletes.
    std::optional<Statement> del = db.prepare("DELETE FROM Digitize WHERE DigitizeToRow = ?1");
    if (!del || !del->bind(1, row).run()) return Outcome::engine(db);
    std::optional<Statement> st = db.prepare(
        "INSERT INTO Digitize (DigitizeToRow, DigitizeOrder, StageX, StageY, StageZ, StageW) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    if (!st) return Outcome::engine(db);
    for (int i = 0; i < count; ++i) {
      const size_t k = static_cast<size_t>(i);
      st->bind(1, row)
          .bind(2, i + 1)
          .bind(3, points.X[k])
          .bind(4, points.Y[k])
          .bind(5, points.Z[k])
          .bind(6, points.W[k]);
      if (!st->run()) return Outcome::engine(db);
    }
    return Outcome::success();
  });
}

std::optional<StandardCheck> PositionCheckStandard(int16_t number) {
  const QString title = QStringLiteral("PositionCheckStandard");
  StandardCheck check;
  if (!db::runRead(PositionDatabasePath(), title, [&](Connection& db) {
        // Types = 1 selects standards. With several rows for the same standard number, the lowest
        // RowOrder is the one checked.
        const auto row = queryInteger(
            db, "SELECT RowOrder FROM Sample WHERE Types = 1 AND Numbers = ?1 ORDER BY RowOrder",
            {number});
        if (!row) return Outcome::engine(db);
        // An unknown standard is not an error: check is returned as StandardCheck's defaults.
        if (!row->has_value()) return Outcome::success();
        check.Row = static_cast<int16_t>(**row);
        const auto n =
            queryInteger(db, "SELECT COUNT(*) FROM Position WHERE PosToRow = ?1", {check.Row});
        if (!n) return Outcome::engine(db);
        check.Count = static_cast<int>(n->value_or(0));
        return Outcome::success();
      }))
    return std::nullopt;
  return check;
}

std::optional<int16_t> PositionGetLastType() {
  const QString title = QStringLiteral("PositionGetLastType");
  const QString file = PositionDatabasePath();
  // A missing file gives standard without opening or creating anything.
  if (!QFileInfo::exists(file)) return SampleTypeStandard;
  int16_t type = 0;
  if (!db::runRead(file, title, [&](Connection& db) {
        // The type of the highest nonzero row, which is the sample added last when rows are taken
        // from PositionGetNewRow.
        const auto t = queryInteger(
            db, "SELECT Types FROM Sample WHERE RowOrder <> 0 ORDER BY RowOrder DESC LIMIT 1", {});
        if (!t) return Outcome::engine(db);
        // An empty Sample table gives 0, which PositionLoad treats as showing all types.
        type = static_cast<int16_t>(t->value_or(0));
        return Outcome::success();
      }))
    return std::nullopt;
  return type;
}

std::optional<PointExtent> PositionGetMinMax(int16_t row) {
  // Reads the same points as the grid but keeps only X and Y extents; the starting values come
  // from PointExtent's defaults.
  const std::optional<SamplePoints> points = PositionGetSampleDataOnly(row);
  if (!points) return std::nullopt;
  PointExtent e;
  for (int i = 0; i < points->count(); ++i) {
    const size_t k = static_cast<size_t>(i);
    e.MinX = std::min(e.MinX, points->X[k]);
    e.MaxX = std::max(e.MaxX, points->X[k]);
    e.MinY = std::min(e.MinY, points->Y[k]);
    e.MaxY = std::max(e.MaxY, points->Y[k]);
  }
  return e;
}

// ---------------------------------------------------------------- shifting

bool PositionUpdatePositions(bool ask, bool useBeamCenter, PositionSample& sample,
                             StagePoint& point, SampleWindowModel& window) {
  // Shifts every point of the sample, plus its boundary and beam centre.
  return updatePositions(
      QStringLiteral("PositionUpdatePositions"),
      QStringLiteral("Are you sure that you want to update digitized position sample ") +
          sample.Name + QStringLiteral("?"),
      ShiftScope::WholeSample, ask, useBeamCenter, sample, point, window);
}

bool PositionUpdatePosition(bool ask, bool useBeamCenter, PositionSample& sample, StagePoint& point,
                            SampleWindowModel& window) {
  // With useBeamCenter, the point is measured against the beam centre, and the boundary and beam
  // centre move with it; otherwise only the selected point moves.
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
  // Entries' Data is taken as a row, which holds when the list was loaded with
  // ListMode::RowsWithFiducial; out-of-range selections are skipped.
  std::vector<int16_t> rows;
  for (int index : window.List.Selected) {
    if (index >= 0 && index < static_cast<int>(window.List.Entries.size()))
      rows.push_back(window.List.Entries[static_cast<size_t>(index)].Data);
  }
  // Each sample is read, changed and written in its own operation; the first failure stops the
  // loop, and samples already written stay changed.
  for (int16_t row : rows) {
    PositionSample sample;
    if (!PositionGetSample(row, sample)) return false;
    // Each mode changes only its own group of fields; all other fields keep the values just read.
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
      // An unknown mode is refused only after the first sample has been read, and nothing is
      // written for it.
      default:
        return failWarning(QStringLiteral("Invalid mode") + sb(static_cast<int>(mode)),
                           QStringLiteral("PositionUpdateSelectedSetups"));
    }
    if (!PositionEditSample(row, sample)) return false;
    // The edited sample is reloaded into the window, so the window shows the last sample changed.
    if (!PositionGetSampleData(ShowMode::Always, row, sample, window)) return false;
  }
  return true;
}

bool PositionChangeOrder(OrderDirection direction, SampleWindowModel& window) {
  // Only unknowns and wavescans can be reordered; for any other option, nothing happens and true
  // is returned.
  if (window.Option != SampleTypeUnknown && window.Option != SampleTypeWavescan) return true;
  SampleListModel& list = window.List;
  const int size = static_cast<int>(list.Entries.size());
  // The first selected entry wins; with no selection, the current entry is used.
  const int selected = !list.Selected.empty() ? list.Selected.front() : list.Current;
  if (size == 0 || selected < 0 || selected >= size) return true;
  // Up swaps with the entry above and Down with the one below; at either end of the list nothing
  // happens. Example: entry 3 moved Up is swapped with entry 2.
  const int other = direction == OrderDirection::Up ? selected - 1 : selected + 1;
  if (other < 0 || other >= size) return true;

  const int16_t moved = list.Entries[static_cast<size_t>(selected)].Data;
  const int16_t partner = list.Entries[static_cast<size_t>(other)].Data;
  // Swaps the two samples' numbers; the rows stay where they are.
  if (!PositionChangeOrder2(moved, partner)) return false;
  // The reload sorts the entries again by their text, which includes the number, so the moved
  // sample finds its new place.
  if (!PositionLoadList(window.Option, ListMode::RowsWithFiducial, window)) return false;
  for (size_t i = 0; i < list.Entries.size(); ++i) {
    // The moved sample is found again by its row and selected, so repeated moves keep acting on
    // it.
    if (list.Entries[i].Data == moved) {
      list.Selected = {static_cast<int>(i)};
      list.Current = static_cast<int>(i);
      break;
    }
  }
  return true;
}

bool PositionChangeOrder2(int16_t row1, int16_t row2) {
  const QString title = QStringLiteral("PositionChangeOrder2");
  const QString file = PositionDatabasePath();
  // Both samples are looked at before any transaction begins.
  const auto typeOf = [](Connection& db, int16_t row) {
    return queryInteger(db, "SELECT Types FROM Sample WHERE RowOrder = ?1", {row});
  };
  const auto check = [&](Connection& db) {
    // Each sample must exist, and both must be unknowns or wavescans of the same type; the
    // messages name which one failed.
    const auto t1 = typeOf(db, row1);
    if (!t1) return Outcome::engine(db);
    if (!t1->has_value())
      return Outcome::refusal(QStringLiteral("Position sample one ") + sb(row1) +
                              QStringLiteral(" not found"));
    const auto t2 = typeOf(db, row2);
    if (!t2) return Outcome::engine(db);
    if (!t2->has_value())
      return Outcome::refusal(QStringLiteral("Position sample two ") + sb(row2) +
                              QStringLiteral(" not found"));
    const auto unknownOrWavescan = [](long long t) {
      return t == SampleTypeUnknown || t == SampleTypeWavescan;
    };
    if (!unknownOrWavescan(**t1) || !unknownOrWavescan(**t2))
      return Outcome::refusal(QStringLiteral("Samples must be unknowns or wavescans"));
    if (**t1 != **t2) return Outcome::refusal(QStringLiteral("Both samples must be the same type"));
    return Outcome::success();
  };
  // A read-only check comes first, so a refused pair never opens the file for writing.
  if (!db::runRead(file, title, check)) return false;
  return db::runWrite(file, title, title, [&](Connection& db) {
    // Another program may have changed the file between the two opens.
    const Outcome again = check(db);
    if (!again.succeeded()) return again;
    // n2 is only queried when n1 succeeded, so the first engine error is the one reported.
    const auto n1 = queryInteger(db, "SELECT Numbers FROM Sample WHERE RowOrder = ?1", {row1});
    const auto n2 = n1 ? queryInteger(db, "SELECT Numbers FROM Sample WHERE RowOrder = ?1", {row2})
                       : std::nullopt;
    if (!n1 || !n2) return Outcome::engine(db);
    std::optional<Statement> st = db.prepare("UPDATE Sample SET Numbers = ?1 WHERE RowOrder = ?2");
    if (!st) return Outcome::engine(db);
    // The numbers are swapped in one write with a single reused statement: row1 numbered 4 and
    // row2 numbered 5 end as 5 and 4. Passing the same row twice writes its number back unchanged.
    if (!st->bind(1, n2->value_or(0)).bind(2, row1).run()) return Outcome::engine(db);
    if (!st->bind(1, n1->value_or(0)).bind(2, row2).run()) return Outcome::engine(db);
    return Outcome::success();
  });
}

// ---------------------------------------------------------------- loading a window

bool PositionLoadList(int16_t type, ListMode mode, SampleWindowModel& window) {
  const QString title = QStringLiteral("PositionLoadList");
  std::vector<PositionSample> all;
  if (!db::runRead(PositionDatabasePath(), title, [&](Connection& db) {
        std::optional<Statement> st =
            db.prepare("SELECT * FROM Sample WHERE Types <> 0 ORDER BY RowOrder");
        if (!st || !eachRow(*st, [&](Statement& r) { all.push_back(sampleFrom(r)); }))
          return Outcome::engine(db);
        return Outcome::success();
      }))
    return false;

  PositionState& state = positionState();
  // The highest numbers are rebuilt from every sample read, whatever type filter the list uses,
  // starting from 0.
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
    // Type 0 lists every sample; any other type lists only that type.
    if (type != 0 && s.Type != type) continue;
    // The number is right-justified to four places so that numbers up to 9999 sort in numeric
    // order. Example: unknown 7 with fiducial set 2 named Qtz gives "Un    7 Fid 2 Qtz".
    QString text = sampleTypeAbbreviation(s.Type) + QLatin1Char(' ') +
                   plainForm(s.Number).rightJustified(4, QLatin1Char(' '));
    if (mode == ListMode::RowsWithFiducial)
      text += QStringLiteral(" Fid ") + plainForm(s.FiducialSet);
    text += QLatin1Char(' ') + s.Name;
    // With RowsWithFiducial, Data holds the sample's row, which the selection and loading code
    // reads back; otherwise it holds the sample's number.
    list.Entries.push_back({text, mode == ListMode::RowsWithFiducial ? s.Row : s.Number});
  }
  // The list keeps itself sorted by its text, as a sorted list box does.
  std::stable_sort(list.Entries.begin(), list.Entries.end(),
                   [](const SampleListEntry& a, const SampleListEntry& b) {
                     // Case-insensitive order first, with a case-sensitive compare only to break
                     // ties; stable_sort keeps RowOrder among texts that are wholly equal.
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
  // With UnlessShown and the same row already in the window, only the sample is read again; the
  // points, labels and grid are left as they are.
  const bool alreadyShown = mode == ShowMode::UnlessShown && window.SampleRow == row;
  if (!db::runRead(file, title, [&](Connection& db) {
        bool found = false;
        if (!readSample(db, row, read, found)) return Outcome::engine(db);
        if (!found) return Outcome::refusal(sampleRowNotFoundIn(row, file));
        if (!alreadyShown && !readPoints(db, row, points)) return Outcome::engine(db);
        return Outcome::success();
      }))
    return false;
  // The caller's sample is replaced even when the window is not redrawn.
  sample = std::move(read);
  if (alreadyShown) return true;

  window.LabelConditions = QStringLiteral("KiloVolts = ") + signBlank(sample.KiloVolts) +
                           QStringLiteral("     Beam Current = ") + signBlank(sample.BeamCurrent) +
                           QStringLiteral("     Beam Size = ") + signBlank(sample.BeamSize);
  // The column condition string line is added only when the sample uses a column condition method.
  if (sample.ColumnConditionMethod != 0)
    window.LabelConditions +=
        QStringLiteral("\nColumn Condition String = ") + sample.ColumnConditionString;
  window.LabelSetups = QStringLiteral("Sample Setup Number = ") + sb(sample.SetupNumber);
  // An empty file setup name shows NONE instead of a name and number.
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
  // The first point is selected, or -1 for both when the sample has no points.
  const int first = window.Grid.Rows.empty() ? -1 : 0;
  window.Grid.SelectedRow = first;
  window.Grid.CurrentRow = first;
  window.SampleRow = row;
  // Kept with the window because updatePositions uses it as its reference when useBeamCenter is
  // set.
  window.BeamCenter = sample.BeamCenter;
  return true;
}

namespace {

void clearShownSample(SampleWindowModel& window) {
  window.Grid = PointGridModel{};
  // Row 0 marks that no sample is shown, so the next UnlessShown load of a real row reads
  // everything.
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
  // The option is set before loading so that PositionChangeOrder and later calls see the new type
  // even if loading fails.
  window.Option = type;
  // Only a scratch sample for PositionLoadType; it is dropped once the window is filled.
  PositionSample sample;
  if (!PositionLoadType(type, sample, window)) return false;
  // The number of points shown is counted over every sample of the chosen type.
  const std::optional<int> count = PositionLoadNumberofPositions(type);
  if (!count) return false;
  window.NumberOfPositions = *count;
  return true;
}

bool PositionLoad(SampleWindowModel& window) {
  if (!PositionEnsureFile()) return false;
  const std::optional<int16_t> last = PositionGetLastType();
  if (!last) return false;
  // Any type other than standard, unknown or wavescan, including 0 from an empty table, shows all
  // types.
  const int16_t type =
      *last == SampleTypeStandard || *last == SampleTypeUnknown || *last == SampleTypeWavescan
          ? *last
          : int16_t{0};
  // The labels are cleared first so that a type with no samples leaves none of the previous
  // sample's labels behind.
  clearLabels(window);
  return PositionSelectOption(type, window);
}

bool PositionLoadType(int16_t type, PositionSample& sample, SampleWindowModel& window) {
  if (!PositionEnsureFile()) return false;
  window.Option = type;
  if (!PositionLoadList(type, ListMode::RowsWithFiducial, window)) return false;
  SampleListModel& list = window.List;
  // An empty list leaves no sample shown and no labels, and counts as success.
  if (list.Entries.empty()) {
    clearShownSample(window);
    clearLabels(window);
    return true;
  }
  const int last = static_cast<int>(list.Entries.size()) - 1;
  // The last entry in the sorted list is selected and shown; its Data is a row because the list
  // was loaded with rows.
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

// Type 0 counts the points of every sample with a positive type; any other type counts only that
// type's points.
std::optional<int> PositionLoadNumberofPositions(int16_t type) {
  const QString title = QStringLiteral("PositionLoadNumberofPositions");
  int count = 0;
  if (!db::runRead(PositionDatabasePath(), title, [&](Connection& db) {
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
        if (!n) return Outcome::engine(db);
        count = static_cast<int>(n->value_or(0));
        return Outcome::success();
      }))
    return std::nullopt;
  return count;
}

// ---------------------------------------------------------------- going to a point

namespace {

bool goTo(const StagePoint& p) {
  // The stored values are checked first; the current position is loaded, then the target, and only
  // then is the move started.
  if (!MoveCheckStoredStage({p.X, p.Y, p.Z, p.W}, QStringLiteral("PositionGotoPosition")))
    return false;
  if (!MoveLoadCurrent()) return false;
  MoveLoadStage({p.X, p.Y, p.Z, p.W});
  return MoveStartMove(false);
}

// The index if it names an existing grid row, else -1.
int validRow(const PointGridModel& grid, int index) {
  return index >= 0 && index < static_cast<int>(grid.Rows.size()) ? index : -1;
}

}  // namespace

bool PositionGotoPosition(int16_t row, SampleWindowModel& window) {
  const PointGridModel& grid = window.Grid;
  if (grid.Rows.empty()) return true;
  // The current row is preferred, with the selected row as fallback; with neither valid, nothing
  // moves and true is returned.
  int index = validRow(grid, grid.CurrentRow);
  if (index < 0) index = validRow(grid, grid.SelectedRow);
  if (index < 0) return true;
  StagePoint point;
  // The stored values, read and closed before the instrument is asked anything.
  if (!PositionGetPosition(row, grid.Rows[static_cast<size_t>(index)].Number, point)) return false;
  return goTo(point);
}

bool PositionGotoPosition2(SampleWindowModel& window) {
  const PointGridModel& grid = window.Grid;
  const int index = validRow(grid, grid.SelectedRow);
  if (index < 0) return true;
  // Unlike PositionGotoPosition, this uses the grid's own values and only the selected row,
  // without reading the file.
  return goTo(grid.Rows[static_cast<size_t>(index)].Point);
}

// ---------------------------------------------------------------- Edit Position Sample

std::optional<std::vector<SetupEntry>> PositionEditGetSetupNumbers(const QString& file) {
  // The file's version must pass the acquisition check before its setups are read.
  if (!FileInfoGetVersion(file, QString::fromLatin1(KindAcquisition))) return std::nullopt;
  std::vector<SetupEntry> entries;
  if (!db::runRead(file, QStringLiteral("PositionEditGetSetupNumbers"), [&](Connection& db) {
        std::optional<Statement> st =
            db.prepare("SELECT SetupRowOrder, SetupRowDescription FROM SamSetup ORDER BY rowid");
        if (!st || !eachRow(*st, [&](Statement& r) {
              const int16_t n = r.int16("SetupRowOrder");
              // Each entry shows the setup number and its trimmed description, and keeps the
              // number as its value; the order is the table's rowid order.
              entries.push_back(
                  {plainForm(n) + QLatin1Char(' ') + r.text("SetupRowDescription").trimmed(), n});
            }))
          return Outcome::engine(db);
        return Outcome::success();
      }))
    return std::nullopt;
  return entries;
}

EditSampleForm PositionEditLoad(const PositionSample& sample) {
  EditSampleForm form;
  form.FiducialSet = sample.FiducialSet;
  // The numbers are shown with storedValueText, so PositionEditSave can read them back with
  // typedNumber.
  form.KiloVolts = storedValueText(sample.KiloVolts);
  form.TakeOff = storedValueText(sample.TakeOff);
  form.BeamCurrent = storedValueText(sample.BeamCurrent);
  form.BeamSize = storedValueText(sample.BeamSize);
  // Any nonzero method ticks the box; saving writes 1 or 0 back.
  form.UseColumnConditionString = sample.ColumnConditionMethod != 0;
  form.ColumnConditionString = sample.ColumnConditionString;
  form.SetupNumberText = plainForm(sample.SetupNumber);
  form.FileSetupName = sample.FileSetupName;
  form.FileSetupNumber = plainForm(sample.FileSetupNumber);
  form.Magnification = storedValueText(sample.Magnification);
  for (int k = 0; k < 4; ++k)
    form.BeamCenter[static_cast<size_t>(k)] =
        storedValueText(sample.BeamCenter[static_cast<size_t>(k)]);
  form.Name = sample.Name;
  form.Description = sample.Description;
  return form;
}

bool PositionEditSave(const EditSampleForm& form, PositionSample& sample) {
  const QString title = QStringLiteral("PositionEditSave");
  const QString file = PositionDatabasePath();

  // Fiducial set 0 is accepted without a lookup; any other set must have at least one row in the
  // Fiducial table. This check runs in its own read before the other checks.
  if (form.FiducialSet != 0) {
    if (!db::runRead(file, title, [&](Connection& db) {
          const auto set =
              queryInteger(db, "SELECT FidSetNumber FROM Fiducial WHERE FidSetNumber = ?1 LIMIT 1",
                           {form.FiducialSet});
          if (!set) return Outcome::engine(db);
          if (!set->has_value())
            return Outcome::refusal(QStringLiteral("Fiducial set number ") + sb(form.FiducialSet) +
                                    QStringLiteral(" was not found in ") + file);
          return Outcome::success();
        }))
      return false;
  }
  // Checks run in form order and stop at the first failure, so the operator sees one message at a
  // time and nothing is written.
  if (!typedInRange(form.KiloVolts, 1.0f, 50.0f))
    return failWarning(form.KiloVolts + QStringLiteral(" kilovolts is out of range!"), title);
  if (!typedInRange(form.TakeOff, 1.0f, 90.0f))
    return failWarning(form.TakeOff + QStringLiteral(" takeoff is out of range!"), title);
  if (!typedInRange(form.BeamCurrent, 0.01f, 1000.0f))
    return failWarning(QStringLiteral("Beam current is out of range!"), title);
  if (!typedInRange(form.BeamSize, 0.0f, 500.0f))
    return failWarning(QStringLiteral("Beam size is out of range!"), title);
  if (form.UseColumnConditionString && form.ColumnConditionString.trimmed().isEmpty())
    return failWarning(QStringLiteral("Column condition string is blank"), title);

  std::optional<float> setup;
  // A setup picked from the list wins over the typed text.
  if (form.SelectedSetup)
    setup = static_cast<float>(*form.SelectedSetup);
  else
    setup = typedNumber(form.SetupNumberText);
  // The setup must be a whole number from 0 to 32767: "12" and "12.0" pass, while "12.5" and "-1"
  // are refused.
  if (!setup || *setup < 0.0f || *setup > static_cast<float>(MaxInt16) ||
      *setup != std::trunc(*setup))
    return failWarning(QStringLiteral("Setup number is invalid for this run"), title);
  // The trimmed name is stored; an empty name means no file setup, and any other name must be an
  // existing file.
  const QString fileSetupName = form.FileSetupName.trimmed();
  if (!fileSetupName.isEmpty() && !QFileInfo(fileSetupName).isFile())
    return failWarning(QStringLiteral("File setup name does not exist"), title);
  const std::optional<float> fileSetupNumber = typedNumber(form.FileSetupNumber);
  // The file setup number must be a whole number from 0 to 2000.
  if (!fileSetupNumber || *fileSetupNumber < 0.0f || *fileSetupNumber > 2000.0f ||
      *fileSetupNumber != std::trunc(*fileSetupNumber))
    return failWarning(QStringLiteral("File setup number is out of range"), title);
  if (!typedInRange(form.Magnification, 10.0f, 10000.0f))
    return failWarning(QStringLiteral("Magnification is out of range!"), title);

  // Starts from the stored centre, so an axis that is skipped keeps its old value.
  std::array<float, 4> center = sample.BeamCenter;
  const MotorLayout layout = MotorLayout::current();
  const char* axisNames[] = {"X", "Y", "Z", "W"};
  for (int k = 0; k < 4; ++k) {
    // Z is taken from its box only on a stage with a Z motor; W is checked
    // only on a stage with a W motor.
    if (k == 2 && !layout.hasAxis(Axis::Z)) continue;
    const std::optional<float> v = typedNumber(form.BeamCenter[static_cast<size_t>(k)]);
    // X and Y are bounds-checked only on a stage with at least two axes, Z with three, and W with
    // four; an unchecked axis must still be a number. Example: on a two-axis stage without Z, X
    // and Y are checked, Z is kept, and W is taken as typed.
    const bool checked = k < 2 ? layout.Stage >= 2 : layout.Stage >= k + 1;
    const bool inBounds = v && (!checked || MiscMotorInBounds(layout.stageMotorAt(k), *v));
    if (!inBounds)
      return failWarning(QStringLiteral("Beam Center ") + str(axisNames[k]) +
                             QStringLiteral(" position is out of range!"),
                         title);
    center[static_cast<size_t>(k)] = *v;
  }

  // Built on a copy so the caller's sample changes only after the write succeeds; row, type,
  // number and multiple setups are carried over from it.
  PositionSample edited = sample;
  edited.FiducialSet = form.FiducialSet;
  // The number fields are parsed again from the same texts the range checks accepted above.
  edited.KiloVolts = *typedNumber(form.KiloVolts);
  edited.TakeOff = *typedNumber(form.TakeOff);
  edited.BeamCurrent = *typedNumber(form.BeamCurrent);
  edited.BeamSize = *typedNumber(form.BeamSize);
  edited.ColumnConditionMethod = form.UseColumnConditionString ? 1 : 0;
  edited.ColumnConditionString = form.ColumnConditionString;
  edited.SetupNumber = static_cast<int16_t>(*setup);
  edited.FileSetupName = fileSetupName;
  edited.FileSetupNumber = static_cast<int16_t>(*fileSetupNumber);
  edited.Magnification = *typedNumber(form.Magnification);
  edited.BeamCenter = center;
  edited.Name = form.Name;
  edited.Description = form.Description;
  if (!PositionEditSample(sample.Row, edited)) return false;
  sample = std::move(edited);
  // Set only after a successful save, so a failed save does not ask for a refresh.
  positionState().AutomateWindowRefresh = true;
  return true;
}

}  // namespace zalto
