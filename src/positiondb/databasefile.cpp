/*
 * Builds the position database's schema from field lists, turning each list into CREATE TABLE or
 * ALTER TABLE text whose CHECK constraints stand in for the old width limits, and uses it to
 * create, version-check and upgrade POSITION.MDB. PositionEnsureFile is the entry point: when the
 * file is absent, PositionOpenNewFile builds it under a ".new" scratch name and renames it into
 * place. PositionUpdateMDBFile then reads the File record through FileInfoGetVersion and applies,
 * in one runWrite, the upgrade steps that version calls for. Creation and upgrade share the same
 * field lists, so an added column gets the same definition as a created one.
 */
#include "positiondb/databasefile.h"

#include <QFile>
#include <QFileInfo>
#include <array>
#include <string>
#include <vector>

#include "base/appdir.h"
#include "base/failure.h"
#include "base/numberforms.h"
#include "base/operator.h"
#include "base/seams.h"
#include "config/filenames.h"
#include "config/motorlayout.h"
#include "config/settingsreader.h"
#include "instrument/instrumentstate.h"
#include "instrument/realtime.h"
#include "positiondb/dbengine.h"
#include "positiondb/positionstore.h"

namespace zalto {

namespace {

// ---- the layout ----

enum class FieldType { Int16, Single, Text };

// A column description that fieldDefinition turns into SQL; the i16, f32 and text helpers leave
// key false, so RowOrder is written out in full.
struct Field {
  const char* name;
  FieldType type;
  int width = 0;     // Text only
  bool key = false;  // the one field that may not be NULL (Sample.RowOrder)
};

constexpr Field i16(const char* name) { return {name, FieldType::Int16}; }
constexpr Field f32(const char* name) { return {name, FieldType::Single}; }
constexpr Field text(const char* name, int width) { return {name, FieldType::Text, width}; }

// Jet kept the widths itself; here the CHECKs refuse what Jet would have
// refused (an Integer beyond 16 bits, a text longer than its field). NULL
// passes every CHECK, as no field but the key is required.
std::string fieldDefinition(const Field& f) {
  // The quoted name is reused inside the CHECK. Example: i16("PosOrder") gives "PosOrder" INTEGER
  // CHECK ("PosOrder" BETWEEN -32768 AND 32767).
  const std::string quoted = std::string("\"") + f.name + "\"";
  std::string out = quoted;
  switch (f.type) {
    case FieldType::Int16:
      out += " INTEGER";
      if (f.key) out += " NOT NULL";
      out += " CHECK (" + quoted + " BETWEEN -32768 AND 32767)";
      break;
    // Single fields get no CHECK, so their REAL columns take any double value.
    case FieldType::Single:
      out += " REAL";
      break;
    case FieldType::Text:
      // SQLite's length() counts characters, so text("Names", 64) gives TEXT CHECK
      // (length("Names") <= 64), a width in characters rather than bytes.
      out += " TEXT CHECK (length(" + quoted + ") <= " + std::to_string(f.width) + ")";
      break;
  }
  return out;
}

// Columns are emitted in the list's order, which is the creation order the header documents.
std::string createTableSql(const char* table, const std::vector<Field>& fields) {
  std::string sql = std::string("CREATE TABLE \"") + table + "\" (";
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += fieldDefinition(fields[i]);
  }
  return sql + ")";
}

// SQLite appends an added column after all existing ones, so an upgraded file's column order
// differs from a new file's. Reusing fieldDefinition gives the added column the same CHECK as a
// created one.
std::string addColumnSql(const char* table, const Field& field) {
  return std::string("ALTER TABLE \"") + table + "\" ADD COLUMN " + fieldDefinition(field);
}

// The function-local static builds the list once, on first use. The columns that runUpgrade adds
// (Magnification, the BeamCenter fields, FileSetupNumbers, the ColumnCondition fields,
// Descriptions) are listed here too, so a new file already has every column.
const std::vector<Field>& sampleFields() {
  static const std::vector<Field> fields = {
      {"RowOrder", FieldType::Int16, 0, true},
      i16("Numbers"),
      i16("Types"),
      i16("FiducialSets"),
      i16("SetupNumbers"),
      f32("TakeOffs"),
      f32("KiloVolts"),
      f32("BeamCurrents"),
      f32("BeamSizes"),
      text("Names", 64),
      text("Descriptions", 255),
      text("FileSetupNames", 128),
      text("ColumnConditionStrings", 64),
      f32("Magnification"),
      f32("BeamCenterX"),
      f32("BeamCenterY"),
      f32("BeamCenterZ"),
      f32("BeamCenterW"),
      i16("FileSetupNumbers"),
      i16("ColumnConditionMethods"),
  };
  return fields;
}

const std::vector<Field>& positionFields() {
  static const std::vector<Field> fields = {
      i16("PosToRow"), i16("PosOrder"), f32("StageX"),      f32("StageY"),
      f32("StageZ"),   f32("StageW"),   i16("GrainNumber"), i16("AutoFocus"),
  };
  return fields;
}

const std::vector<Field>& digitizeFields() {
  static const std::vector<Field> fields = {
      i16("DigitizeToRow"), i16("DigitizeOrder"), f32("StageX"),
      f32("StageY"),        f32("StageZ"),        f32("StageW"),
  };
  return fields;
}

const std::vector<Field>& fiducialFields() {
  static const std::vector<Field> fields = {
      i16("FidSetNumber"), i16("FidPointNumber"), f32("FidXPosition"),        f32("FidYPosition"),
      f32("FidZPosition"), f32("FidWPosition"),   text("FidDescription", 64),
  };
  return fields;
}

const std::vector<Field>& multipleFields() {
  static const std::vector<Field> fields = {
      i16("MulToRow"),
      i16("MulOrder"),
      i16("MultipleSetupNumbers"),
  };
  return fields;
}

const std::vector<Field>& fileFields() {
  static const std::vector<Field> fields = {
      text("Type", 8),          f32("Version"),      text("Title", 64),   text("User", 64),
      text("Description", 255), text("Custom1", 64), text("Custom2", 64), text("Custom3", 64),
  };
  return fields;
}

// Marks the file as one of ours for tools that look at the header; the File
// record stays the authority on kind and version.
constexpr const char* kApplicationIdPragma = "PRAGMA application_id = 1515209794";  // "ZPDB"
constexpr const char* kUserVersionPragma = "PRAGMA user_version = 609";

// text cut to at most width characters, never splitting a surrogate pair.
QString cutToWidth(const QString& text, int width) {
  // left() counts UTF-16 code units, and a character outside the BMP takes two. Example: with
  // width 64 and a surrogate pair at units 64 and 65, left keeps the lone high surrogate, and the
  // chop leaves 63 units. That still satisfies the column's character-length CHECK.
  QString out = text.left(width);
  if (!out.isEmpty() && out.back().isHighSurrogate()) out.chop(1);
  return out;
}

}  // namespace

