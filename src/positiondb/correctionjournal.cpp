/*
 * Keeps a journal of the coordinate changes made during a confirmation run, in a second database
 * file beside the position database, so that the run can be undone. JournalBeginRun adds a run row
 * and sets the shared g_state. While a run is active, runPositionWrite attaches the journal to
 * each position write, so the body's CorrectionRecorder records and the run's progress commit
 * together with the positions; JournalEndRun then closes the run. JournalLastRun and
 * JournalUndoRun read a run's records newest first and refuse the run if any record is damaged. A
 * sample counts as changed when any of its rows no longer holds what the run left there, and undo
 * restores only the unchanged samples. At start-up, super-journals that no live journal names are
 * removed, and runs that never ended are written to the log.
 */
#include "positiondb/correctionjournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <tuple>

#include "base/failure.h"
#include "base/log.h"
#include "base/numberforms.h"
#include "base/processstate.h"
#include "base/seams.h"
#include "config/motorlayout.h"
#include "instrument/lookups.h"
#include "positiondb/databasefile.h"
#include "positiondb/dbengine.h"
#include "positiondb/dbrows.h"

namespace zalto {

namespace {

using db::Connection;
using db::Outcome;
using db::Statement;
using Coordinates = std::array<float, 4>;

// Holds the active run's id (0 when there is none), its sample count and the progress set by
// JournalSetProgress; it is registered below so a process-state reset clears it.
CorrectionJournalState g_state;

// Runs has one row per run with its progress and flags, and Corrections has one row per changed
// key. The Before columns may be null (an added point) but the After columns may not. The index
// serves reading a run's records by RunId in Id order.
constexpr std::string_view CreateJournalSql =
    "CREATE TABLE Runs (RunId INTEGER PRIMARY KEY, StartedAt TEXT NOT NULL, EndedAt TEXT, "
    "Completed INTEGER NOT NULL DEFAULT 0, SampleCount INTEGER NOT NULL DEFAULT 0, "
    "SampleIndex INTEGER NOT NULL DEFAULT 0, PositionIndex INTEGER NOT NULL DEFAULT 0, "
    "Reported INTEGER NOT NULL DEFAULT 0, Undone INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE Corrections (Id INTEGER PRIMARY KEY, RunId INTEGER NOT NULL, "
    "RecordedAt TEXT NOT NULL, SampleRow INTEGER NOT NULL, PointNumber INTEGER NOT NULL, "
    "Kind INTEGER NOT NULL, KeyNumber INTEGER NOT NULL, BeforeX REAL, BeforeY REAL, "
    "BeforeZ REAL, BeforeW REAL, AfterX REAL NOT NULL, AfterY REAL NOT NULL, "
    "AfterZ REAL NOT NULL, AfterW REAL NOT NULL, SampleIndex INTEGER NOT NULL, "
    "SampleCount INTEGER NOT NULL, PositionIndex INTEGER NOT NULL);"
    "CREATE INDEX CorrectionsOfRun ON Corrections (RunId, Id);";

// The table is named through Journal because the insert runs on the position database's
// connection, with the journal attached under that alias.
constexpr std::string_view InsertCorrectionSql =
    "INSERT INTO Journal.Corrections (RunId, RecordedAt, SampleRow, PointNumber, Kind, "
    "KeyNumber, BeforeX, BeforeY, BeforeZ, BeforeW, AfterX, AfterY, AfterZ, AfterW, "
    "SampleIndex, SampleCount, PositionIndex) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)";

QString nowText() { return theWallClock().now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

// Also removes the rollback journal the engine may have left beside path, so a new file made under
// that name does not meet a stale journal.
void removeFileWithJournal(const QString& path) {
  QFile::remove(path + QStringLiteral("-journal"));
  QFile::remove(path);
}

// ---- attaching the journal to a position write ----

QString journalModeOf(Connection& db, std::string_view pragma) {
  Statement st = db.mustPrepare(pragma);
  if (st.mustStep() != Statement::Step::Row) return {};
  return st.textAt(0).toLower();
}

QString walRefusal(const QString& path) {
  return QStringLiteral("Database file ") + path +
         QStringLiteral(
             " is in write-ahead-log mode, so a correction and its journal record cannot be "
             "committed together. Nothing was written. Switch the file back to rollback-journal "
             "mode (it is in that mode unless another program changed it).");
}

// Run before the write's transaction begins: ATTACH cannot run inside one.
Outcome attachJournal(Connection& db) {
  // Both files are checked, because write-ahead-log mode on either one breaks the joint commit.
  // The write is refused before anything has been written.
  if (journalModeOf(db, "PRAGMA main.journal_mode") == QStringLiteral("wal"))
    return Outcome::error(walRefusal(db.path()));
  Statement attach = db.mustPrepare("ATTACH ?1 AS Journal");
  attach.bind(1, CorrectionJournalPath()).mustRun();
  // The journal's mode can only be read once the journal is attached.
  if (journalModeOf(db, "PRAGMA Journal.journal_mode") == QStringLiteral("wal"))
    return Outcome::error(walRefusal(CorrectionJournalPath()));
  // The engine ties the two commits together with a super-journal only when
  // neither file has its syncs switched off.
  db.mustExec(db::databaseEngine().SyncToDisk
                  ? "PRAGMA Journal.synchronous=FULL"
                  : "PRAGMA main.synchronous=NORMAL; PRAGMA Journal.synchronous=NORMAL");
  return Outcome::success();
}

// ---- reading a run's records ----

struct Record {
  // Filled from one Corrections row. Reading stops at the first problem found, so a damaged record
  // may hold defaults in its later fields.
  long long Id = 0;
  int16_t SampleRow = 0;
  CorrectionKind Kind = CorrectionKind::Point;
  int16_t Number = 0;
  std::optional<Coordinates> Before;
  Coordinates After{};
  // Why the record cannot be restored as it stands; empty when it can.
  QString Damage;
};

// These arrays line up index by index: k = 0 is X and k = 3 is W.
constexpr std::array<std::string_view, 4> BeforeColumns{"BeforeX", "BeforeY", "BeforeZ", "BeforeW"};
constexpr std::array<std::string_view, 4> AfterColumns{"AfterX", "AfterY", "AfterZ", "AfterW"};
constexpr std::array<char, 4> AxisLetters{'X', 'Y', 'Z', 'W'};

bool fitsInt16(long long v) {
  return v >= std::numeric_limits<int16_t>::min() && v <= std::numeric_limits<int16_t>::max();
}

// The journal is a file on disk like any other: a record is used only when
// its kind is one the program writes, its keys name a row the way the
// program names them, and its coordinates are finite and inside the stage's
// limits. The first thing wrong is kept as the record's damage.
QString coordinatesDamage(Statement& r, const std::array<std::string_view, 4>& columns,
                          const char* which, Coordinates& out) {
  // Every axis must be present and finite. Only axes up to layout.Stage are checked against their
  // motor's limits. Example: on a three-axis stage, W is never range-checked.
  const MotorLayout layout = MotorLayout::current();
  for (size_t k = 0; k < 4; ++k) {
    const QString name = QLatin1String(which) + QLatin1Char(AxisLetters[k]);
    if (r.isNull(columns[k])) return name + QStringLiteral(" is missing");
    out[k] = r.single(columns[k]);
    if (!std::isfinite(out[k])) return name + QStringLiteral(" is not a finite number");
    const int axis = static_cast<int>(k) + 1;
    if (axis > layout.Stage) continue;
    const int motor = layout.stageMotor(static_cast<Axis>(axis));
    if (!MiscMotorInBounds(motor, out[k]))
      return name + QStringLiteral(" ") + signBlank(out[k]) +
             QStringLiteral(" is outside the stage's limits");
  }
  return {};
}

// Checks run in this order: kind, sample row, key number, the After coordinates, then Before. The
// first failure is stored and the rest of the row is not read.
Record readRecord(Statement& r) {
  Record rec;
  rec.Id = r.int64("Id");
  const long long row = r.int64("SampleRow");
  const long long kind = r.int64("Kind");
  const long long number = r.int64("KeyNumber");
  // The kind must lie between Point and AddedPoint in the enum's numbering.
  if (kind < static_cast<int>(CorrectionKind::Point) ||
      kind > static_cast<int>(CorrectionKind::AddedPoint)) {
    rec.Damage = QStringLiteral("its kind ") + QString::number(kind) +
                 QStringLiteral(" is not one the program writes");
    return rec;
  }
  rec.Kind = static_cast<CorrectionKind>(kind);
  const bool beamCenter = rec.Kind == CorrectionKind::BeamCenter;
  if (!fitsInt16(row) || row < 1) {
    rec.Damage = QStringLiteral("its sample row ") + QString::number(row) +
                 QStringLiteral(" cannot name a sample");
    return rec;
  }
  // A beam centre is keyed by its sample row alone, so its key number must be 0. Every other kind
  // needs a number of 1 or more, and both must fit in int16.
  if (!fitsInt16(number) || (beamCenter ? number != 0 : number < 1)) {
    rec.Damage = QStringLiteral("its key number ") + QString::number(number) +
                 QStringLiteral(" cannot name a row of its kind");
    return rec;
  }
  rec.SampleRow = static_cast<int16_t>(row);
  rec.Number = static_cast<int16_t>(number);
  rec.Damage = coordinatesDamage(r, AfterColumns, "After", rec.After);
  if (!rec.Damage.isEmpty()) return rec;
  int nulls = 0;
  for (std::string_view c : BeforeColumns) nulls += r.isNull(c) ? 1 : 0;
  // An added point has no "before"; every other kind has all four.
  if (rec.Kind == CorrectionKind::AddedPoint) {
    // The Before columns must be all null for an added point. For other kinds, coordinatesDamage
    // below rejects any null.
    if (nulls != 4) rec.Damage = QStringLiteral("an added point has coordinates before the run");
    return rec;
  }
  Coordinates before{};
  rec.Damage = coordinatesDamage(r, BeforeColumns, "Before", before);
  if (rec.Damage.isEmpty()) rec.Before = before;
  return rec;
}

// Newest first.
std::vector<Record> readRecords(Connection& db, std::string_view sql, long long runId) {
  std::vector<Record> records;
  // The order comes from the SQL passed in: both RecordsSql and AttachedRecordsSql sort by Id
  // descending.
  Statement st = db.mustPrepare(sql);
  st.bind(1, runId);
  st.forEachRow([&](Statement& r) { records.push_back(readRecord(r)); });
  return records;
}

// The report of the first damaged record of a run, naming the file and the
// record; empty when every record can be used.
QString journalDamage(const std::vector<Record>& records) {
  // Oldest first reads more naturally in the report.
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    // Only the oldest damaged record is reported, named by its journal Id.
    if (it->Damage.isEmpty()) continue;
    return QStringLiteral("The correction journal ") + CorrectionJournalPath() +
           QStringLiteral(" is damaged: in record ") + QString::number(it->Id) +
           QStringLiteral(", ") + it->Damage +
           QStringLiteral(". Nothing was undone; the positions are as they are now.");
  }
  return {};
}

// RecordsSql reads the journal opened on its own; AttachedRecordsSql reads it through the position
// database's connection under the Journal alias.
constexpr std::string_view RecordsSql =
    "SELECT * FROM Corrections WHERE RunId = ?1 ORDER BY Id DESC";
constexpr std::string_view AttachedRecordsSql =
    "SELECT * FROM Journal.Corrections WHERE RunId = ?1 ORDER BY Id DESC";

// An added point lives in the Position table like a point, so the two are read, keyed and compared
// alike.
bool isPoint(CorrectionKind kind) {
  return kind == CorrectionKind::Point || kind == CorrectionKind::AddedPoint;
}

// The coordinates stored at a record's key now; nullopt when the row has
// gone or the key no longer names one row.
std::optional<Coordinates> currentAt(Connection& db, const Record& r) {
  // The table and key columns follow the kind. A beam centre is keyed by its sample row only, so
  // only ?1 is bound for it.
  Statement st = isPoint(r.Kind) ? db.mustPrepare(
                                       "SELECT StageX, StageY, StageZ, StageW FROM Position "
                                       "WHERE PosToRow = ?1 AND PosOrder = ?2")
                 : r.Kind == CorrectionKind::BoundaryPoint
                     ? db.mustPrepare(
                           "SELECT StageX, StageY, StageZ, StageW FROM Digitize "
                           "WHERE DigitizeToRow = ?1 AND DigitizeOrder = ?2")
                     : db.mustPrepare(
                           "SELECT BeamCenterX, BeamCenterY, BeamCenterZ, BeamCenterW FROM Sample "
                           "WHERE RowOrder = ?1");
  st.bind(1, r.SampleRow);
  if (r.Kind != CorrectionKind::BeamCenter) st.bind(2, r.Number);
  std::optional<Coordinates> found;
  // Every row is counted, so a key that matches several rows gives nullopt, just as a missing row
  // does.
  int rows = 0;
  st.forEachRow([&](Statement& s) {
    ++rows;
    found = Coordinates{s.singleAt(0), s.singleAt(1), s.singleAt(2), s.singleAt(3)};
  });
  if (rows != 1) return std::nullopt;
  return found;
}

QString sampleText(Connection& db, int16_t row) {
  const std::optional<PositionSample> s = dbrows::readSample(db, row);
  // When readSample finds no sample, the report falls back to the bare row number.
  if (!s) return QStringLiteral("sample row ") + plainForm(row);
  return sampleTypeAbbreviation(s->Type) + QLatin1Char(' ') +
         plainForm(s->Number).rightJustified(4, QLatin1Char(' ')) + QLatin1Char(' ') + s->Name;
}

// The run's samples with whether each has changed since the run: a row whose
// coordinates now differ from the newest "after" the run recorded for it, or
// that has gone, marks its sample changed. The points the unchanged samples
// get back are counted.
JournalRun analyse(Connection& db, long long runId, QString startedAt,
                   const std::vector<Record>& records) {
  // changed gets an entry for every sample the run touched, set to false until one of its rows
  // proves otherwise. The map keeps the samples in row order for the report.
  std::map<int16_t, bool> changed;
  std::set<std::tuple<int16_t, bool, int, int16_t>> seen;
  for (const Record& r : records) {
    bool& sampleChanged = changed[r.SampleRow];
    // Points and added points share their key in the Position table.
    const auto key = std::make_tuple(r.SampleRow, isPoint(r.Kind),
                                     isPoint(r.Kind) ? 0 : static_cast<int>(r.Kind), r.Number);
    if (!seen.insert(key).second) continue;
    const std::optional<Coordinates> now = currentAt(db, r);
    if (!now || *now != r.After) sampleChanged = true;
  }
  JournalRun run;
  run.RunId = runId;
  run.StartedAt = std::move(startedAt);
  // Points are counted once per (row, number) across all unchanged samples.
  std::set<std::pair<int16_t, int16_t>> points;
  for (const Record& r : records) {
    if (isPoint(r.Kind) && !changed[r.SampleRow]) points.insert({r.SampleRow, r.Number});
  }
  run.RestoredPoints = static_cast<int>(points.size());
  for (const auto& [row, isChanged] : changed)
    run.Samples.push_back({row, sampleText(db, row), isChanged});
  return run;
}

// Puts one record's "before" back (an added point is deleted).
void restore(Connection& db, const Record& r) {
  // An added point has no Before, so deleting its row is the whole undo.
  if (r.Kind == CorrectionKind::AddedPoint) {
    Statement st = db.mustPrepare("DELETE FROM Position WHERE PosToRow = ?1 AND PosOrder = ?2");
    st.bind(1, r.SampleRow).bind(2, r.Number).mustRun();
    return;
  }
  // Records reach this point only after journalDamage found nothing, so every kind other than an
  // added point has Before here.
  if (!r.Before) return;
  Statement st =
      r.Kind == CorrectionKind::Point
          ? db.mustPrepare(
                "UPDATE Position SET StageX = ?1, StageY = ?2, StageZ = ?3, StageW = ?4 "
                "WHERE PosToRow = ?5 AND PosOrder = ?6")
      : r.Kind == CorrectionKind::BoundaryPoint
          ? db.mustPrepare(
                "UPDATE Digitize SET StageX = ?1, StageY = ?2, StageZ = ?3, StageW = ?4 "
                "WHERE DigitizeToRow = ?5 AND DigitizeOrder = ?6")
          : db.mustPrepare(
                "UPDATE Sample SET BeamCenterX = ?1, BeamCenterY = ?2, BeamCenterZ = ?3, "
                "BeamCenterW = ?4 WHERE RowOrder = ?5");
  // The four coordinates are bound as ?1 to ?4, then the key as ?5 and, except for a beam centre,
  // ?6.
  for (int k = 0; k < 4; ++k) st.bind(k + 1, (*r.Before)[static_cast<size_t>(k)]);
  st.bind(5, r.SampleRow);
  if (r.Kind != CorrectionKind::BeamCenter) st.bind(6, r.Number);
  st.mustRun();
}

}  // namespace

CorrectionJournalState& correctionJournalState() { return g_state; }

void resetCorrectionJournalState() { g_state = CorrectionJournalState{}; }
// Registers the reset, so a process-state reset clears g_state along with the rest.
const ProcessStateEntry g_processStateEntry{"CorrectionJournalState", &resetCorrectionJournalState};

QString CorrectionJournalPath() {
  // The journal always sits in the same directory as the position database.
  return QFileInfo(PositionDatabasePath())
      .dir()
      .filePath(QStringLiteral("POSITION-CORRECTIONS.DB"));
}

bool JournalEnsureFile() {
  const QString path = CorrectionJournalPath();
  // An existing file is taken as complete, because a file only appears under this name after the
  // rename below.
  if (QFileInfo::exists(path)) return true;
  const QString title = QStringLiteral("JournalEnsureFile");
  // Built under a scratch name and moved into place once whole, so a failure
  // or a crash part-way never leaves a journal without its tables.
  const QString scratch = path + QStringLiteral(".new");
  // A scratch file left by an earlier failed attempt is removed first, so Connection::create
  // starts from nothing.
  removeFileWithJournal(scratch);
  QString error;
  {
    std::unique_ptr<Connection> db = Connection::create(scratch, error);
    if (db) {
      bool ok = db::TransactionBegin(*db, title, scratch);
      const bool began = ok;
      // began records whether a transaction was started; a failed exec or commit rolls back only
      // then.
      ok = ok && db->exec(CreateJournalSql) && db::TransactionCommit(title, scratch);
      if (!ok) {
        error = db->error();
        if (began) db::TransactionRollback(title, scratch);
      }
    }
  }  // closed before anything is shown
  // The block has closed the connection before the rename, so no open handle is left on the moved
  // file.
  if (error.isEmpty() && !QFile::rename(scratch, path))
    error = QStringLiteral("The correction journal could not be put in place at ") + path;
  if (!error.isEmpty()) {
    removeFileWithJournal(scratch);
    return failError(error, title);
  }
  return true;
}

bool JournalBeginRun(int sampleCount) {
  // A run still open here was never ended by its engine: close it now, so
  // it is not taken for one the program was stopped during.
  JournalEndRun(false);
  // g_state is cleared after the old run is ended. If anything below fails, ActiveRun stays 0 and
  // later position writes are not journalled.
  g_state = CorrectionJournalState{};
  if (!JournalEnsureFile()) return false;
  const QString title = QStringLiteral("JournalBeginRun");
  long long id = 0;
  if (!db::runWrite(CorrectionJournalPath(), title, title, [&](Connection& db) {
        Statement st = db.mustPrepare("INSERT INTO Runs (StartedAt, SampleCount) VALUES (?1, ?2)");
        st.bind(1, nowText()).bind(2, sampleCount).mustRun();
        // If last_insert_rowid gives nothing, id stays 0 and no run is treated as active.
        id = dbrows::queryInteger(db, "SELECT last_insert_rowid()", {}).value_or(0);
        return Outcome::success();
      }))
    return false;
  g_state.ActiveRun = id;
  g_state.SampleCount = sampleCount;
  return true;
}

// Only the in-memory progress changes here; it reaches the file with the next journalled position
// write.
void JournalSetProgress(int sampleIndex, int positionIndex) {
  g_state.SampleIndex = sampleIndex;
  g_state.PositionIndex = positionIndex;
}

void JournalEndRun(bool completed) {
  // ActiveRun is cleared before the write, so neither a second call nor a failed write retries
  // this run.
  if (g_state.ActiveRun == 0) return;
  const long long id = g_state.ActiveRun;
  g_state.ActiveRun = 0;
  const QString title = QStringLiteral("JournalEndRun");
  // A failure has shown its box; the run then stays open in the file and is
  // reported at the next start, which is what it needs.
  (void)db::runWrite(CorrectionJournalPath(), title, title, [&](Connection& db) {
    Statement st = db.mustPrepare("UPDATE Runs SET EndedAt = ?1, Completed = ?2 WHERE RunId = ?3");
    st.bind(1, nowText()).bind(2, completed ? 1 : 0).bind(3, id).mustRun();
    return Outcome::success();
  });
}

// Does nothing for a recorder made outside a run. It also skips a change whose Before equals its
// After, so a write that leaves coordinates as they were adds no record. A missing Before is
// stored as four nulls, which readRecord accepts only for an added point.
void CorrectionRecorder::record(Connection& db, const CorrectionChange& change) const {
  if (!m_active) return;
  if (change.Before && *change.Before == change.After) return;
  Statement st = db.mustPrepare(InsertCorrectionSql);
  // Each record takes the run's current progress from g_state and stores m_pointNumber as its
  // PointNumber.
  st.bind(1, static_cast<long long>(g_state.ActiveRun))
      .bind(2, nowText())
      .bind(3, change.SampleRow)
      .bind(4, m_pointNumber)
      .bind(5, static_cast<int>(change.Kind))
      .bind(6, change.Number);
  for (int k = 0; k < 4; ++k) {
    if (change.Before) {
      st.bind(7 + k, (*change.Before)[static_cast<size_t>(k)]);
    } else {
      st.bindNull(7 + k);
    }
    st.bind(11 + k, change.After[static_cast<size_t>(k)]);
  }
  st.bind(15, g_state.SampleIndex).bind(16, g_state.SampleCount).bind(17, g_state.PositionIndex);
  st.mustRun();
}

// Without an active run, the body writes through an inactive recorder, and the journal is neither
// created nor attached.
bool runPositionWrite(const QString& title, const QString& label, int16_t pointNumber,
                      const PositionWriteBody& body) {
  if (g_state.ActiveRun == 0) {
    const CorrectionRecorder none(false, pointNumber);
    return db::runWrite(PositionDatabasePath(), title, label,
                        [&](Connection& db) { return body(db, none); });
  }
  if (!JournalEnsureFile()) return false;
  const CorrectionRecorder recorder(true, pointNumber);
  // attachJournal runs before the transaction begins, so the body's changes, its journal records
  // and the run's progress commit together or not at all.
  return db::runWrite(
      PositionDatabasePath(), title, label,
      [&](Connection& db) {
        Outcome outcome = body(db, recorder);
        if (!outcome.succeeded()) return outcome;
        // How far the run got, in the same commit as its records.
        Statement st = db.mustPrepare(
            "UPDATE Journal.Runs SET SampleIndex = ?1, PositionIndex = ?2 WHERE RunId = ?3");
        st.bind(1, g_state.SampleIndex)
            .bind(2, g_state.PositionIndex)
            .bind(3, static_cast<long long>(g_state.ActiveRun))
            .mustRun();
        return outcome;
      },
      attachJournal);
}

// ---------------------------------------------------------------- undo

int JournalRun::restoredSamples() const {
  int n = 0;
  for (const JournalSample& s : Samples) n += s.Changed ? 0 : 1;
  return n;
}

// nullopt means a failure that has already been shown. A default JournalRun means there is nothing
// to undo: either there is no journal file, or no run that is not undone has records.
std::optional<JournalRun> JournalLastRun() {
  const QString journal = CorrectionJournalPath();
  if (!QFileInfo::exists(journal)) return JournalRun{};
  const QString title = QStringLiteral("JournalLastRun");
  long long runId = 0;
  QString startedAt;
  std::vector<Record> records;
  if (!db::runRead(journal, title, [&](Connection& db) {
        // Only the newest run that is not undone and has at least one correction is offered; runs
        // without records are passed over.
        Statement st = db.mustPrepare(
            "SELECT RunId, StartedAt FROM Runs WHERE Undone = 0 AND EXISTS "
            "(SELECT 1 FROM Corrections WHERE Corrections.RunId = Runs.RunId) "
            "ORDER BY RunId DESC LIMIT 1");
        if (st.mustStep() == Statement::Step::Row) {
          runId = st.int64At(0);
          startedAt = st.textAt(1);
          records = readRecords(db, RecordsSql, runId);
        }
        return Outcome::success();
      }))
    return std::nullopt;
  if (runId == 0) return JournalRun{};
  if (const QString damage = journalDamage(records); !damage.isEmpty()) {
    (void)failWarning(damage, title);
    return std::nullopt;
  }
  JournalRun run;
  // The records come from the journal file, and the current coordinates they are compared with
  // come from the position database.
  if (!db::runRead(PositionDatabasePath(), title, [&](Connection& db) {
        run = analyse(db, runId, startedAt, records);
        return Outcome::success();
      }))
    return std::nullopt;
  return run;
}

// The whole undo is one write on the position database with the journal attached, so restoring the
// rows and marking the run undone commit together. Every refusal comes before the first write.
std::optional<JournalRun> JournalUndoRun(int64_t runId) {
  const QString title = QStringLiteral("JournalUndoRun");
  if (!QFileInfo::exists(CorrectionJournalPath())) {
    (void)failWarning(QStringLiteral("There is no correction journal ") + CorrectionJournalPath(),
                      title);
    return std::nullopt;
  }
  JournalRun run;
  const bool ok = db::runWrite(
      PositionDatabasePath(), title, title,
      [&](Connection& db) {
        Statement st =
            db.mustPrepare("SELECT StartedAt, Undone FROM Journal.Runs WHERE RunId = ?1");
        st.bind(1, static_cast<long long>(runId));
        if (st.mustStep() != Statement::Step::Row)
          return Outcome::refusal(QStringLiteral("The run is not in the correction journal"));
        if (st.int64At(1) != 0)
          return Outcome::refusal(QStringLiteral("The run has been undone already"));
        const QString startedAt = st.textAt(0);
        const std::vector<Record> records = readRecords(db, AttachedRecordsSql, runId);
        // Checked before the first write: a damaged journal undoes nothing.
        if (const QString damage = journalDamage(records); !damage.isEmpty())
          return Outcome::refusal(damage);
        run = analyse(db, runId, startedAt, records);
        // A changed sample is skipped whole, with none of its records restored, so no sample is
        // left half undone.
        std::set<int16_t> changed;
        for (const JournalSample& s : run.Samples) {
          if (s.Changed) changed.insert(s.Row);
        }
        // Records are restored newest first. For a key corrected several times, the oldest
        // record's Before is written last and wins.
        for (const Record& r : records) {
          if (!changed.count(r.SampleRow)) restore(db, r);
        }
        Statement mark =
            db.mustPrepare("UPDATE Journal.Runs SET Undone = 1, Reported = 1 WHERE RunId = ?1");
        mark.bind(1, static_cast<long long>(runId)).mustRun();
        return Outcome::success();
      },
      attachJournal);
  if (!ok) return std::nullopt;
  return run;
}

// ---------------------------------------------------------------- start-up

void JournalRemoveOrphanSuperJournals() {
  const QFileInfo database(PositionDatabasePath());
  QDir dir = database.dir();
  // The engine names a multi-file commit's super-journal after the main
  // file: POSITION.MDB-mj followed by random hex digits.
  const QStringList supers =
      dir.entryList({database.fileName() + QStringLiteral("-mj*")}, QDir::Files);
  // With no super-journal present there is nothing to check, so no database file is opened.
  if (supers.isEmpty()) return;
  // Opening each file for writing plays back the hot journal a killed writer
  // left; a journal still present after that names the super-journal it
  // belongs to, and that one stays.
  for (const QString& file : {database.filePath(), CorrectionJournalPath()}) {
    if (!QFileInfo::exists(file)) continue;
    QString error;
    // If either file cannot be opened, the whole check stops and no super-journal is removed.
    if (!Connection::open(file, db::OpenMode::ReadWrite, error)) {
      IOWriteLog(QStringLiteral("Leftover commit files were not checked: ") + error);
      return;
    }
  }
  // Only a journal whose header is intact is live: one the engine has
  // finished with keeps its old bytes behind a zeroed header, and those may
  // still spell the name of a super-journal long gone.
  static const QByteArray JournalMagic = QByteArray::fromHex("d9d505f920a163d7");
  // Every file in the directory ending in -journal is read whole, and it is kept only if it starts
  // with the header bytes.
  std::vector<QByteArray> journals;
  for (const QString& name : dir.entryList({QStringLiteral("*-journal")}, QDir::Files)) {
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::ReadOnly)) continue;
    QByteArray bytes = f.readAll();
    if (bytes.startsWith(JournalMagic)) journals.push_back(std::move(bytes));
  }
  // A super-journal is removed only when no live journal contains its file name anywhere in its
  // bytes.
  for (const QString& super : supers) {
    const QByteArray name = super.toUtf8();
    bool named = false;
    for (const QByteArray& j : journals) named = named || j.contains(name);
    if (named) continue;
    const QString path = dir.filePath(super);
    if (QFile::remove(path)) {
      IOWriteLog(QStringLiteral("Removed ") + path +
                 QStringLiteral(", the leftover commit file of a correction write that was "
                                "interrupted; no journal needs it"));
    } else {
      IOWriteLog(QStringLiteral("The leftover commit file ") + path +
                 QStringLiteral(" could not be removed"));
    }
  }
}

