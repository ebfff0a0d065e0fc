#include "fiducial/fiducialtable.h"

#include <limits>

#include "base/failure.h"
#include "base/numberforms.h"
#include "base/operator.h"
#include "base/seams.h"
#include "positiondb/dbengine.h"
#include "positiondb/positionfile.h"

namespace zalto {

using db::Connection;
using db::Outcome;
using db::Statement;

namespace {

constexpr int DescriptionWidth = 64;

QString badSet() { return QStringLiteral("Bad fiducial set number"); }

// The position database path, or nullopt after "Position data file name is
// blank" (title title).
std::optional<QString> databasePath(const QString& title) {
  const QString path = PositionDatabasePath();
  if (path.trimmed().isEmpty()) {
    (void)failWarning(QStringLiteral("Position data file name is blank"), title);
    return std::nullopt;
  }
  return path;
}

// Inserts the three marks of set under description on db.
Outcome insertMarks(Connection& db, int16_t set, const QString& description,
                    const FiducialPoints& points) {
  auto st = db.prepare(
      "INSERT INTO Fiducial (FidSetNumber, FidPointNumber, FidXPosition, FidYPosition, "
      "FidZPosition, FidWPosition, FidDescription) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  if (!st) return Outcome::engine(db);
  const QString text = description.trimmed().left(DescriptionWidth);
  for (int i = 0; i < 3; ++i) {
    st->bind(1, set).bind(2, i + 1);
    for (int a = 0; a < 4; ++a) st->bind(3 + a, points[i][a]);
    st->bind(7, text);
    if (!st->run()) return Outcome::engine(db);
  }
  return Outcome::success();
}

Outcome deleteMarks(Connection& db, int16_t set) {
  auto st = db.prepare("DELETE FROM Fiducial WHERE FidSetNumber = ?1");
  if (!st) return Outcome::engine(db);
  st->bind(1, set);
  return st->run() ? Outcome::success() : Outcome::engine(db);
}

// Whether the set has rows; nullopt on an engine error.
std::optional<bool> setExists(Connection& db, int16_t set) {
  auto st = db.prepare("SELECT 1 FROM Fiducial WHERE FidSetNumber = ?1 LIMIT 1");
  if (!st) return std::nullopt;
  st->bind(1, set);
  const auto s = st->step();
  if (s == Statement::Step::Error) return std::nullopt;
  return s == Statement::Step::Row;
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
  std::vector<Row> rows;
  {
    auto st = db.prepare(select);
    if (!st) return Outcome::engine(db);
    st->bind(1, set);
    Statement::Step s;
    while ((s = st->step()) == Statement::Step::Row) {
      rows.push_back({st->int64At(0), st->singleAt(1), st->singleAt(2), st->singleAt(3)});
    }
    if (s == Statement::Step::Error || !st->ok()) return Outcome::engine(db);
  }
  auto up = db.prepare(update);
  if (!up) return Outcome::engine(db);
  for (Row& r : rows) {
    if (!Trans3dTransformPositionVector(t, r.x, r.y, r.z)) {
      return Outcome::refusal(
          QStringLiteral("Bad coordinate transformation, the positions will not be transformed"));
    }
    up->bind(1, r.x).bind(2, r.y).bind(3, r.z).bind(4, r.id);
    if (!up->run()) return Outcome::engine(db);
  }
  if (count) *count = static_cast<int>(rows.size());
  return Outcome::success();
}

}  // namespace

std::optional<int16_t> PositionGetNewSet() {
  const QString title = QStringLiteral("PositionGetNewSet");
  const auto path = databasePath(title);
  if (!path) return std::nullopt;
  int next = 1;
  const bool ok = db::runRead(*path, title, [&](Connection& db) {
    auto st = db.prepare(
        "SELECT FidSetNumber FROM Fiducial WHERE FidSetNumber <> 0 ORDER BY FidSetNumber DESC "
        "LIMIT 1");
    if (!st) return Outcome::engine(db);
    const auto s = st->step();
    if (s == Statement::Step::Error) return Outcome::engine(db);
    if (s == Statement::Step::Row) {
      next = st->int16At(0) + 1;
      if (!st->ok()) return Outcome::engine(db);
    }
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
    const auto exists = setExists(db, set);
    if (!exists) return Outcome::engine(db);
    if (!*exists) {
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
    auto st = db.prepare(
        "SELECT FidPointNumber, FidXPosition, FidYPosition, FidZPosition, FidWPosition, "
        "FidDescription FROM Fiducial WHERE FidSetNumber = ?1 ORDER BY rowid");
    if (!st) return Outcome::engine(db);
    st->bind(1, set);
    int rows = 0;
    Statement::Step s;
    while ((s = st->step()) == Statement::Step::Row) {
      const int16_t point = st->int16("FidPointNumber");
      if (!st->ok()) return Outcome::engine(db);
      if (point < 1 || point > 3)
        return Outcome::refusal(QStringLiteral("Bad fiducial point number in table"));
      auto& p = data.Points[point - 1];
      p[0] = st->single("FidXPosition");
      p[1] = st->single("FidYPosition");
      p[2] = st->single("FidZPosition");
      p[3] = st->single("FidWPosition");
      if (rows == 0) data.Description = st->text("FidDescription").trimmed();
      if (!st->ok()) return Outcome::engine(db);
      ++rows;
    }
    if (s == Statement::Step::Error) return Outcome::engine(db);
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
    const auto exists = setExists(db, set);
    if (!exists) return Outcome::engine(db);
    if (*exists) {
      return Outcome::refusal(QStringLiteral("Fiducial positions for fiducial set number ") +
                              signBlank(set) +
                              QStringLiteral(" already exist in the position database"));
    }
    return insertMarks(db, set, description, points);
  });
}

bool PositionFiducialDelete(int16_t set) {
  const QString title = QStringLiteral("PositionFiducialDelete");
  if (set == 0) return failWarning(badSet(), title);
  const auto path = databasePath(title);
  if (!path) return false;
  return db::runWrite(*path, title, title, [&](Connection& db) { return deleteMarks(db, set); });
}

std::optional<bool> PositionFiducialReferenced(int16_t set) {
  const QString title = QStringLiteral("PositionFiducialReferenced");
  const auto path = databasePath(title);
  if (!path) return std::nullopt;
  bool referenced = false;
  const bool ok = db::runRead(*path, title, [&](Connection& db) {
    auto st = db.prepare("SELECT 1 FROM Sample WHERE FiducialSets = ?1 LIMIT 1");
    if (!st) return Outcome::engine(db);
    st->bind(1, set);
    const auto s = st->step();
    if (s == Statement::Step::Error) return Outcome::engine(db);
    referenced = s == Statement::Step::Row;
    return Outcome::success();
  });
  if (!ok) return std::nullopt;
  return referenced;
}

std::optional<std::vector<FiducialSetEntry>> PositionFiducialSets() {
  const QString title = QStringLiteral("PositionFiducialSets");
  const auto path = databasePath(title);
  if (!path) return std::nullopt;
  std::vector<FiducialSetEntry> entries{{QStringLiteral("Fid 0 No Fiducial Set"), 0}};
  const bool ok = db::runRead(*path, title, [&](Connection& db) {
    auto st = db.prepare(
        "SELECT DISTINCT FidSetNumber, FidDescription FROM Fiducial WHERE FidSetNumber > 0 "
        "ORDER BY FidSetNumber");
    if (!st) return Outcome::engine(db);
    Statement::Step s;
    while ((s = st->step()) == Statement::Step::Row) {
      const int16_t set = st->int16At(0);
      const QString description = st->textAt(1).trimmed();
      if (!st->ok()) return Outcome::engine(db);
      entries.push_back(
          {QStringLiteral("Fid ") + plainForm(set) + QLatin1Char(' ') + description, set});
    }
    return s == Statement::Step::Error ? Outcome::engine(db) : Outcome::success();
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
    const Outcome removed = deleteMarks(db, set);
    if (!removed.succeeded()) return removed;
    return insertMarks(db, set, description, points);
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
    Outcome o = deleteMarks(db, set);
    if (o.succeeded()) o = insertMarks(db, set, description, foundPoints);
    if (o.succeeded()) {
      o = transformRows(
          db,
          "SELECT Position.rowid, Position.StageX, Position.StageY, Position.StageZ FROM Position "
          "JOIN Sample ON Position.PosToRow = Sample.RowOrder WHERE Sample.FiducialSets = ?1",
          "UPDATE Position SET StageX = ?1, StageY = ?2, StageZ = ?3 WHERE rowid = ?4", set, t,
          &count);
    }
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
  if (count > 0) {
    theOperator().msgBox(
        signBlank(count) +
            QStringLiteral(" position(s) found and updated based on new fiducial coordinates"),
        Mb::Information, title);
  }
  return count;
}

}  // namespace zalto