// The && chain stops at the first failing statement and leaves its error on db; the File table is
// not made here, because FileInfoMakeNewTable adds it.
bool PositionCreateTables(db::Connection& db) {
  return db.exec(createTableSql("Sample", sampleFields())) &&
         db.exec("CREATE UNIQUE INDEX \"Sample Rows\" ON \"Sample\" (\"RowOrder\")") &&
         db.exec(createTableSql("Position", positionFields())) &&
         db.exec(createTableSql("Digitize", digitizeFields())) &&
         db.exec(createTableSql("Fiducial", fiducialFields())) &&
         db.exec(createTableSql("Multiple", multipleFields())) && db.exec(kApplicationIdPragma) &&
         db.exec(kUserVersionPragma);
}

namespace {

// Removes a file and the rollback journal SQLite may have left beside it.
void removeDatabaseFile(const QString& path) {
  // Both removals ignore failure and absence, so this serves both to clear leftovers before a
  // creation and to clean up after a failed one.
  QFile::remove(path + QStringLiteral("-journal"));
  QFile::remove(path);
}

// ---- the version check ----

QString versionText(float version) { return signBlank(version); }

// ---- the upgrade ----

struct UpgradeSteps {
  // PositionUpdateMDBFile sets each flag from the file's version, and the flags are cumulative.
  // Example: a 4.70 file sets all five.
  bool beamCenter = false;       // below 4.75
  bool fileSetupNumber = false;  // below 4.81
  bool multiple = false;         // below 4.82
  bool columnCondition = false;  // at most 4.85
  bool descriptions = false;     // at most 6.05
  // When this is false, PositionUpdateMDBFile returns before opening the file for writing.
  bool any() const {
    return beamCenter || fileSetupNumber || multiple || columnCondition || descriptions;
  }
};

// The current stage X, Y, Z, W, read from the instrument. Axes the stage does
// not have read 0.
bool currentStagePosition(std::array<float, 4>& out) {
  // Axes at or beyond the layout's stage count, and axes whose motor number is above MaxMotors,
  // keep 0 without a read. Any failed read ends the whole gather with false.
  const MotorLayout layout = MotorLayout::current();
  for (int i = 0; i < MaxStageAxes; ++i) {
    const int motor = layout.stageMotorAt(i);
    out[i] = 0.0f;
    if (i >= layout.Stage || motor > MaxMotors) continue;
    if (!RealTimeGetMotorPosition(motor)) return false;
    // The value is taken from instrumentState() only after the read call has succeeded.
    out[i] = instrumentState().MotorPosition[motor];
  }
  return true;
}

// What the upgrade writes into the existing rows, gathered before the file
// is opened: nothing that may pump events runs while the file is held.
struct UpgradeValues {
  float magnification = 0.0f;
  std::array<float, 4> beamCenter{};
  int16_t fileSetupNumber = 0;
  int16_t columnConditionMethod = 0;
  QString columnConditionString;
};

// Runs inside runWrite's transaction. Each must* call throws on an engine failure, so the steps
// after it are skipped and File.Version is not raised.
db::Outcome runUpgrade(db::Connection& db, const UpgradeSteps& steps, const UpgradeValues& values) {
  if (steps.beamCenter) {
    for (const char* name :
         {"Magnification", "BeamCenterX", "BeamCenterY", "BeamCenterZ", "BeamCenterW"})
      db.mustExec(addColumnSql("Sample", f32(name)));
    // This UPDATE has no WHERE clause: every existing sample gets the same magnification and the
    // present stage position as its beam centre.
    db::Statement st = db.mustPrepare(
        "UPDATE \"Sample\" SET \"Magnification\" = ?1, \"BeamCenterX\" = ?2, "
        "\"BeamCenterY\" = ?3, \"BeamCenterZ\" = ?4, \"BeamCenterW\" = ?5");
    st.bind(1, values.magnification);
    for (int i = 0; i < 4; ++i) st.bind(2 + i, values.beamCenter[i]);
    st.mustRun();
  }

  if (steps.fileSetupNumber) {
    db.mustExec(addColumnSql("Sample", i16("FileSetupNumbers")));
    db.mustPrepare("UPDATE \"Sample\" SET \"FileSetupNumbers\" = ?1")
        .bind(1, values.fileSetupNumber)
        .mustRun();
  }

  // Only the table is created; an older file has no multiple rows to carry over.
  if (steps.multiple) db.mustExec(createTableSql("Multiple", multipleFields()));

  // Both columns are added before the one UPDATE that fills them. The string is cut to 64 so that
  // the new column's CHECK passes.
  if (steps.columnCondition) {
    db.mustExec(addColumnSql("Sample", i16("ColumnConditionMethods")));
    db.mustExec(addColumnSql("Sample", text("ColumnConditionStrings", 64)));
    db.mustPrepare(
          "UPDATE \"Sample\" SET \"ColumnConditionMethods\" = ?1, \"ColumnConditionStrings\" = ?2")
        .bind(1, values.columnConditionMethod)
        .bind(2, cutToWidth(values.columnConditionString, 64))
        .mustRun();
  }

  // Existing rows get an empty description rather than NULL.
  if (steps.descriptions) {
    db.mustExec(addColumnSql("Sample", text("Descriptions", 255)));
    db.mustPrepare("UPDATE \"Sample\" SET \"Descriptions\" = ?1")
        .bind(1, QStringLiteral(""))
        .mustRun();
  }

  // File.Version is raised only after every applicable step above has run.
  db.mustPrepare("UPDATE \"File\" SET \"Version\" = ?1").bind(1, ProgramVersionNumber).mustRun();
  db.mustExec(kUserVersionPragma);
  return db::Outcome::success();
}

}  // namespace

