/*
 * Stores position samples, their multiple setups, their stage points and their Digitize boundary
 * rows in the position database, and reads them back. Each public routine opens the file through
 * db::runRead, db::runWrite or runPositionWrite and does its queries inside a lambda that returns
 * an Outcome. Results go into locals, and the caller's outputs are set only after the run
 * succeeds. The dbrows helpers turn Sample and Position rows into PositionSample and StagePoint
 * values. A point is checked against the motor limits by pointRefusal before any file is opened.
 * The process-wide PositionState holds the highest unknown and wavescan numbers and the current
 * setups that new samples take.
 */
#include "positiondb/positionstore.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/failure.h"
#include "base/misc.h"
#include "base/numberforms.h"
#include "base/processstate.h"
#include "base/rounding.h"
#include "base/settingvalues.h"
#include "config/motorlayout.h"
#include "config/tables.h"
#include "instrument/lookups.h"
#include "positiondb/correctionjournal.h"
#include "positiondb/databasefile.h"
#include "positiondb/dbengine.h"
#include "positiondb/dbrows.h"
#include "positiondb/newsample.h"

namespace zalto {

// ---------------------------------------------------------------- reading rows

namespace dbrows {

using db::Connection;
using db::Statement;

// Binds values to parameters 1, 2, … in list order and steps once. It returns the first column of
// the first row, or nullopt when there is no row; any further rows are ignored. mustBeOk runs
// after the single step.
std::optional<long long> queryInteger(Connection& db, std::string_view sql,
                                      std::initializer_list<long long> values) {
  Statement st = db.mustPrepare(sql);
  int index = 1;
  for (long long v : values) st.bind(index++, v);
  std::optional<long long> value;
  if (st.mustStep() == Statement::Step::Row) value = st.int64At(0);
  st.mustBeOk();
  return value;
}

// Only whether a row comes back matters; the selected 1 is never read.
bool sampleExists(Connection& db, int16_t row) {
  return queryInteger(db, "SELECT 1 FROM Sample WHERE RowOrder = ?1 LIMIT 1", {row}).has_value();
}

// Maps columns by name. MultipleSetups stays empty and FiducialSetDescription is not set.
// readSample adds the multiple setups for callers that need them.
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
  s.BeamCenter = {st.single("BeamCenterX"), st.single("BeamCenterY"), st.single("BeamCenterZ"),
                  st.single("BeamCenterW")};
  s.ColumnConditionMethod = st.int16("ColumnConditionMethods");
  s.ColumnConditionString = st.text("ColumnConditionStrings");
  return s;
}

// PosOrder is not read here; readPoints pairs it with the point.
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

// If several Sample rows share this RowOrder, only the first one returned is kept. A missing
// sample gives nullopt before the Multiple table is queried.
std::optional<PositionSample> readSample(Connection& db, int16_t row) {
  std::optional<PositionSample> sample;
  Statement st = db.mustPrepare("SELECT * FROM Sample WHERE RowOrder = ?1");
  st.bind(1, row);
  st.forEachRow([&](Statement& r) {
    if (!sample) sample = sampleFrom(r);
  });
  if (!sample) return std::nullopt;
  // Ordering by rowid after MulOrder keeps rows with equal MulOrder in insertion order.
  Statement mul = db.mustPrepare(
      "SELECT MultipleSetupNumbers FROM Multiple WHERE MulToRow = ?1 ORDER BY MulOrder ASC, rowid");
  mul.bind(1, row);
  sample->MultipleSetups.clear();
  mul.forEachRow([&](Statement& r) { sample->MultipleSetups.push_back(r.int16At(0)); });
  sample->Row = row;
  return sample;
}

// Returns every Position row of the row, including PosOrder 0, ordered by PosOrder then rowid. It
// does not check that the sample exists, so an unknown row gives an empty vector.
std::vector<NumberedPoint> readPoints(Connection& db, int16_t row) {
  std::vector<NumberedPoint> points;
  Statement st =
      db.mustPrepare("SELECT * FROM Position WHERE PosToRow = ?1 ORDER BY PosOrder, rowid");
  st.bind(1, row);
  st.forEachRow([&](Statement& r) { points.push_back({r.int16("PosOrder"), pointFrom(r)}); });
  return points;
}

QString sampleRowNotFoundIn(int16_t row, const QString& file) {
  return QStringLiteral("Position sample row ") + signBlank(row) +
         QStringLiteral(" was not found in ") + file;
}

}  // namespace dbrows

