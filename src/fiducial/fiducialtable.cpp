/*
 * Reads and writes fiducial sets in the position database's Fiducial table, and on Confirm
 * transforms the stored coordinates of the samples that reference a set. Each public function
 * first resolves the database path, warning and stopping when it is blank. It then runs a lambda
 * through db::runRead or db::runWrite on a Connection; the lambda returns an Outcome whose refusal
 * text is the failure message. The anonymous-namespace helpers insert, delete and probe marks and
 * transform coordinate rows, and they use the must* calls that throw into the runner. Set 0 means
 * no set, and read, write, delete, replace and transform refuse it with "Bad fiducial set number".
 */
#include "fiducial/fiducialtable.h"

#include <limits>

#include "base/failure.h"
#include "base/numberforms.h"
#include "base/operator.h"
#include "base/seams.h"
#include "positiondb/databasefile.h"
#include "positiondb/dbengine.h"

namespace zalto {

using db::Connection;
using db::Outcome;
using db::Statement;

namespace {

// Descriptions are cut to this many characters before they are stored, the same length the Modify
// window's description box allows.
constexpr int DescriptionWidth = 64;

QString badSet() { return QStringLiteral("Bad fiducial set number"); }

// The position database path, or nullopt after "Position data file name is
// blank" (title title).
std::optional<QString> databasePath(const QString& title) {
  const QString path = PositionDatabasePath();
  // A path of only spaces counts as blank too, because it is trimmed before the test.
  if (path.trimmed().isEmpty()) {
    (void)failWarning(QStringLiteral("Position data file name is blank"), title);
    return std::nullopt;
  }
  return path;
}

// The helpers below run inside an operation body: an engine failure throws
// db::EngineError, which the operation's runner reports (dbengine.h).

// Inserts the three marks of set under description on db.
void insertMarks(Connection& db, int16_t set, const QString& description,
                 const FiducialPoints& points) {
  // Prepared once and rebound for each mark. Every bind replaces the value from the previous run,
  // so each mustRun writes one row, with point numbers 1, 2, 3 taken from i + 1.
  Statement st = db.mustPrepare(
      "INSERT INTO Fiducial (FidSetNumber, FidPointNumber, FidXPosition, FidYPosition, "
      "FidZPosition, FidWPosition, FidDescription) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  // Trimming happens before cutting, so leading spaces do not use up the 64 characters. For
  // example, "  Mount A  " is stored as "Mount A".
  const QString text = description.trimmed().left(DescriptionWidth);
  for (int i = 0; i < 3; ++i) {
    st.bind(1, set).bind(2, i + 1);
    // Parameters ?3..?6 are X, Y, Z, W: a = 0 binds ?3 (FidXPosition) and a = 3 binds ?6
    // (FidWPosition).
    for (int a = 0; a < 4; ++a) st.bind(3 + a, points[i][a]);
    st.bind(7, text).mustRun();
  }
}

void deleteMarks(Connection& db, int16_t set) {
  // Removes every row of the set, however many there are. A set with no rows leaves the table
  // unchanged.
  db.mustPrepare("DELETE FROM Fiducial WHERE FidSetNumber = ?1").bind(1, set).mustRun();
}

// Whether the set has rows.
bool setExists(Connection& db, int16_t set) {
  // Only whether a row exists matters, so the select stops at the first one.
  Statement st = db.mustPrepare("SELECT 1 FROM Fiducial WHERE FidSetNumber = ?1 LIMIT 1");
  st.bind(1, set);
  return st.mustStep() == Statement::Step::Row;
}

// Transforms X, Y, Z of every row the select gives (rowid first, then the
// three coordinate fields), writing them back through update (?1 X, ?2 Y,
// ?3 Z, ?4 rowid). Counts the rows; a result beyond single precision refuses.
Outcome transformRows(Connection& db, const char* select, const char* update, int16_t set,
                      const Trans3dTransform& t, int* count) {
  struct Row {
    long long id;
    float x, y, z;
  };
  // All rows are collected, and the select statement goes out of scope, before the first update
  // runs. The table is then not written while it is still being stepped through.
  std::vector<Row> rows;
  {
    Statement st = db.mustPrepare(select);
    st.bind(1, set);
    st.forEachRow([&](Statement& r) {
      rows.push_back({r.int64At(0), r.singleAt(1), r.singleAt(2), r.singleAt(3)});
    });
  }
  Statement up = db.mustPrepare(update);
  for (Row& r : rows) {
    // The transform works on r.x, r.y, r.z in place, and those results are what gets bound below.
    // At the first row it rejects, the function returns that row unwritten and skips the rest.
    if (!Trans3dTransformPositionVector(t, r.x, r.y, r.z)) {
      return Outcome::refusal(
          QStringLiteral("Bad coordinate transformation, the positions will not be transformed"));
    }
    up.bind(1, r.x).bind(2, r.y).bind(3, r.z).bind(4, r.id).mustRun();
  }
  // The count is written only on success and is the number of selected rows. Passing nullptr skips
  // it.
  if (count) *count = static_cast<int>(rows.size());
  return Outcome::success();
}

}  // namespace

std::optional<int16_t> PositionGetNewSet() {
  const QString title = QStringLiteral("PositionGetNewSet");
  const auto path = databasePath(title);
  if (!path) return std::nullopt;
  // Stays 1 when no nonzero set exists. It is an int, so 32767 + 1 does not wrap before the check
  // below.
  int next = 1;
  const bool ok = db::runRead(*path, title, [&](Connection& db) {
    Statement st = db.mustPrepare(
        "SELECT FidSetNumber FROM Fiducial WHERE FidSetNumber <> 0 ORDER BY FidSetNumber DESC "
        "LIMIT 1");
    if (st.mustStep() == Statement::Step::Row) {
      // The largest set plus one: with sets 1, 2 and 5 the result is 6. Gaps left by deleted sets
      // are not reused.
      next = st.int16At(0) + 1;
      st.mustBeOk();
    }
    // If set 32767 exists, next is 32768 and the request is refused instead of wrapping to a
    // negative number.
    if (next > std::numeric_limits<int16_t>::max()) {
      return Outcome::refusal(QStringLiteral(
          "The position database holds fiducial set number 32767, the highest there can be. "
          "Delete unused fiducial sets and try again."));
    }
    return Outcome::success();
  });
  if (!ok) return std::nullopt;
  return static_cast<int16_t>(next);
}

bool PositionCheckSet(int16_t set) {
  const QString title = QStringLiteral("PositionCheckSet");
  const auto path = databasePath(title);
  if (!path) return false;
  return db::runRead(*path, title, [&](Connection& db) {
    if (!setExists(db, set)) {
      return Outcome::refusal(QStringLiteral("Fiducial set number ") + signBlank(set) +
                              QStringLiteral(" was not found in ") + *path);
    }
    return Outcome::success();
  });
}

std::optional<FiducialSetData> PositionFiducialRead(int16_t set) {
  const QString title = QStringLiteral("PositionFiducial");
  if (set == 0) {
    (void)failWarning(badSet(), title);
    return std::nullopt;
  }
  const auto path = databasePath(title);
  if (!path) return std::nullopt;
  FiducialSetData data;
  const bool ok = db::runRead(*path, title, [&](Connection& db) {
    Statement st = db.mustPrepare(
        "SELECT FidPointNumber, FidXPosition, FidYPosition, FidZPosition, FidWPosition, "
        "FidDescription FROM Fiducial WHERE FidSetNumber = ?1 ORDER BY rowid");
    st.bind(1, set);
    int rows = 0;
    // Rows come in rowid order, but each one is placed by its FidPointNumber. A repeated point
    // number overwrites the earlier row, and a point with no row keeps its value-initialized
    // entry.
    while (st.mustStep() == Statement::Step::Row) {
      const int16_t point = st.int16("FidPointNumber");
      st.mustBeOk();
      // A point number of 0 or 4 fails the whole read; no partial data is returned.
      if (point < 1 || point > 3)
        return Outcome::refusal(QStringLiteral("Bad fiducial point number in table"));
      auto& p = data.Points[point - 1];
      p[0] = st.single("FidXPosition");
      p[1] = st.single("FidYPosition");
      p[2] = st.single("FidZPosition");
      p[3] = st.single("FidWPosition");
      // The description comes from the first row by rowid only, since insertMarks writes the same
      // text on all three rows.
      if (rows == 0) data.Description = st.text("FidDescription").trimmed();
      st.mustBeOk();
      ++rows;
    }
    if (rows == 0) {
      return Outcome::refusal(QStringLiteral("No fiducial data found for fiducial set number ") +
                              signBlank(set));
    }
    return Outcome::success();
  });
  if (!ok) return std::nullopt;
  return data;
}

bool PositionFiducialWrite(int16_t set, const QString& description, const FiducialPoints& points) {
  const QString title = QStringLiteral("PositionFiducial");
  if (set == 0) return failWarning(badSet(), title);
  const auto path = databasePath(title);
  if (!path) return false;
  return db::runWrite(*path, title, title, [&](Connection& db) {
    // The existence test and the insert run in the same write operation, so an existing set is
    // never extended with a second group of marks.
    if (setExists(db, set)) {
      return Outcome::refusal(QStringLiteral("Fiducial positions for fiducial set number ") +
                              signBlank(set) +
                              QStringLiteral(" already exist in the position database"));
    }
    insertMarks(db, set, description, points);
    return Outcome::success();
  });
}

bool PositionFiducialDelete(int16_t set) {
  const QString title = QStringLiteral("PositionFiducialDelete");
  if (set == 0) return failWarning(badSet(), title);
  const auto path = databasePath(title);
  if (!path) return false;
  return db::runWrite(*path, title, title, [&](Connection& db) {
    // Only the marks are deleted; samples that still reference the set are not checked or changed
    // here.
    deleteMarks(db, set);
    return Outcome::success();
  });
}

std::optional<bool> PositionFiducialReferenced(int16_t set) {
  const QString title = QStringLiteral("PositionFiducialReferenced");
  const auto path = databasePath(title);
  if (!path) return std::nullopt;
  bool referenced = false;
  const bool ok = db::runRead(*path, title, [&](Connection& db) {
    Statement st = db.mustPrepare("SELECT 1 FROM Sample WHERE FiducialSets = ?1 LIMIT 1");
    st.bind(1, set);
    referenced = st.mustStep() == Statement::Step::Row;
    return Outcome::success();
  });
  // nullopt means the check could not be made, which is kept apart from false, meaning no sample
  // references the set.
  if (!ok) return std::nullopt;
  return referenced;
}

std::optional<std::vector<FiducialSetEntry>> PositionFiducialSets() {
  const QString title = QStringLiteral("PositionFiducialSets");
  const auto path = databasePath(title);
  if (!path) return std::nullopt;
  // The "no set" entry is always first, even when the table is empty.
  std::vector<FiducialSetEntry> entries{{QStringLiteral("Fid 0 No Fiducial Set"), 0}};
  const bool ok = db::runRead(*path, title, [&](Connection& db) {
    // DISTINCT covers the set and description pair. The three rows of a set written by insertMarks
    // share one description, so they collapse into one entry.
    Statement st = db.mustPrepare(
        "SELECT DISTINCT FidSetNumber, FidDescription FROM Fiducial WHERE FidSetNumber > 0 "
        "ORDER BY FidSetNumber");
    while (st.mustStep() == Statement::Step::Row) {
      const int16_t set = st.int16At(0);
      const QString description = st.textAt(1).trimmed();
      st.mustBeOk();
      // For example, set 3 described "Mount A" becomes "Fid 3 Mount A".
      entries.push_back(
          {QStringLiteral("Fid ") + plainForm(set) + QLatin1Char(' ') + description, set});
    }
    return Outcome::success();
  });
  if (!ok) return std::nullopt;
  return entries;
}

bool PositionFiducialReplace(int16_t set, const QString& description,
                             const FiducialPoints& points) {
  const QString title = QStringLiteral("PositionFiducialReplace");
  if (set == 0) return failWarning(badSet(), title);
  const auto path = databasePath(title);
  if (!path) return false;
  return db::runWrite(*path, title, title, [&](Connection& db) {
    // Unlike PositionFiducialWrite, there is no existence check: a set with no rows simply gains
    // three new ones.
    deleteMarks(db, set);
    insertMarks(db, set, description, points);
    return Outcome::success();
  });
}

std::optional<int> PositionFiducialTransform(int16_t set, const QString& description,
                                             const FiducialPoints& foundPoints,
                                             const Trans3dTransform& t) {
  const QString title = QStringLiteral("PositionFiducialTransform");
  if (set == 0) {
    (void)failWarning(badSet(), title);
    return std::nullopt;
  }
  const auto path = databasePath(title);
  if (!path) return std::nullopt;
  int count = 0;
  const bool ok = db::runWrite(*path, title, title, [&](Connection& db) {
    // The set's marks and every coordinate that refers to them change
    // together, or nothing does.
    deleteMarks(db, set);
    insertMarks(db, set, description, foundPoints);
    // Position rows belong to a sample through PosToRow = Sample.RowOrder. Only these rows are
    // counted; the Digitize and beam-centre passes pass nullptr. Only X, Y and Z change; W is not
    // touched.
    Outcome o = transformRows(
        db,
        "SELECT Position.rowid, Position.StageX, Position.StageY, Position.StageZ FROM Position "
        "JOIN Sample ON Position.PosToRow = Sample.RowOrder WHERE Sample.FiducialSets = ?1",
        "UPDATE Position SET StageX = ?1, StageY = ?2, StageZ = ?3 WHERE rowid = ?4", set, t,
        &count);
    // Each later pass runs only after the earlier one succeeded, and the first refusal is what the
    // operation returns.
    if (o.succeeded()) {
      o = transformRows(
          db,
          "SELECT Digitize.rowid, Digitize.StageX, Digitize.StageY, Digitize.StageZ FROM Digitize "
          "JOIN Sample ON Digitize.DigitizeToRow = Sample.RowOrder WHERE Sample.FiducialSets = ?1",
          "UPDATE Digitize SET StageX = ?1, StageY = ?2, StageZ = ?3 WHERE rowid = ?4", set, t,
          nullptr);
    }
    if (o.succeeded()) {
      o = transformRows(db,
                        "SELECT rowid, BeamCenterX, BeamCenterY, BeamCenterZ FROM Sample WHERE "
                        "FiducialSets = ?1",
                        "UPDATE Sample SET BeamCenterX = ?1, BeamCenterY = ?2, BeamCenterZ = ?3 "
                        "WHERE rowid = ?4",
                        set, t, nullptr);
    }
    return o;
  });
  if (!ok) return std::nullopt;
  // The message appears only when Position rows changed. A set with no referencing positions
  // returns 0 without a message.
  if (count > 0) {
    theOperator().msgBox(
        signBlank(count) +
            QStringLiteral(" position(s) found and updated based on new fiducial coordinates"),
        Mb::Information, title);
  }
  return count;
}

}  // namespace zalto