QString PositionDatabasePath() {
  // The default is written back into fileNames(), so later calls return the same path. The
  // directory string is joined to the file name with no separator added.
  QString& path = fileNames().PositionDatabase;
  if (path.isEmpty()) path = shellState().ApplicationDirectory + QStringLiteral("POSITION.MDB");
  return path;
}

QString FileInfoGetMDBFileName(int kind, const QString& name) {
  // A name of only spaces counts as empty. For any kind other than the position kind, the blank
  // name is returned unchanged.
  if (!name.trimmed().isEmpty()) return name;
  if (kind == DatabaseKindPosition) return PositionDatabasePath();
  return name;
}

bool PositionOpenNewFile() {
  const QString title = QStringLiteral("PositionOpenNewFile");
  const QString path = PositionDatabasePath();
  // Whatever is at the path (an older file, a damaged one, one of another
  // program) may hold the operator's positions: it is never replaced here.
  if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
    return failWarning(QStringLiteral("A file already exists at ") + path +
                           QStringLiteral(". A new Position database is created only where there "
                                          "is no file; the existing file is left as it is."),
                       title);

  Operator& op = theOperator();
  op.msgBox(QStringLiteral("Creating a new Position database: ") + path, Mb::Information, title);
  // On each failure path below, busy is released before the failure box is shown.
  BusyPointer busy(op);

  // The database is built under a scratch name and moved into place only
  // once complete, so a failure or a crash part-way never leaves a file at
  // the path without its File table (which nothing would ever recreate).
  const QString scratch = path + QStringLiteral(".new");
  removeDatabaseFile(scratch);  // left by a creation that was cut short

  QString error;
  // create makes the file at the scratch name; when it fails, error holds the message.
  std::unique_ptr<db::Connection> db = db::Connection::create(scratch, error);
  if (!db) {
    removeDatabaseFile(scratch);
    busy.release();
    (void)failError(error, title);
    db::TransactionRollback(title, path);
    return false;
  }

  bool ok = db::TransactionBegin(*db, title, path);
  // began records whether a transaction was opened, so the rollback below runs only in that case.
  const bool began = ok;
  // The File record is written in the same transaction as the tables, and the commit comes last,
  // so an earlier failure leaves nothing committed.
  ok = ok && PositionCreateTables(*db) &&
       FileInfoMakeNewTable(*db, QString::fromLatin1(KindPosition)) &&
       db::TransactionCommit(title, path);
  if (!ok) {
    // The error is copied before db.reset() destroys the connection, and the connection is closed
    // before the scratch file is removed.
    error = db->error();
    if (began) db::TransactionRollback(title, path);
    db.reset();
    removeDatabaseFile(scratch);
    busy.release();
    return failError(error, title);
  }
  // The connection is closed before the rename, so the file moved into place is not held open.
  db.reset();

  // QFile::rename does not overwrite an existing file. If one appeared at the path after the check
  // above, the rename fails and that file stays untouched.
  if (!QFile::rename(scratch, path)) {
    removeDatabaseFile(scratch);
    busy.release();
    return failError(QStringLiteral("The new Position database could not be put in place at ") +
                         path +
                         QStringLiteral(" (is a file there now, or is the folder "
                                        "read-only?)"),
                     title);
  }
  return true;
}