namespace {

using db::Connection;
using db::Outcome;
using db::Statement;
using namespace dbrows;

// Process-wide state behind positionState(); resetPositionState puts every field back to its
// default.
PositionState g_state;

// 32767, the ceiling for rows, numbers, MulOrder and boundary counts stored as 16-bit values.
constexpr int MaxInt16 = std::numeric_limits<int16_t>::max();

// Field widths of the texts.
constexpr int NamesWidth = 64;
// Widths are counted in characters as cutTo counts them, not in UTF-16 units.
constexpr int DescriptionsWidth = 255;
constexpr int FileSetupNamesWidth = 128;
constexpr int ColumnConditionStringsWidth = 64;

// The first n characters of text. The engine counts characters, not UTF-16
// units, so a pair of surrogates counts once and is never split.
QString cutTo(const QString& text, int n) {
  // Worked case with n = 2 and the text "a", a surrogate pair, "b": the first count moves i from 0
  // to 1, the second moves it to 3 past the pair, and left(3) keeps "a" and the whole pair. A high
  // surrogate with no low one after it counts alone, and n ≤ 0 gives an empty string.
  qsizetype i = 0;
  for (int count = 0; i < text.size() && count < n; ++count) {
    const bool pair =
        text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
    i += pair ? 2 : 1;
  }
  return text.left(i);
}

// Short form that widens int16 and int arguments to long long for the messages.
QString sb(long long value) { return signBlank(value); }

// Writes the multiple setups of the sample at row with MulOrder 1 to n.
Outcome insertMultiple(Connection& db, int16_t row, const std::vector<int16_t>& setups) {
  // An empty list writes nothing and succeeds.
  if (setups.empty()) return Outcome::success();
  // Refusing above 32767 keeps every MulOrder, bound as i + 1, within 1 to 32767.
  if (setups.size() > static_cast<size_t>(MaxInt16))
    return Outcome::refusal(QStringLiteral("Too many multiple setups (at most %1)").arg(MaxInt16));
  Statement st = db.mustPrepare(
      "INSERT INTO Multiple (MulToRow, MulOrder, MultipleSetupNumbers) VALUES (?1, ?2, ?3)");
  // The one statement is rebound in full on each run, so no value carries over from the previous
  // setup.
  for (size_t i = 0; i < setups.size(); ++i)
    st.bind(1, row).bind(2, static_cast<int>(i + 1)).bind(3, setups[i]).mustRun();
  return Outcome::success();
}

// The fields of a sample other than its row, type and number, bound from
// parameter first on, in the order the INSERT and UPDATE name them.
void bindSampleFields(Statement& st, int first, const PositionSample& s) {
  // With first = 4 (INSERT) the fields take ?4 to ?20, and with first = 2 (UPDATE) they take ?2 to
  // ?18. Both SQL column lists must keep this order: FiducialSets, SetupNumbers, four beam values,
  // four texts, Magnification, four beam-centre values, FileSetupNumbers, ColumnConditionMethods.
  // Texts are cut to their column widths here, so callers may pass longer ones.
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
float storedW(float w) { return roundHalfUp(w); }

// The refusals of a point before anything is opened: each stage axis within
// its motor's limits, then the grain number.
std::optional<QString> pointRefusal(const StagePoint& p) {
  // Values are indexed 0 to 3 for X to W, while axes are numbered from 1, hence values[i - 1].
  const std::array<float, 4> values{p.X, p.Y, p.Z, p.W};
  const MotorLayout layout = MotorLayout::current();
  // Only axes 1 to layout.Stage are checked, in X, Y, Z, W order. With layout.Stage = 2, Z and W
  // are never checked. The first axis out of bounds gives the refusal, which names that motor's
  // low and high limits.
  for (int i = 1; i <= layout.Stage; ++i) {
    const int motor = layout.stageMotor(static_cast<Axis>(i));
    if (!MiscMotorInBounds(motor, values[i - 1])) {
      return QStringLiteral("Position ") + signBlank(values[i - 1]) +
             QStringLiteral(" is out of bounds for motor ") + sb(i) +
             QStringLiteral(" (must be between ") + signBlank(tables().MotLoLimits[motor]) +
             QStringLiteral(" and ") + signBlank(tables().MotHiLimits[motor]) + QStringLiteral(")");
    }
  }
  // Zero and negative grain numbers are refused; a default StagePoint has grain number 1 and
  // passes.
  if (p.GrainNumber <= 0)
    return QStringLiteral("Grain number ") + sb(p.GrainNumber) + QStringLiteral(" is invalid");
  return std::nullopt;
}

// Shared by the three routines that add points. Each prepares it once per transaction and rebinds
// it for every point.
constexpr std::string_view InsertPositionSql =
    "INSERT INTO Position (PosToRow, PosOrder, StageX, StageY, StageZ, StageW, GrainNumber, "
    "AutoFocus) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";

// Appends one point; during a run it is recorded as an added point.
void insertPoint(Connection& db, Statement& st, const CorrectionRecorder& recorder, int16_t row,
                 int16_t number, const StagePoint& p) {
  // W is rounded once, and that same value is written and handed to the recorder, so the journal
  // and the row agree; X, Y and Z go to both unchanged.
  const float w = storedW(p.W);
  st.bind(1, row)
      .bind(2, number)
      .bind(3, p.X)
      .bind(4, p.Y)
      .bind(5, p.Z)
      .bind(6, w)
      .bind(7, p.GrainNumber)
      .bind(8, p.AutoFocus)
      .mustRun();
  recorder.record(db, {CorrectionKind::AddedPoint, row, number, std::nullopt, {p.X, p.Y, p.Z, w}});
}

QString sampleNotFoundIn(const QString& file) {
  return QStringLiteral("Position sample not found in ") + file;
}

// Runs sql (one row parameter) in a write body.
void runForRow(Connection& db, std::string_view sql, int16_t row) {
  // Binds only ?1, so sql must use the row as its single parameter, as every delete keyed by a
  // sample row here does.
  db.mustPrepare(sql).bind(1, row).mustRun();
}

}  // namespace

// ---------------------------------------------------------------- state

PositionState& positionState() { return g_state; }
// Replaces every field, including the refresh flags and the current setups, with its default.
void resetPositionState() { g_state = PositionState{}; }
const ProcessStateEntry g_processStateEntry{"PositionState", &resetPositionState};

// Type 0 and any unlisted type give an empty string.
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

// ---------------------------------------------------------------- samples

PositionSample PositionCurrentSample(int16_t type) {
  // Row, Number, Name, Description, FiducialSet, Magnification and BeamCenter keep their defaults
  // for the caller to fill. The column and beam values come from the settings, and the setups come
  // from the current choices in PositionState.
  const Settings& s = settings();
  const PositionState& state = positionState();
  PositionSample sample;
  sample.Type = type;
  sample.TakeOff = s.Takeoff;
  sample.KiloVolts = s.KiloVolts;
  sample.BeamCurrent = s.BeamCurrent;
  sample.BeamSize = s.BeamSize;
  sample.ColumnConditionMethod = s.ColumnConditionMethod;
  sample.ColumnConditionString = s.ColumnConditionString;
  sample.SetupNumber = state.CurrentSampleSetupNumber;
  sample.FileSetupName = state.CurrentFileSetupName;
  sample.FileSetupNumber = state.CurrentFileSetupNumber;
  sample.MultipleSetups = state.CurrentMultipleSetups;
  return sample;
}

// Only SampleTypeUnknown uses the unknown counter; every other type, standards included, advances
// the wavescan counter. Each successful call raises the counter, e.g. a highest of 41 returns 42
// and leaves 42 stored. At 32767 it warns and returns nullopt without changing the counter.
std::optional<int16_t> PositionNextSampleNumber(int16_t type, const QString& title) {
  PositionState& state = positionState();
  int16_t& highest =
      type == SampleTypeUnknown ? state.HighestUnknownNumber : state.HighestWavescanNumber;
  if (highest >= 32767) {
    (void)failWarning(QStringLiteral("No more sample numbers are available"), title);
    return std::nullopt;
  }
  return ++highest;
}

std::optional<int16_t> PositionGetNewRow() {
  const QString title = QStringLiteral("PositionGetNewRow");
  int16_t next = 1;
  const bool ok = db::runRead(PositionDatabasePath(), title, [&](Connection& db) {
    // Row 0 is left out, but negative rows are not.
    const std::optional<long long> highest = queryInteger(
        db, "SELECT RowOrder FROM Sample WHERE RowOrder <> 0 ORDER BY RowOrder DESC LIMIT 1", {});
    // No non-zero row at all leaves next at 1.
    if (!highest) return Outcome::success();
    // A highest row of 32767 leaves nothing to add one to, so the run is refused.
    if (*highest >= MaxInt16)
      return Outcome::refusal(
          QStringLiteral("No new position sample row is left: the highest row is") + sb(*highest) +
          QStringLiteral(" and rows cannot go beyond") + sb(MaxInt16) +
          QStringLiteral(". Please export unused samples to .POS files and delete them from the "
                         "position database and try again."));
    // The max with 1 keeps new rows positive: a highest row of 7 gives 8, and a highest row of -5
    // gives 1.
    next = static_cast<int16_t>(std::max<long long>(*highest + 1, 1));
    return Outcome::success();
  });
  if (!ok) return std::nullopt;
  return next;
}

namespace {

// The checks and inserts of a new sample with its multiple setups.
Outcome insertSample(Connection& db, int16_t row, const PositionSample& sample) {
  // Only samples of non-zero type count toward the limit; rows of type 0 do not.
  if (queryInteger(db, "SELECT COUNT(*) FROM Sample WHERE Types <> 0", {}).value_or(0) >=
      MaxPositionSamples)
    return Outcome::refusal(QStringLiteral(
        "Too many position samples are in the position database. Please export unused samples "
        "to .POS files and delete them from the position database and try again."));
  // Only standards must have a unique Number; unknowns and wavescans may share one.
  if (sample.Type == SampleTypeStandard &&
      queryInteger(db, "SELECT 1 FROM Sample WHERE Types = ?1 AND Numbers = ?2 LIMIT 1",
                   {SampleTypeStandard, sample.Number}))
    return Outcome::refusal(QStringLiteral("Position standard ") + sb(sample.Number) +
                            QStringLiteral(" already exists"));
  // All three checks run before any insert, so a refusal here has inserted nothing in this
  // transaction.
  if (sampleExists(db, row))
    return Outcome::refusal(QStringLiteral("Position sample already exists"));

  Statement st = db.mustPrepare(
      "INSERT INTO Sample (RowOrder, Numbers, Types, FiducialSets, SetupNumbers, TakeOffs, "
      "KiloVolts, BeamCurrents, BeamSizes, Names, Descriptions, FileSetupNames, "
      "ColumnConditionStrings, Magnification, BeamCenterX, BeamCenterY, BeamCenterZ, "
      "BeamCenterW, FileSetupNumbers, ColumnConditionMethods) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
      "?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20)");
  st.bind(1, row).bind(2, sample.Number).bind(3, sample.Type);
  bindSampleFields(st, 4, sample);
  st.mustRun();
  // The multiple setups go in after the Sample row, and their outcome, a refusal included, becomes
  // the outcome of the whole insert.
  return insertMultiple(db, row, sample.MultipleSetups);
}

}  // namespace

bool PositionAddSample(int16_t row, const PositionSample& sample) {
  const QString title = QStringLiteral("PositionAddSample");
  return db::runWrite(PositionDatabasePath(), title, title,
                      [&](Connection& db) { return insertSample(db, row, sample); });
}

// Reads into a local, so the caller's sample is left unchanged when the read fails or is refused.
bool PositionGetSample(int16_t row, PositionSample& sample) {
  const QString title = QStringLiteral("PositionGetSample");
  const QString file = PositionDatabasePath();
  PositionSample read;
  const bool ok = db::runRead(file, title, [&](Connection& db) {
    std::optional<PositionSample> found = readSample(db, row);
    if (!found) return Outcome::refusal(sampleRowNotFoundIn(row, file));
    read = std::move(*found);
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
    // Checked first so that an unknown row gives a message instead of an UPDATE that changes
    // nothing.
    if (!sampleExists(db, row))
      return Outcome::refusal(QStringLiteral("Position sample row ") + sb(row) +
                              QStringLiteral(" was not found"));
    Statement st = db.mustPrepare(
        "UPDATE Sample SET FiducialSets = ?2, SetupNumbers = ?3, TakeOffs = ?4, KiloVolts = ?5, "
        "BeamCurrents = ?6, BeamSizes = ?7, Names = ?8, Descriptions = ?9, FileSetupNames = ?10, "
        "ColumnConditionStrings = ?11, Magnification = ?12, BeamCenterX = ?13, BeamCenterY = ?14, "
        "BeamCenterZ = ?15, BeamCenterW = ?16, FileSetupNumbers = ?17, "
        "ColumnConditionMethods = ?18 WHERE RowOrder = ?1");
    st.bind(1, row);
    bindSampleFields(st, 2, sample);
    st.mustRun();
    // Replacing the setups by delete then insert renumbers MulOrder 1 to n in the new list's
    // order.
    runForRow(db, "DELETE FROM Multiple WHERE MulToRow = ?1", row);
    return insertMultiple(db, row, sample.MultipleSetups);
  });
}

std::optional<int16_t> PositionDeleteSample(int16_t row) {
  const QString title = QStringLiteral("PositionDeleteSample");
  const QString file = PositionDatabasePath();
  int16_t type = 0;
  const bool ok = db::runWrite(file, title, title, [&](Connection& db) {
    // The type is read before the deletes so the caller can be told what was removed; a missing
    // row refuses before anything is deleted.
    const std::optional<long long> found =
        queryInteger(db, "SELECT Types FROM Sample WHERE RowOrder = ?1", {row});
    if (!found) return Outcome::refusal(QStringLiteral("Position sample is not found in ") + file);
    type = static_cast<int16_t>(*found);
    // All four deletes run in the one write body. Tables holding no rows for this sample simply
    // lose nothing.
    for (std::string_view sql :
         {"DELETE FROM Sample WHERE RowOrder = ?1", "DELETE FROM Position WHERE PosToRow = ?1",
          "DELETE FROM Multiple WHERE MulToRow = ?1",
          "DELETE FROM Digitize WHERE DigitizeToRow = ?1"})
      runForRow(db, sql, row);
    return Outcome::success();
  });
  if (!ok) return std::nullopt;
  return type;
}

// ---------------------------------------------------------------- points

std::optional<QString> PositionPointRefusal(const StagePoint& point) { return pointRefusal(point); }

bool PositionAddPosition(int16_t row, int16_t number, const StagePoint& point) {
  const QString title = QStringLiteral("PositionAddPosition");
  // The check happens before the file is opened; a refusal returns whatever failWarning returns.
  if (const std::optional<QString> refusal = pointRefusal(point))
    return failWarning(*refusal, title);
  const QString file = PositionDatabasePath();
  return runPositionWrite(title, title, number,
                          [&](Connection& db, const CorrectionRecorder& recorder) {
                            // No check is made that the number is unused, so adding one twice
                            // leaves two rows with that PosOrder, which PositionGetPosition then
                            // refuses as duplicates.
                            if (!sampleExists(db, row))
                              return Outcome::refusal(sampleNotFoundIn(file));
                            Statement st = db.mustPrepare(InsertPositionSql);
                            insertPoint(db, st, recorder, row, number, point);
                            return Outcome::success();
                          });
}

bool PositionAddPositions(int16_t row, std::span<const NumberedPoint> points) {
  const QString title = QStringLiteral("PositionAddPositions");
  // Every point is checked before the file is opened, so one bad point stores none of them.
  for (const NumberedPoint& p : points) {
    if (const std::optional<QString> refusal = pointRefusal(p.Point))
      return failWarning(*refusal, title);
  }
  const QString file = PositionDatabasePath();
  // The first point's number, or 0 for an empty span. An empty span still opens the file and
  // checks the sample, then writes nothing.
  const int16_t first = points.empty() ? int16_t{0} : points.front().Number;
  return runPositionWrite(title, title, first,
                          [&](Connection& db, const CorrectionRecorder& recorder) {
                            if (!sampleExists(db, row))
                              return Outcome::refusal(sampleNotFoundIn(file));
                            Statement st = db.mustPrepare(InsertPositionSql);
                            for (const NumberedPoint& p : points)
                              insertPoint(db, st, recorder, row, p.Number, p.Point);
                            return Outcome::success();
                          });
}

bool PositionAddSampleWithPositions(int16_t row, const PositionSample& sample,
                                    std::span<const NumberedPoint> points) {
  // The write is titled as PositionAddSample, while point refusals are titled
  // PositionAddPositions, as each separate call would title them.
  const QString title = QStringLiteral("PositionAddSample");
  for (const NumberedPoint& p : points) {
    if (const std::optional<QString> refusal = pointRefusal(p.Point))
      return failWarning(*refusal, QStringLiteral("PositionAddPositions"));
  }
  const int16_t first = points.empty() ? int16_t{0} : points.front().Number;
  return runPositionWrite(title, title, first,
                          [&](Connection& db, const CorrectionRecorder& recorder) {
                            Outcome added = insertSample(db, row, sample);
                            // A refused sample returns before any point is inserted.
                            if (!added.succeeded()) return added;
                            Statement st = db.mustPrepare(InsertPositionSql);
                            for (const NumberedPoint& p : points)
                              insertPoint(db, st, recorder, row, p.Number, p.Point);
                            return Outcome::success();
                          });
}

bool PositionGetPosition(int16_t row, int16_t number, StagePoint& point) {
  const QString title = QStringLiteral("PositionGetPosition");
  const QString file = PositionDatabasePath();
  StagePoint read;
  const bool ok = db::runRead(file, title, [&](Connection& db) {
    if (!sampleExists(db, row)) return Outcome::refusal(sampleRowNotFoundIn(row, file));
    // Number 0 takes the first point in PosOrder, rowid order whose PosOrder is not 0. Because of
    // LIMIT 1, found can only be 0 or 1 in that case.
    Statement st =
        number == 0
            ? db.mustPrepare(
                  "SELECT * FROM Position WHERE PosToRow = ?1 AND PosOrder <> 0 "
                  "ORDER BY PosOrder, rowid LIMIT 1")
            : db.mustPrepare("SELECT * FROM Position WHERE PosToRow = ?1 AND PosOrder = ?2");
    st.bind(1, row);
    if (number != 0) st.bind(2, number);
    int found = 0;
    // Every matching row is counted but only the first is kept, so the checks below can tell none,
    // one and several apart.
    st.forEachRow([&](Statement& r) {
      if (found++ == 0) read = pointFrom(r);
    });
    if (found == 0)
      return Outcome::refusal(QStringLiteral("No position data was found for grid row ") +
                              sb(number) + QStringLiteral(" of position sample row ") + sb(row) +
                              QStringLiteral(" in ") + file);
    // Several rows with the same non-zero PosOrder are refused rather than returning one of them.
    if (found > 1)
      return Outcome::refusal(QStringLiteral("Duplicate positions for position sample row ") +
                              sb(row) + QStringLiteral(" for grid row ") + sb(number) +
                              QStringLiteral(" in ") + file);
    return Outcome::success();
  });
  if (!ok) return false;
  point = read;
  return true;
}

// The sample's existence is not checked, so an unknown row gives empty arrays. Points with
// PosOrder 0 are included.
std::optional<SamplePoints> PositionGetSampleDataOnly(int16_t row) {
  const QString title = QStringLiteral("PositionGetSampleDataOnly");
  std::vector<NumberedPoint> rows;
  if (!db::runRead(PositionDatabasePath(), title, [&](Connection& db) {
        rows = readPoints(db, row);
        return Outcome::success();
      }))
    return std::nullopt;
  SamplePoints points;
  for (const NumberedPoint& r : rows) {
    points.X.push_back(r.Point.X);
    points.Y.push_back(r.Point.Y);
    points.Z.push_back(r.Point.Z);
    points.W.push_back(r.Point.W);
    points.Numbers.push_back(r.Number);
  }
  return points;
}

// Counts every Position row of the row, PosOrder 0 included; an unknown row gives 0, not a
// refusal.
std::optional<int> PositionGetNumberOfRows(int16_t row) {
  const QString title = QStringLiteral("PositionGetNumberOfRows");
  int count = 0;
  if (!db::runRead(PositionDatabasePath(), title, [&](Connection& db) {
        count = static_cast<int>(
            queryInteger(db, "SELECT COUNT(*) FROM Position WHERE PosToRow = ?1", {row})
                .value_or(0));
        return Outcome::success();
      }))
    return std::nullopt;
  return count;
}

bool PositionDeleteSamplePositions(int16_t row, int16_t number) {
  const QString title = QStringLiteral("PositionDeleteSamplePositions");
  const QString file = PositionDatabasePath();
  return db::runWrite(file, title, title, [&](Connection& db) {
    if (!sampleExists(db, row)) return Outcome::refusal(sampleNotFoundIn(file));
    Statement del =
        number != 0 ? db.mustPrepare("DELETE FROM Position WHERE PosToRow = ?1 AND PosOrder = ?2")
                    : db.mustPrepare("DELETE FROM Position WHERE PosToRow = ?1");
    del.bind(1, row);
    if (number != 0) del.bind(2, number);
    del.mustRun();
    // Once no point is left, the boundary is removed too. Deleting point 3 of a sample whose only
    // point is 3 also clears its Digitize rows.
    if (!queryInteger(db, "SELECT 1 FROM Position WHERE PosToRow = ?1 LIMIT 1", {row}))
      runForRow(db, "DELETE FROM Digitize WHERE DigitizeToRow = ?1", row);
    return Outcome::success();
  });
}

std::optional<std::vector<PositionSample>> PositionGetBoundarySamples() {
  const QString title = QStringLiteral("PositionGetBoundarySamples");
  std::vector<PositionSample> samples;
  if (!db::runRead(PositionDatabasePath(), title, [&](Connection& db) {
        // The IN subquery returns each sample once, however many Digitize rows it has.
        // MultipleSetups stays empty because only sampleFrom fills these samples.
        Statement st = db.mustPrepare(
            "SELECT * FROM Sample WHERE RowOrder IN (SELECT DigitizeToRow FROM Digitize) "
            "ORDER BY RowOrder");
        st.forEachRow([&](Statement& r) { samples.push_back(sampleFrom(r)); });
        return Outcome::success();
      }))
    return std::nullopt;
  return samples;
}

bool PositionDigitize(BoundaryMode mode, int16_t row, BoundaryPoints& points) {
  const QString title = QStringLiteral("PositionDigitize");
  const QString file = PositionDatabasePath();
  // Any mode value other than Read or Replace, reachable only through a cast, is refused before
  // the file is opened.
  if (mode != BoundaryMode::Read && mode != BoundaryMode::Replace)
    return failWarning(QStringLiteral("Invalid mode") + sb(static_cast<int>(mode)), title);
  if (mode == BoundaryMode::Read) {
    BoundaryPoints read;
    // The boundary is read into a local, so the caller's points are replaced only when the read
    // succeeds.
    if (!db::runRead(file, title, [&](Connection& db) {
          if (!sampleExists(db, row)) return Outcome::refusal(sampleNotFoundIn(file));
          Statement st = db.mustPrepare(
              "SELECT * FROM Digitize WHERE DigitizeToRow = ?1 ORDER BY DigitizeOrder ASC, rowid");
          st.bind(1, row);
          st.forEachRow([&](Statement& r) {
            read.X.push_back(r.single("StageX"));
            read.Y.push_back(r.single("StageY"));
            read.Z.push_back(r.single("StageZ"));
            read.W.push_back(r.single("StageW"));
          });
          return Outcome::success();
        }))
      return false;
    points = std::move(read);
    return true;
  }
  // X sets the count. Y, Z and W must be at least as long, and any extra entries are ignored.
  const int count = points.count();
  if (count > MaxInt16 || static_cast<int>(points.Y.size()) < count ||
      static_cast<int>(points.Z.size()) < count || static_cast<int>(points.W.size()) < count)
    return failWarning(QStringLiteral("Invalid number of boundary points") + sb(count), title);
  return db::runWrite(file, title, title, [&](Connection& db) {
    if (!sampleExists(db, row)) return Outcome::refusal(sampleNotFoundIn(file));
    // The old boundary is deleted before the new one is written. A count of 0 therefore just
    // clears the boundary.
    runForRow(db, "DELETE FROM Digitize WHERE DigitizeToRow = ?1", row);
    Statement st = db.mustPrepare(
        "INSERT INTO Digitize (DigitizeToRow, DigitizeOrder, StageX, StageY, StageZ, StageW) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    for (int i = 0; i < count; ++i) {
      const size_t k = static_cast<size_t>(i);
      // DigitizeOrder runs from 1 to count in array order, matching the order of the read.
      st.bind(1, row)
          .bind(2, i + 1)
          .bind(3, points.X[k])
          .bind(4, points.Y[k])
          .bind(5, points.Z[k])
          .bind(6, points.W[k])
          .mustRun();
    }
    return Outcome::success();
  });
}

std::optional<StandardCheck> PositionCheckStandard(int16_t number) {
  const QString title = QStringLiteral("PositionCheckStandard");
  StandardCheck check;
  if (!db::runRead(PositionDatabasePath(), title, [&](Connection& db) {
        // Types = 1 is SampleTypeStandard. With several samples of the same standard number, the
        // lowest RowOrder is taken.
        const std::optional<long long> row = queryInteger(
            db, "SELECT RowOrder FROM Sample WHERE Types = 1 AND Numbers = ?1 ORDER BY RowOrder",
            {number});
        // A standard with no sample succeeds with Row 0 and Count 0.
        if (!row) return Outcome::success();
        check.Row = static_cast<int16_t>(*row);
        check.Count = static_cast<int>(
            queryInteger(db, "SELECT COUNT(*) FROM Position WHERE PosToRow = ?1", {check.Row})
                .value_or(0));
        return Outcome::success();
      }))
    return std::nullopt;
  return check;
}

std::optional<int16_t> PositionGetLastType() {
  const QString title = QStringLiteral("PositionGetLastType");
  const QString file = PositionDatabasePath();
  // A missing file gives a standard without opening anything. An existing file with no non-zero
  // row gives 0 through value_or.
  if (!QFileInfo::exists(file)) return SampleTypeStandard;
  int16_t type = 0;
  if (!db::runRead(file, title, [&](Connection& db) {
        type = static_cast<int16_t>(
            queryInteger(
                db, "SELECT Types FROM Sample WHERE RowOrder <> 0 ORDER BY RowOrder DESC LIMIT 1",
                {})
                .value_or(0));
        return Outcome::success();
      }))
    return std::nullopt;
  return type;
}

std::optional<PointExtent> PositionGetMinMax(int16_t row) {
  // Failures are reported by PositionGetSampleDataOnly; this only passes on its nullopt.
  const std::optional<SamplePoints> points = PositionGetSampleDataOnly(row);
  if (!points) return std::nullopt;
  PointExtent e;
  // Only X and Y are measured. With no points the fields keep their sentinels, so MinX > MaxX
  // marks an empty sample. With X values 3 and -1, MinX is -1 and MaxX is 3.
  for (int i = 0; i < points->count(); ++i) {
    const size_t k = static_cast<size_t>(i);
    e.MinX = std::min(e.MinX, points->X[k]);
    e.MaxX = std::max(e.MaxX, points->X[k]);
    e.MinY = std::min(e.MinY, points->Y[k]);
    e.MaxY = std::max(e.MaxY, points->Y[k]);
  }
  return e;
}

// ---------------------------------------------------------------- numbering

bool PositionChangeOrder2(int16_t row1, int16_t row2) {
  const QString title = QStringLiteral("PositionChangeOrder2");
  const QString file = PositionDatabasePath();
  // Both samples are looked at before any transaction begins.
  const auto typeOf = [](Connection& db, int16_t row) {
    // Nullopt when the row is missing; the type itself otherwise.
    return queryInteger(db, "SELECT Types FROM Sample WHERE RowOrder = ?1", {row});
  };
  const auto check = [&](Connection& db) {
    const std::optional<long long> t1 = typeOf(db, row1);
    if (!t1)
      return Outcome::refusal(QStringLiteral("Position sample one ") + sb(row1) +
                              QStringLiteral(" not found"));
    const std::optional<long long> t2 = typeOf(db, row2);
    if (!t2)
      return Outcome::refusal(QStringLiteral("Position sample two ") + sb(row2) +
                              QStringLiteral(" not found"));
    const auto unknownOrWavescan = [](long long t) {
      return t == SampleTypeUnknown || t == SampleTypeWavescan;
    };
    // Standards and other types are refused; a swap is only allowed within the unknowns or within
    // the wavescans.
    if (!unknownOrWavescan(*t1) || !unknownOrWavescan(*t2))
      return Outcome::refusal(QStringLiteral("Samples must be unknowns or wavescans"));
    if (*t1 != *t2) return Outcome::refusal(QStringLiteral("Both samples must be the same type"));
    return Outcome::success();
  };
  // The read-only check refuses a bad pair before any write transaction is opened.
  if (!db::runRead(file, title, check)) return false;
  return db::runWrite(file, title, title, [&](Connection& db) {
    // Another program may have changed the file between the two opens.
    const Outcome again = check(db);
    if (!again.succeeded()) return again;
    // The check just passed, so both rows exist; value_or(0) is only reached if a row has no
    // value.
    const long long n1 =
        queryInteger(db, "SELECT Numbers FROM Sample WHERE RowOrder = ?1", {row1}).value_or(0);
    const long long n2 =
        queryInteger(db, "SELECT Numbers FROM Sample WHERE RowOrder = ?1", {row2}).value_or(0);
    Statement st = db.mustPrepare("UPDATE Sample SET Numbers = ?1 WHERE RowOrder = ?2");
    // The two numbers are both read before either is written. With numbers 5 and 9, row1 ends with
    // 9 and row2 with 5. Passing the same row twice writes its own number back.
    st.bind(1, n2).bind(2, row1).mustRun();
    st.bind(1, n1).bind(2, row2).mustRun();
    return Outcome::success();
  });
}

}  // namespace zalto