// Each run that is still open, not yet reported, not undone and not the active one is logged once:
// the same write that reads the runs marks them Reported.
void JournalReportUnfinishedRuns() {
  const QString journal = CorrectionJournalPath();
  if (!QFileInfo::exists(journal)) return;
  struct Unfinished {
    QString StartedAt;
    long long SampleCount, SampleIndex, PositionIndex;
  };
  std::vector<Unfinished> runs;
  const QString title = QStringLiteral("JournalReportUnfinishedRuns");
  if (!db::runWrite(journal, title, title, [&](Connection& db) {
        Statement st = db.mustPrepare(
            "SELECT RunId, StartedAt, SampleCount, SampleIndex, PositionIndex FROM Runs "
            "WHERE EndedAt IS NULL AND Reported = 0 AND Undone = 0 AND RunId <> ?1 "
            "ORDER BY RunId");
        // The run this process has open is excluded; with no active run, 0 matches no RunId.
        st.bind(1, static_cast<long long>(g_state.ActiveRun));
        std::vector<long long> ids;
        st.forEachRow([&](Statement& r) {
          ids.push_back(r.int64At(0));
          runs.push_back({r.textAt(1), r.int64At(2), r.int64At(3), r.int64At(4)});
        });
        Statement mark = db.mustPrepare("UPDATE Runs SET Reported = 1 WHERE RunId = ?1");
        for (long long id : ids) mark.bind(1, id).mustRun();
        return Outcome::success();
      }))
    return;
  for (const Unfinished& r : runs) {
    QString text = QStringLiteral("The confirmation run started ") + r.StartedAt +
                   QStringLiteral(" did not end: the program was stopped during it");
    // SampleIndex in the file moves only with a journalled position write, so 0 means no
    // correction of the run was committed.
    if (r.SampleIndex <= 0) {
      text += QStringLiteral(" before its first correction. Nothing was corrected.");
    } else {
      text += QStringLiteral(" after its correction at sample ") + plainForm(r.SampleIndex) +
              QStringLiteral(" of ") + plainForm(r.SampleCount) + QStringLiteral(", position ") +
              plainForm(r.PositionIndex) +
              QStringLiteral(
                  ". Its corrections are kept: undo them with Undo Last Run in the "
                  "Automate window");
      // Example: a run stopped after sample 3 of 5 suggests going on from sample 4 of 5, while one
      // that reached sample 5 of 5 has nothing left to go on with.
      text += r.SampleIndex < r.SampleCount
                  ? QStringLiteral(", or go on from sample ") + plainForm(r.SampleIndex + 1) +
                        QStringLiteral(" of ") + plainForm(r.SampleCount) + QLatin1Char('.')
                  : QStringLiteral(", or keep them: it had reached its last sample.");
    }
    IOWriteLog(text);
  }
}

}  // namespace zalto