// The File table and its one record go through db inside the caller's transaction. Example: the
// kind "POSITION" is exactly 8 characters and is stored whole.
bool FileInfoMakeNewTable(db::Connection& db, const QString& kind) {
  if (!db.exec(createTableSql("File", fileFields()))) return false;
  std::optional<db::Statement> st = db.prepare(
      "INSERT INTO \"File\" (\"Type\", \"Version\", \"Title\", \"User\", \"Description\", "
      "\"Custom1\", \"Custom2\", \"Custom3\") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  if (!st) return false;
  const Settings& s = settings();
  st->bind(1, cutToWidth(kind, 8))
      .bind(2, ProgramVersionNumber)
      .bind(3, cutToWidth(s.Title, 64))
      .bind(4, cutToWidth(s.UserName, 64))
      .bind(5, cutToWidth(s.Description, 255))
      .bind(6, cutToWidth(s.CustomText1, 64))
      .bind(7, cutToWidth(s.CustomText2, 64))
      .bind(8, cutToWidth(s.CustomText3, 64));
  return st->run();
}

std::optional<float> FileInfoGetVersion(const QString& name, const QString& kind) {
  const QString title = QStringLiteral("FileInfoGetVersion");
  if (name.trimmed().isEmpty()) {
    (void)failWarning(QStringLiteral("Database file name is blank"), title);
    return std::nullopt;
  }

  // Read the header, then close the file before any box is shown.
  QString problem;
  QString type;
  float version = 0.0f;
  {
    QString error;
    // The file is opened read-only, so checking a database never writes to it.
    std::unique_ptr<db::Connection> db = db::Connection::open(name, db::OpenMode::ReadOnly, error);
    if (!db) {
      problem = error;  // names the file and says why
    } else {
      // hasTable gives nullopt on an engine error and false when the table is missing; each case
      // gets its own message.
      const std::optional<bool> hasFile = db->hasTable(QStringLiteral("File"));
      if (!hasFile) {
        problem = QStringLiteral("The database file ") + name +
                  QStringLiteral(" could not be read: ") + db->error();
      } else if (!*hasFile) {
        problem = QStringLiteral("The database file ") + name +
                  QStringLiteral(
                      " has no File table, so its kind and version are unknown. It "
                      "was not made by a program of this suite, or it is damaged.");
      } else {
        std::optional<db::Statement> st =
            db->prepare("SELECT \"Type\", \"Version\" FROM \"File\" LIMIT 1");
        // A failed prepare is treated like a step error and reported with the engine's message.
        const db::Statement::Step step = st ? st->step() : db::Statement::Step::Error;
        if (step == db::Statement::Step::Row) {
          type = st->text("Type");
          version = st->single("Version");
          // ok() is checked once, after both columns are read, so a failure in either read is
          // caught.
          if (!st->ok())
            problem = QStringLiteral("The database file ") + name +
                      QStringLiteral(" could not be read: ") + db->error();
        } else if (step == db::Statement::Step::Done) {
          problem = QStringLiteral("The database file ") + name +
                    QStringLiteral(
                        " has an empty File table, so its kind and version are "
                        "unknown.");
        } else {
          problem = QStringLiteral("The database file ") + name +
                    QStringLiteral(" could not be read: ") + db->error();
        }
      }
    }
  }
  if (!problem.isEmpty()) {
    (void)failError(problem, title);
    return std::nullopt;
  }

  // A Text field may come back padded; the kind is the text itself.
  QString stored = type;
  while (stored.endsWith(QLatin1Char(' '))) stored.chop(1);
  // Only the stored text is trimmed; it must then equal kind exactly, case included.
  if (stored != kind) {
    (void)failWarning(QStringLiteral("File ") + name + QStringLiteral(" is not a ") + kind +
                          QStringLiteral(" database"),
                      title);
    return std::nullopt;
  }
  // The comparison is between floats. A file written by this program stores 6.09f, equals
  // ProgramVersionNumber and passes.
  if (version > ProgramVersionNumber) {
    (void)failWarning(QStringLiteral("The database file version number (v. ") +
                          versionText(version) +
                          QStringLiteral(") is newer than the program version number (v. ") +
                          versionText(ProgramVersionNumber) +
                          QStringLiteral("). Please upgrade the program files to v. ") +
                          versionText(version) + QStringLiteral(" or higher and try again."),
                      title);
    return std::nullopt;
  }
  // Versions below 4.0 are refused for every kind except KindAcquisition, which skips this check.
  if (version < 4.0f && kind != QLatin1String(KindAcquisition)) {
    (void)failWarning(
        QStringLiteral("The database file version number (v. ") + versionText(version) +
            QStringLiteral(") indicates that ") + name +
            QStringLiteral(" is a 16 bit database. Please convert the database file to the new "
                           "32 bit database format by using the appropriate Import feature."),
        title);
    return std::nullopt;
  }
  return version;
}

bool PositionUpdateMDBFile() {
  const QString title = QStringLiteral("PositionUpdateMDBFile");
  const QString path = PositionDatabasePath();
  // A missing file is not an error here; PositionEnsureFile creates the file before calling this.
  if (!QFileInfo::exists(path)) return true;

  const std::optional<float> version = FileInfoGetVersion(path, QString::fromLatin1(KindPosition));
  if (!version) return false;
  const float v = *version;
  UpgradeSteps steps;
  // Example: a 4.82 file gives beamCenter false, fileSetupNumber false and multiple false (4.82 <
  // 4.82 fails). It gives columnCondition true and descriptions true, so two steps run.
  steps.beamCenter = v < 4.75f;
  steps.fileSetupNumber = v < 4.81f;
  steps.multiple = v < 4.82f;
  steps.columnCondition = v <= 4.85f;
  steps.descriptions = v <= 6.05f;
  // A current file is not even opened: its bytes stay exactly as they were.
  if (!steps.any()) return true;

  UpgradeValues values;
  values.magnification = settings().Magnification;
  values.fileSetupNumber = positionState().CurrentFileSetupNumber;
  values.columnConditionMethod = settings().ColumnConditionMethod;
  values.columnConditionString = settings().ColumnConditionString;
  // Only the beam-centre step needs the stage, so the instrument is read only when that step
  // applies. A failed read returns false before the file is opened for writing.
  if (steps.beamCenter && !currentStagePosition(values.beamCenter)) return false;

  BusyPointer busy(theOperator());
  // The whole upgrade is one runWrite. The lambda captures steps and values by reference, and both
  // outlive the call.
  return db::runWrite(path, title, title,
                      [&](db::Connection& db) { return runUpgrade(db, steps, values); });
}

bool PositionEnsureFile() {
  // A file just created carries the current version, so PositionUpdateMDBFile only reads that
  // version, finds no step to apply and writes nothing.
  if (!QFileInfo::exists(PositionDatabasePath()) && !PositionOpenNewFile()) return false;
  return PositionUpdateMDBFile();
}

}  // namespace zalto
