/*
 * Tests the position database layer: creating a new file, checking a file's kind and version,
 * upgrading older files step by step, and making sure a usable file exists. Each test runs in a
 * ShellFixture with a fresh database engine and position state, with a recording instrument driver
 * installed as the Demo interface. Results are read straight from the file through Raw over
 * SQLite, and compared as raw bytes before and after to prove a file was left alone. Operator
 * messages are seen through op.boxes. After every call the tests check that the busy depth, the
 * open connection count and the pending-transaction flag are back at rest. RefuseOnEveryConnection
 * forces engine errors part-way through a transaction, and buildOldFile makes files shaped like
 * the ones older versions left, for the parametrized upgrade cases.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/numberforms.h"
#include "config/filenames.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "instrument/driver.h"
#include "instrument/instrumentstate.h"
#include "instrumentfixture.h"
#include "positiondb/databasefile.h"
#include "positiondb/dbengine.h"
#include "positiondb/positions.h"
#include "rawdb.h"
#include "recordingdriver.h"
#include "shellfixture.h"

namespace zalto {
namespace {

// The tests look at the files through SQLite itself, not through the layer
// under test.
using test::Raw;

// Returns an empty array when the file cannot be opened, so a missing file and an empty one
// compare equal; tests use it to show a file was not touched byte for byte.
QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Forces an engine error inside the code under test: every connection opened
// while it lives refuses one action on one table (an authorizer installed on
// each new connection), so a write fails part-way through its transaction.
class RefuseOnEveryConnection {
 public:
  // The authorizer gets no user data, so the action and table live in statics;
  // sqlite3_auto_extension then runs install on every connection opened afterwards in the process.
  // Because the statics are shared, only one instance should be alive at a time: a second would
  // overwrite the first one's action and table.
  RefuseOnEveryConnection(int action, const char* table) {
    s_action = action;
    s_table = table;
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&install));
  }
  // sqlite3_reset_auto_extension clears every registered auto extension, not only this one, and
  // connections already open keep their authorizer; tests scope the object so it ends before they
  // inspect the file or try again.
  ~RefuseOnEveryConnection() { sqlite3_reset_auto_extension(); }

 private:
  // For SQLITE_CREATE_TABLE and SQLITE_UPDATE, SQLite passes the table name as the first text
  // argument. Returning SQLITE_DENY makes the statement fail to prepare with a "not authorized"
  // error, while every other action is allowed. The null check covers actions that pass no text.
  static int authorize(void*, int action, const char* a, const char*, const char*, const char*) {
    return action == s_action && a && std::string(a) == s_table ? SQLITE_DENY : SQLITE_OK;
  }
  // Has the auto-extension entry signature; returning SQLITE_OK lets the connection open normally
  // with the authorizer in place.
  static int install(sqlite3* db, const char**, const void*) {
    sqlite3_set_authorizer(db, &authorize, nullptr);
    return SQLITE_OK;
  }
  // Inline statics, shared by every instance and read by the static callbacks.
  static inline int s_action = 0;
  static inline std::string s_table;
};

// Motors: two tunable spectrometers, then the stage X 3, Y 4, Z 5, W 6.
const MotorLayout kLayout{2, 4};
// Motor index of the W axis; SetUp gives that motor its own position, which the beam-centre
// upgrade must copy into BeamCenterW.
const int kW = kLayout.stageMotor(Axis::W);

// Gives every position-file test a fresh engine, a demo instrument with a known stage, and the
// database path.
class PositionFileTest : public test::ShellFixture {
 protected:
  // Order matters: the shell fixture comes first because the rest uses its settings and directory.
  // The engine is reset so no connection or transaction carries over from another test. A busy
  // timeout of 0 makes a locked file fail at once instead of waiting.
  void SetUp() override {
    ShellFixture::SetUp();
    db::resetDatabaseEngine();
    db::databaseEngine().BusyTimeoutMs = 0;
    resetPositionState();

    settings().InterfaceType = 0;
    test::InstrumentSetup setup;
    setup.Fixed = std::nullopt;
    setup.SpectrometerLimits = std::nullopt;
    test::setUpInstrument(setup);
    instrumentState().InterfaceEnabled = true;
    // X, Y and Z here are exactly representable as floats, so the upgrade tests can compare the
    // beam-centre columns with ==.
    test::placeStage(driver, 1500.5f, -2200.25f, 10.75f);
    driver.positions[kW] = 2.0f;
    // The instrument may pump events: it is never asked while a file is held.
    driver.during = [this](const QString&) {
      // Counts any instrument call made while the database layer holds a file; the upgrade test
      // expects zero.
      if (db::DatabaseBusy()) ++callsWhileFileOpen;
    };
    installDriver(Interface::Demo, &driver);
    // Taken after the shell fixture is set up, so the path lies in that test's directory.
    path = PositionDatabasePath();
  }
  void TearDown() override {
    // Resets the engine and position state before the shell fixture's own teardown, so neither
    // carries into the next test.
    db::resetDatabaseEngine();
    resetPositionState();
    ShellFixture::TearDown();
  }

  // Adding a bool counts 1 for each box whose title matches.
  int boxesTitled(const QString& title) const {
    int n = 0;
    for (const auto& b : op.boxes) n += b.title == title;
    return n;
  }
  // No scratch file or journal is left beside the database.
  void expectNoLeftovers() const {
    // Lists files and directories without . and .., so a leftover "POSITION.MDB.new" or "-journal"
    // file, or a scratch directory, fails the check by name. The check passes when POSITION.MDB
    // itself is absent.
    const QStringList names =
        QDir(dir->path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& n : names)
      EXPECT_TRUE(n == QLatin1String("POSITION.MDB") || n == QLatin1String("UserData"))
          << qPrintable(n);
  }

  // Stands in for the instrument: records calls in calls, fails those listed in failing, and
  // reports the stage set by placeStage.
  test::RecordingDriver driver;
  // Bumped by the driver's during hook; see SetUp.
  int callsWhileFileOpen = 0;
  QString path;
};

// ---------------------------------------------------------------- creation

TEST_F(PositionFileTest, PathDefaultsToPositionMdbInTheApplicationDirectory) {
  // With the configured name cleared, PositionDatabasePath falls back to POSITION.MDB in the
  // directory and stores that name back in fileNames, as the next check shows.
  fileNames().PositionDatabase.clear();
  EXPECT_EQ(PositionDatabasePath(), dir->path() + QStringLiteral("/POSITION.MDB"));
  EXPECT_EQ(fileNames().PositionDatabase, PositionDatabasePath());
  // A name of only spaces counts as blank and gives the position path; a real name is returned
  // unchanged.
  EXPECT_EQ(FileInfoGetMDBFileName(DatabaseKindPosition, QStringLiteral("  ")),
            PositionDatabasePath());
  EXPECT_EQ(FileInfoGetMDBFileName(DatabaseKindPosition, QStringLiteral("/x/OTHER.MDB")),
            QStringLiteral("/x/OTHER.MDB"));
}

struct GoldenColumn {
  const char* name;
  const char* type;
  int notNull;
};

TEST_F(PositionFileTest, NewFileHasTheGoldenSchema) {
  ASSERT_TRUE(PositionOpenNewFile());

  // Listed in declared order: the loop below compares by index, so a new file whose columns come
  // in another order fails even with the same set.
  const std::vector<std::pair<std::string, std::vector<GoldenColumn>>> golden = {
      {"Sample",
       {{"RowOrder", "INTEGER", 1},
        {"Numbers", "INTEGER", 0},
        {"Types", "INTEGER", 0},
        {"FiducialSets", "INTEGER", 0},
        {"SetupNumbers", "INTEGER", 0},
        {"TakeOffs", "REAL", 0},
        {"KiloVolts", "REAL", 0},
        {"BeamCurrents", "REAL", 0},
        {"BeamSizes", "REAL", 0},
        {"Names", "TEXT", 0},
        {"Descriptions", "TEXT", 0},
        {"FileSetupNames", "TEXT", 0},
        {"ColumnConditionStrings", "TEXT", 0},
        {"Magnification", "REAL", 0},
        {"BeamCenterX", "REAL", 0},
        {"BeamCenterY", "REAL", 0},
        {"BeamCenterZ", "REAL", 0},
        {"BeamCenterW", "REAL", 0},
        {"FileSetupNumbers", "INTEGER", 0},
        {"ColumnConditionMethods", "INTEGER", 0}}},
      {"Position",
       {{"PosToRow", "INTEGER", 0},
        {"PosOrder", "INTEGER", 0},
        {"StageX", "REAL", 0},
        {"StageY", "REAL", 0},
        {"StageZ", "REAL", 0},
        {"StageW", "REAL", 0},
        {"GrainNumber", "INTEGER", 0},
        {"AutoFocus", "INTEGER", 0}}},
      {"Digitize",
       {{"DigitizeToRow", "INTEGER", 0},
        {"DigitizeOrder", "INTEGER", 0},
        {"StageX", "REAL", 0},
        {"StageY", "REAL", 0},
        {"StageZ", "REAL", 0},
        {"StageW", "REAL", 0}}},
      {"Fiducial",
       {{"FidSetNumber", "INTEGER", 0},
        {"FidPointNumber", "INTEGER", 0},
        {"FidXPosition", "REAL", 0},
        {"FidYPosition", "REAL", 0},
        {"FidZPosition", "REAL", 0},
        {"FidWPosition", "REAL", 0},
        {"FidDescription", "TEXT", 0}}},
      {"Multiple",
       {{"MulToRow", "INTEGER", 0},
        {"MulOrder", "INTEGER", 0},
        {"MultipleSetupNumbers", "INTEGER", 0}}},
      {"File",
       {{"Type", "TEXT", 0},
        {"Version", "REAL", 0},
        {"Title", "TEXT", 0},
        {"User", "TEXT", 0},
        {"Description", "TEXT", 0},
        {"Custom1", "TEXT", 0},
        {"Custom2", "TEXT", 0},
        {"Custom3", "TEXT", 0}}},
  };

  Raw raw(path);
  // Sorted by name, so the expected list is alphabetical rather than creation order.
  std::vector<std::vector<std::string>> tablesFound =
      raw.textRows("SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name");
  EXPECT_EQ(tablesFound,
            (std::vector<std::vector<std::string>>{
                {"Digitize"}, {"Fiducial"}, {"File"}, {"Multiple"}, {"Position"}, {"Sample"}}));
  for (const auto& [table, columns] : golden) {
    const auto info = raw.textRows(
        "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('" + table + "')");
    ASSERT_EQ(info.size(), columns.size()) << table;
    for (size_t i = 0; i < columns.size(); ++i) {
      EXPECT_EQ(info[i],
                (std::vector<std::string>{columns[i].name, columns[i].type,
                                          std::to_string(columns[i].notNull), "NULL", "0"}))
          << table << " column " << i;
    }
  }

  // The one index of the file.
  EXPECT_EQ(raw.textRows("SELECT name, tbl_name FROM sqlite_schema WHERE type = 'index'"),
            (std::vector<std::vector<std::string>>{{"Sample Rows", "Sample"}}));
  // unique 1, origin "c" (made by CREATE INDEX, not by a constraint) and partial 0: a plain unique
  // index on RowOrder alone.
  EXPECT_EQ(
      raw.textRows("SELECT name, \"unique\", origin, partial FROM pragma_index_list('Sample')"),
      (std::vector<std::vector<std::string>>{{"Sample Rows", "1", "c", "0"}}));
  EXPECT_EQ(raw.textRows("SELECT seqno, name FROM pragma_index_info('Sample Rows')"),
            (std::vector<std::vector<std::string>>{{"0", "RowOrder"}}));

  // The schema's user_version holds 609 next to the 6.09 in the File record.
  EXPECT_EQ(raw.number("PRAGMA user_version"), 609.0);
  EXPECT_EQ(raw.number("PRAGMA application_id"), double(0x5A504442));  // "ZPDB"
  // Text columns are compared as UTF-8 byte strings, so the encoding must be UTF-8.
  EXPECT_EQ(raw.textRows("PRAGMA encoding")[0][0], "UTF-8");
  expectNoLeftovers();
}

// The widths Jet kept: a CHECK refuses what the field cannot hold, NULL is
// allowed everywhere but in the key.
TEST_F(PositionFileTest, NewFileFieldsRefuseValuesBeyondTheirWidth) {
  // Each statement is tried on its own; the ones that fail leave no row behind.
  ASSERT_TRUE(PositionOpenNewFile());
  Raw raw(path);
  const auto accepts = [&raw](const std::string& sql) { return raw.accepts(sql); };
  // 32767 and -32768 are the ends of a 16-bit integer, and the next two lines go one step past
  // each end.
  EXPECT_TRUE(accepts("INSERT INTO Sample (RowOrder, Numbers) VALUES (1, 32767)"));
  EXPECT_TRUE(accepts("INSERT INTO Sample (RowOrder, Numbers) VALUES (2, -32768)"));
  EXPECT_FALSE(accepts("INSERT INTO Sample (RowOrder, Numbers) VALUES (3, 32768)"));
  EXPECT_FALSE(accepts("INSERT INTO Sample (RowOrder) VALUES (-32769)"));
  // The key is NOT NULL.
  EXPECT_FALSE(accepts("INSERT INTO Sample (RowOrder) VALUES (NULL)"));
  EXPECT_FALSE(accepts("INSERT INTO Sample (RowOrder) VALUES (1)"));  // the unique index
  // Names holds 64 characters: 64 passes and 65 is refused. Descriptions refuses 256, one past the
  // 255 kept in the next test.
  EXPECT_TRUE(
      accepts("INSERT INTO Sample (RowOrder, Names) VALUES (4, '" + std::string(64, 'n') + "')"));
  EXPECT_FALSE(
      accepts("INSERT INTO Sample (RowOrder, Names) VALUES (5, '" + std::string(65, 'n') + "')"));
  EXPECT_FALSE(accepts("INSERT INTO Sample (RowOrder, Descriptions) VALUES (6, '" +
                       std::string(256, 'd') + "')"));
  // 40000 and 99999 are past 32767, so both 16-bit fields refuse them.
  EXPECT_FALSE(accepts("INSERT INTO Position (PosToRow, GrainNumber) VALUES (1, 40000)"));
  EXPECT_FALSE(
      accepts("INSERT INTO Fiducial (FidDescription) VALUES ('" + std::string(65, 'f') + "')"));
  EXPECT_FALSE(accepts("INSERT INTO Multiple (MultipleSetupNumbers) VALUES (99999)"));
  // NULL is allowed outside the key.
  EXPECT_TRUE(accepts("INSERT INTO Position (PosToRow) VALUES (NULL)"));
}

// Each setting is cut to its column width: the Title of 70 becomes 64, the Description of 300
// becomes 255, Custom2 at exactly 64 stays whole, and Custom3 at 65 loses one character.
TEST_F(PositionFileTest, NewFileRecordComesFromTheSettingsCutToTheirWidths) {
  Settings& s = settings();
  s.Title = QString(70, QLatin1Char('t'));
  s.UserName = QStringLiteral("Operator Ö");
  s.Description = QString(300, QLatin1Char('d'));
  s.CustomText1 = QStringLiteral("first");
  s.CustomText2 = QString(64, QLatin1Char('2'));
  s.CustomText3 = QString(65, QLatin1Char('3'));
  ASSERT_TRUE(PositionOpenNewFile());

  Raw raw(path);
  const auto rows =
      raw.textRows("SELECT Type, Title, User, Description, Custom1, Custom2, Custom3 FROM File");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"POSITION", std::string(64, 't'), "Operator Ö",
                                               std::string(255, 'd'), "first", std::string(64, '2'),
                                               std::string(64, '3')}));
  // The version is the single 6.09, exactly.
  EXPECT_EQ(raw.number("SELECT Version FROM File"), static_cast<double>(6.09f));
  // Narrowed back to float, the stored version equals ProgramVersionNumber.
  EXPECT_EQ(static_cast<float>(raw.number("SELECT Version FROM File")), ProgramVersionNumber);
}

// The operator gets one notice naming the path. The busy indicator is pushed at least once and
// popped as often. No transaction or connection is left open afterwards.
TEST_F(PositionFileTest, CreationTellsTheOperatorAndLeavesNothingPending) {
  ASSERT_TRUE(PositionOpenNewFile());
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("PositionOpenNewFile"));
  EXPECT_EQ(op.boxes[0].text, QStringLiteral("Creating a new Position database: ") + path);
  EXPECT_EQ(op.boxes[0].flags, 64);
  EXPECT_GE(op.busyPushes, 1);
  EXPECT_EQ(op.busyDepth, 0);
  EXPECT_FALSE(db::databaseEngine().TransactionPending);
  EXPECT_EQ(db::databaseEngine().OpenConnections, 0);
  // The file is closed: another connection may take it at once.
  QString error;
  // A fresh read-write open succeeds, so the creation left no lock on the file.
  EXPECT_NE(db::Connection::open(path, db::OpenMode::ReadWrite, error), nullptr)
      << qPrintable(error);
}

TEST_F(PositionFileTest, CreationNeverTouchesAFileAlreadyThere) {
  // The length is given, so the embedded NUL and the bytes after it are kept.
  const QByteArray bytes("Standard Jet DB\0 not ours at all", 32);
  writeFile(path, bytes);
  // An existing file is refused with a single box naming it, and its bytes stay as they were.
  EXPECT_FALSE(PositionOpenNewFile());
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("PositionOpenNewFile"));
  EXPECT_EQ(op.boxes[0].flags, 48);
  EXPECT_TRUE(op.boxes[0].text.contains(path));
  EXPECT_EQ(fileBytes(path), bytes);
}

// A creation that fails leaves no file at the path, and says why.
TEST_F(PositionFileTest, FailedCreationLeavesNoFileAtThePath) {
  // Something in the way of the scratch file that cannot be cleared.
  ASSERT_TRUE(QDir(dir->path()).mkpath(QStringLiteral("POSITION.MDB.new/inside")));
  // The scratch path is a directory that has something inside it, so it cannot be cleared.
  EXPECT_FALSE(PositionOpenNewFile());
  EXPECT_FALSE(QFileInfo::exists(path));
  // Box 0 is the creation notice and is not checked here; box 1 reports the failure and box 2 the
  // empty rollback.
  ASSERT_EQ(op.boxes.size(), 3u);
  EXPECT_EQ(op.boxes[1].title, QStringLiteral("PositionOpenNewFile"));
  EXPECT_EQ(op.boxes[1].flags, 16);
  // The rollback asked for then finds nothing pending, and says so.
  EXPECT_EQ(op.boxes[2].title, QStringLiteral("TransactionRollback"));
  EXPECT_EQ(op.boxes[2].text,
            db::transactionRollbackWarning(QStringLiteral("PositionOpenNewFile"), path));
  EXPECT_EQ(op.busyDepth, 0);
  EXPECT_EQ(db::databaseEngine().OpenConnections, 0);
}

// An engine error after the five data tables were made: nothing is left at
// the path, and the operator sees the engine's text once the file is closed.
TEST_F(PositionFileTest, EngineErrorPartWayThroughCreationLeavesNoFile) {
  {
    // CREATE TABLE on File is refused on every new connection until the end of the block, so the
    // engine fails after the other tables are made.
    RefuseOnEveryConnection refuse(SQLITE_CREATE_TABLE, "File");
    EXPECT_FALSE(PositionOpenNewFile());
  }
  EXPECT_FALSE(QFileInfo::exists(path));
  ASSERT_EQ(op.boxes.size(), 2u);
  EXPECT_EQ(op.boxes[1].title, QStringLiteral("PositionOpenNewFile"));
  EXPECT_EQ(op.boxes[1].flags, 16);
  // "not authorized" is SQLite's text for a denied statement, passed on to the operator.
  EXPECT_TRUE(op.boxes[1].text.contains(QStringLiteral("not authorized")))
      << qPrintable(op.boxes[1].text);
  EXPECT_FALSE(db::databaseEngine().TransactionPending);
  EXPECT_EQ(db::databaseEngine().OpenConnections, 0);
  EXPECT_EQ(op.busyDepth, 0);
  expectNoLeftovers();

  // Nothing in the way of the next attempt.
  op.boxes.clear();
  // The auto extension was cleared at the end of the block, so the second attempt runs unhindered
  // and must find the path free.
  ASSERT_TRUE(PositionOpenNewFile());
  EXPECT_EQ(FileInfoGetVersion(path, QStringLiteral("POSITION")), std::optional<float>(6.09f));
}

// Stale scratch and journal files from an earlier run must not stop creation, and none may be left
// afterwards.
TEST_F(PositionFileTest, ScratchLeftByAnInterruptedCreationIsReplaced) {
  writeFile(path + QStringLiteral(".new"), QByteArray("half a database"));
  writeFile(path + QStringLiteral(".new-journal"), QByteArray("its journal"));
  ASSERT_TRUE(PositionOpenNewFile());
  EXPECT_EQ(FileInfoGetVersion(path, QStringLiteral("POSITION")), std::optional<float>(6.09f));
  expectNoLeftovers();
}

// ------------------------------------------------------------- version check

struct VersionCase {
  // Used as the gtest case name, so it must be unique and contain only letters, digits and
  // underscores.
  const char* label;
  const char* storedType;  // nullptr: no File table
  float storedVersion;
  const char* askedKind;
  // std::nullopt when the check refuses the file.
  std::optional<float> expected;
  int flags;         // of the one box, 0 for none
  const char* text;  // %1 = the file's path
};

// Runs ChecksKindAndVersion once per VersionCase, on the full position-file fixture.
class PositionFileVersionTest : public PositionFileTest,
                                public ::testing::WithParamInterface<VersionCase> {};

TEST_P(PositionFileVersionTest, ChecksKindAndVersion) {
  const VersionCase& c = GetParam();
  // A file of its own, so the fixture's position path is never involved.
  const QString name = appPath(QStringLiteral("CHECKED.MDB"));
  {
    // The Raw connection closes at the end of the block, before the check opens the file.
    Raw raw(name, Raw::Mode::Create);
    // The Other table keeps the file a valid, non-empty database even in the case with no File
    // table.
    raw.exec("CREATE TABLE Other (x INTEGER)");
    if (c.storedType) {
      raw.exec(
          "CREATE TABLE File (Type TEXT, Version REAL, Title TEXT, User TEXT, Description TEXT, "
          "Custom1 TEXT, Custom2 TEXT, Custom3 TEXT)");
      Raw::Statement st(raw, "INSERT INTO File (Type, Version) VALUES (?1, ?2)");
      // The version is stored as the double of the float, the same way the layer writes it.
      EXPECT_TRUE(st.bind(1, c.storedType).bind(2, static_cast<double>(c.storedVersion)).run());
    }
  }
  // The check only reads: the bytes must match afterwards.
  const QByteArray before = fileBytes(name);

  EXPECT_EQ(FileInfoGetVersion(name, QString::fromLatin1(c.askedKind)), c.expected);
  if (c.flags == 0) {
    EXPECT_TRUE(op.boxes.empty());
  } else {
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].title, QStringLiteral("FileInfoGetVersion"));
    EXPECT_EQ(op.boxes[0].flags, c.flags);
    // Only boxes with flags 48 have their full text checked, with %1 replaced by the path; the
    // others carry engine text, so they are only required to name the file.
    if (c.flags == 48) {
      EXPECT_EQ(op.boxes[0].text, QString::fromUtf8(c.text).replace(QStringLiteral("%1"), name));
    } else {
      EXPECT_TRUE(op.boxes[0].text.contains(name)) << qPrintable(op.boxes[0].text);
    }
  }
  EXPECT_EQ(fileBytes(name), before);
  EXPECT_EQ(db::databaseEngine().OpenConnections, 0);
}

// Shows the rules at their edges: 4.0 is accepted as the oldest 32-bit file, 3.9 is refused as
// 16-bit for POSITION but accepted for QUORVINA, 6.1 is refused as newer than 6.09, a wrong Type
// is refused, and a file with no File table gives an engine error box.
INSTANTIATE_TEST_SUITE_P(
    PositionFileChecks, PositionFileVersionTest,
    ::testing::Values(
        VersionCase{"OwnVersion", "POSITION", 6.09f, "POSITION", 6.09f, 0, ""},
        VersionCase{"OldestThirtyTwoBit", "POSITION", 4.0f, "POSITION", 4.0f, 0, ""},
        VersionCase{"WrongKind", "USER", 6.09f, "POSITION", std::nullopt, 48,
                    "File %1 is not a POSITION database"},
        VersionCase{"Newer", "POSITION", 6.1f, "POSITION", std::nullopt, 48,
                    "The database file version number (v.  6.1) is newer than the program version "
                    "number (v.  6.09). Please upgrade the program files to v.  6.1 or higher and "
                    "try again."},
        VersionCase{"SixteenBit", "POSITION", 3.9f, "POSITION", std::nullopt, 48,
                    "The database file version number (v.  3.9) indicates that %1 is a 16 bit "
                    "database. Please convert the database file to the new 32 bit database format "
                    "by using the appropriate Import feature."},
        VersionCase{"AcquisitionFilesHaveNoSixteenBitCheck", "QUORVINA", 3.9f, "QUORVINA", 3.9f, 0,
                    ""},
        VersionCase{"NoFileTable", nullptr, 0.0f, "POSITION", std::nullopt, 16, ""}),
    [](const ::testing::TestParamInfo<VersionCase>& info) {
      // Each test is named by its label.
      return std::string(info.param.label);
    });

TEST_F(PositionFileTest, BlankNameIsRefused) {
  // A name of only spaces is blank and is refused before any file is opened.
  EXPECT_EQ(FileInfoGetVersion(QStringLiteral("   "), QStringLiteral("POSITION")), std::nullopt);
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].text, QStringLiteral("Database file name is blank"));
  EXPECT_EQ(op.boxes[0].flags, 48);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("FileInfoGetVersion"));
}

TEST_F(PositionFileTest, FileThatIsNotADatabaseGivesAClearErrorAndStaysAsItWas) {
  const QString name = appPath(QStringLiteral("NOTES.MDB"));
  // 37 bytes repeated 200 times: well over a page of text, so SQLite finds a non-empty file that
  // is not a database.
  const QByteArray bytes = QByteArray("These are my notes, not a database.\n").repeated(200);
  writeFile(name, bytes);
  EXPECT_EQ(FileInfoGetVersion(name, QStringLiteral("POSITION")), std::nullopt);
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].flags, 16);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("FileInfoGetVersion"));
  EXPECT_TRUE(op.boxes[0].text.contains(name));
  EXPECT_TRUE(op.boxes[0].text.contains(QStringLiteral("not a database")))
      << qPrintable(op.boxes[0].text);
  EXPECT_EQ(fileBytes(name), bytes);
}

TEST_F(PositionFileTest, MissingFileGivesAnErrorNamingIt) {
  const QString name = appPath(QStringLiteral("ABSENT.MDB"));
  EXPECT_EQ(FileInfoGetVersion(name, QStringLiteral("POSITION")), std::nullopt);
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].flags, 16);
  EXPECT_TRUE(op.boxes[0].text.contains(name));
  // Checking a missing name must not create it.
  EXPECT_FALSE(QFileInfo::exists(name));
}

// ------------------------------------------------------------------ upgrades

// Builds a position database as the program of that version left it: the
// Sample fields of its time, in the order the upgrades added them, two
// samples, and a Multiple table from 4.82 on.
void buildOldFile(const QString& path, float version, bool extraDescriptions = false) {
  // Create mode makes the file; it is closed when raw goes out of scope at the end of the
  // function.
  Raw raw(path, Raw::Mode::Create);
  std::string sample =
      "CREATE TABLE Sample (RowOrder INTEGER NOT NULL, Numbers INTEGER, Types INTEGER, "
      "FiducialSets INTEGER, SetupNumbers INTEGER, TakeOffs REAL, KiloVolts REAL, "
      "BeamCurrents REAL, BeamSizes REAL, Names TEXT, FileSetupNames TEXT";
  // The thresholds mirror the steps: beam centre from 4.75 on, file setup from 4.81, column
  // condition only above 4.85, and Descriptions only above 6.05. Note that >= and > differ here.
  if (version >= 4.75f)
    sample +=
        ", Magnification REAL, BeamCenterX REAL, BeamCenterY REAL, BeamCenterZ REAL, BeamCenterW "
        "REAL";
  if (version >= 4.81f) sample += ", FileSetupNumbers INTEGER";
  if (version > 4.85f) sample += ", ColumnConditionMethods INTEGER, ColumnConditionStrings TEXT";
  // extraDescriptions adds Descriptions to an older file, so an upgrade step that adds it meets a
  // column that is already there.
  if (version > 6.05f || extraDescriptions) sample += ", Descriptions TEXT";
  raw.exec(sample + ")");
  // The quoted name has a space, matching the index of a new file.
  raw.exec("CREATE UNIQUE INDEX \"Sample Rows\" ON Sample (RowOrder)");
  raw.exec(
      "CREATE TABLE Position (PosToRow INTEGER, PosOrder INTEGER, StageX REAL, StageY REAL, "
      "StageZ REAL, StageW REAL, GrainNumber INTEGER, AutoFocus INTEGER)");
  raw.exec(
      "CREATE TABLE Digitize (DigitizeToRow INTEGER, DigitizeOrder INTEGER, StageX REAL, "
      "StageY REAL, StageZ REAL, StageW REAL)");
  raw.exec(
      "CREATE TABLE Fiducial (FidSetNumber INTEGER, FidPointNumber INTEGER, FidXPosition REAL, "
      "FidYPosition REAL, FidZPosition REAL, FidWPosition REAL, FidDescription TEXT)");
  // Multiple exists from 4.82 on, so only older files need the step that creates it.
  if (version >= 4.82f)
    raw.exec(
        "CREATE TABLE Multiple (MulToRow INTEGER, MulOrder INTEGER, MultipleSetupNumbers INTEGER)");
  raw.exec(
      "CREATE TABLE File (Type TEXT, Version REAL, Title TEXT, User TEXT, Description TEXT, "
      "Custom1 TEXT, Custom2 TEXT, Custom3 TEXT)");
  // The version as the single it was written as, to the last bit.
  raw.exec("INSERT INTO File (Type, Version, Title) VALUES ('POSITION', " +
           QString::number(static_cast<double>(version), 'g', 17).toStdString() + ", 'old')");
  // Values that a step not run must leave alone.
  for (int row : {1, 2}) {
    // Each row gets Numbers equal to its RowOrder and the name "old 1" or "old 2", which the
    // upgrade test checks are unchanged.
    const std::string r = std::to_string(row);
    raw.exec("INSERT INTO Sample (RowOrder, Numbers, Types, Names) VALUES (" + r + ", " + r +
             ", 2, 'old " + r + "')");
    // The values here (250, 1, 2, 3, 1, 3, 0, "kept") differ from what the upgrade would write, so
    // a step that ran by mistake shows up.
    if (version >= 4.75f)
      raw.exec(
          "UPDATE Sample SET Magnification = 250, BeamCenterX = 1, BeamCenterY = 2, "
          "BeamCenterZ = 3, BeamCenterW = 1 WHERE RowOrder = " +
          r);
    if (version >= 4.81f) raw.exec("UPDATE Sample SET FileSetupNumbers = 3 WHERE RowOrder = " + r);
    if (version > 4.85f)
      raw.exec(
          "UPDATE Sample SET ColumnConditionMethods = 0, ColumnConditionStrings = 'kept' "
          "WHERE RowOrder = " +
          r);
    if (version > 6.05f) raw.exec("UPDATE Sample SET Descriptions = 'kept' WHERE RowOrder = " + r);
    // Gives each sample a position, so the upgrade can be checked to keep both Position rows.
    raw.exec("INSERT INTO Position (PosToRow, PosOrder, StageX) VALUES (" + r + ", 1, 100.5)");
  }
}

// Each flag says whether that upgrade step is due for the version.
struct UpgradeCase {
  const char* label;
  float version;
  bool beamCenter, fileSetup, multiple, columnCondition, descriptions;
  // False means nothing is due, and the file must stay byte for byte as it was.
  bool any() const {
    return beamCenter || fileSetup || multiple || columnCondition || descriptions;
  }
};

class PositionFileUpgradeTest : public PositionFileTest,
                                public ::testing::WithParamInterface<UpgradeCase> {
 protected:
  // The values the due steps write into the new Sample columns, chosen to differ from those
  // buildOldFile stores.
  void SetUp() override {
    PositionFileTest::SetUp();
    settings().Magnification = 1234.5f;
    settings().ColumnConditionMethod = 1;
    settings().ColumnConditionString = QStringLiteral("hv20 cc");
    positionState().CurrentFileSetupNumber = 7;
  }
};

// Builds the old file, upgrades it, checks the schema and values, then upgrades again.
TEST_P(PositionFileUpgradeTest, RunsTheStepsDueAndEndsAtTheProgramVersion) {
  const UpgradeCase& c = GetParam();
  buildOldFile(path, c.version);
  const QByteArray before = fileBytes(path);

  ASSERT_TRUE(PositionUpdateMDBFile());
  // On failure the message shows the first box's text.
  EXPECT_TRUE(op.boxes.empty()) << qPrintable(op.boxes.empty() ? QString() : op.boxes[0].text);
  EXPECT_EQ(callsWhileFileOpen, 0);
  EXPECT_EQ(db::databaseEngine().OpenConnections, 0);
  EXPECT_FALSE(db::databaseEngine().TransactionPending);
  EXPECT_EQ(op.busyDepth, 0);
  // The instrument is asked for the stage only when the beam centre is filled.
  EXPECT_EQ(!driver.calls.isEmpty(), c.beamCenter) << qPrintable(driver.calls.join(' '));

  // Nothing due: the bytes must be unchanged, and the schema checks below are skipped.
  if (!c.any()) {
    EXPECT_EQ(fileBytes(path), before);
    return;
  }

  Raw raw(path);
  EXPECT_EQ(static_cast<float>(raw.number("SELECT Version FROM File")), ProgramVersionNumber);
  EXPECT_EQ(raw.number("SELECT Version FROM File"), static_cast<double>(6.09f));
  EXPECT_EQ(raw.textRows("SELECT Title FROM File")[0][0], "old");
  EXPECT_TRUE(raw.hasTable("Multiple"));
  // Upgrades add columns in their own order, unlike a new file, so both lists are sorted and
  // compared as sets.
  std::vector<std::string> columns = raw.columns("Sample");
  std::vector<std::string> expected = {"RowOrder",
                                       "Numbers",
                                       "Types",
                                       "FiducialSets",
                                       "SetupNumbers",
                                       "TakeOffs",
                                       "KiloVolts",
                                       "BeamCurrents",
                                       "BeamSizes",
                                       "Names",
                                       "Descriptions",
                                       "FileSetupNames",
                                       "ColumnConditionStrings",
                                       "Magnification",
                                       "BeamCenterX",
                                       "BeamCenterY",
                                       "BeamCenterZ",
                                       "BeamCenterW",
                                       "FileSetupNumbers",
                                       "ColumnConditionMethods"};
  std::sort(columns.begin(), columns.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(columns, expected);
  EXPECT_EQ(raw.columns("Multiple"),
            (std::vector<std::string>{"MulToRow", "MulOrder", "MultipleSetupNumbers"}));

  for (int row : {1, 2}) {
    const std::string where = " FROM Sample WHERE RowOrder = " + std::to_string(row);
    EXPECT_EQ(raw.textRows("SELECT Names" + where)[0][0], "old " + std::to_string(row));
    // Singles are written as float values.
    EXPECT_EQ(raw.number("SELECT Magnification" + where), c.beamCenter ? 1234.5 : 250.0);
    EXPECT_EQ(raw.number("SELECT BeamCenterX" + where), c.beamCenter ? 1500.5 : 1.0);
    EXPECT_EQ(raw.number("SELECT BeamCenterY" + where), c.beamCenter ? -2200.25 : 2.0);
    EXPECT_EQ(raw.number("SELECT BeamCenterZ" + where), c.beamCenter ? 10.75 : 3.0);
    EXPECT_EQ(raw.number("SELECT BeamCenterW" + where), c.beamCenter ? 2.0 : 1.0);
    EXPECT_EQ(raw.number("SELECT FileSetupNumbers" + where), c.fileSetup ? 7.0 : 3.0);
    EXPECT_EQ(raw.number("SELECT ColumnConditionMethods" + where), c.columnCondition ? 1.0 : 0.0);
    EXPECT_EQ(raw.textRows("SELECT ColumnConditionStrings" + where)[0][0],
              c.columnCondition ? "hv20 cc" : "kept");
    // An empty text, not NULL.
    EXPECT_EQ(raw.textRows("SELECT typeof(Descriptions), Descriptions" + where)[0],
              (c.descriptions ? std::vector<std::string>{"text", ""}
                              : std::vector<std::string>{"text", "kept"}));
  }
  // Both Position rows from buildOldFile survive.
  EXPECT_EQ(raw.number("SELECT count(*) FROM Position"), 2.0);
  // Columns added by the upgrade keep the widths of a new file.
  if (c.descriptions) {
    // The widths are checked only for columns this run added; those already in the old file had no
    // CHECK.
    EXPECT_FALSE(raw.accepts("UPDATE Sample SET Descriptions = '" + std::string(256, 'd') + "'"));
  }
  if (c.fileSetup) {
    EXPECT_FALSE(raw.accepts("UPDATE Sample SET FileSetupNumbers = 40000"));
  }

  // Once upgraded, the next load finds nothing to do.
  const QByteArray upgraded = fileBytes(path);
  // A second upgrade on a file already at the program version must change no byte.
  ASSERT_TRUE(PositionUpdateMDBFile());
  EXPECT_EQ(fileBytes(path), upgraded);
}

// The cases sit on both sides of each threshold: 4.80 still needs file setup and 4.81 does not,
// 4.85 still needs column condition and 4.86 does not, and 6.05 needs Descriptions while 6.06 and
// 6.09 need nothing.
INSTANTIATE_TEST_SUITE_P(
    PositionFileVersions, PositionFileUpgradeTest,
    ::testing::Values(UpgradeCase{"v4_5", 4.5f, true, true, true, true, true},
                      UpgradeCase{"v4_75", 4.75f, false, true, true, true, true},
                      UpgradeCase{"v4_80", 4.80f, false, true, true, true, true},
                      UpgradeCase{"v4_81", 4.81f, false, false, true, true, true},
                      UpgradeCase{"v4_82", 4.82f, false, false, false, true, true},
                      UpgradeCase{"v4_85", 4.85f, false, false, false, true, true},
                      UpgradeCase{"v4_86", 4.86f, false, false, false, false, true},
                      UpgradeCase{"v6_05", 6.05f, false, false, false, false, true},
                      UpgradeCase{"v6_06", 6.06f, false, false, false, false, false},
                      UpgradeCase{"v6_09", 6.09f, false, false, false, false, false}),
    [](const ::testing::TestParamInfo<UpgradeCase>& info) {
      return std::string(info.param.label);
    });

// A new file is already at the program version: the upgrade shows no box, asks nothing of the
// instrument and leaves the bytes alone.
TEST_F(PositionFileTest, UpgradeOfAFileMadeByThisVersionChangesNothing) {
  ASSERT_TRUE(PositionOpenNewFile());
  op.boxes.clear();
  const QByteArray bytes = fileBytes(path);
  ASSERT_TRUE(PositionUpdateMDBFile());
  EXPECT_TRUE(op.boxes.empty());
  EXPECT_EQ(fileBytes(path), bytes);
  EXPECT_TRUE(driver.calls.isEmpty());
}

TEST_F(PositionFileTest, UpgradeOfAMissingFileDoesNothing) {
  // A missing file counts as success and is not created.
  ASSERT_TRUE(PositionUpdateMDBFile());
  EXPECT_TRUE(op.boxes.empty());
  EXPECT_FALSE(QFileInfo::exists(path));
}

// The upgrade meets a field that is already there after three steps have
// run: everything is rolled back, the file keeps its schema and version.
TEST_F(PositionFileTest, UpgradeMeetingAnExistingFieldChangesNothing) {
  // From 4.80 the due steps are file setup, Multiple, column condition and Descriptions; the extra
  // Descriptions column makes the last one collide.
  buildOldFile(path, 4.80f, /*extraDescriptions=*/true);
  std::vector<std::vector<std::string>> schemaBefore;
  {
    Raw raw(path);
    schemaBefore = raw.textRows("SELECT type, name, sql FROM sqlite_schema ORDER BY name");
  }

  EXPECT_FALSE(PositionUpdateMDBFile());
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("PositionUpdateMDBFile"));
  EXPECT_EQ(op.boxes[0].flags, 16);
  EXPECT_TRUE(op.boxes[0].text.contains(QStringLiteral("Descriptions")))
      << qPrintable(op.boxes[0].text);
  EXPECT_FALSE(db::databaseEngine().TransactionPending);
  EXPECT_EQ(db::databaseEngine().OpenConnections, 0);
  EXPECT_EQ(op.busyDepth, 0);

  Raw raw(path);
  // The schema is compared as text and must match exactly: no column or table from the earlier
  // steps remains.
  EXPECT_EQ(raw.textRows("SELECT type, name, sql FROM sqlite_schema ORDER BY name"), schemaBefore);
  EXPECT_EQ(static_cast<float>(raw.number("SELECT Version FROM File")), 4.80f);
  EXPECT_FALSE(raw.hasTable("Multiple"));
  const std::vector<std::string> columns = raw.columns("Sample");
  EXPECT_EQ(std::count(columns.begin(), columns.end(), "FileSetupNumbers"), 0);
  EXPECT_EQ(std::count(columns.begin(), columns.end(), "ColumnConditionMethods"), 0);
  // Beam centre was not due for 4.80, so this shows the Sample data survived the rollback.
  EXPECT_EQ(raw.number("SELECT Magnification FROM Sample WHERE RowOrder = 1"), 250.0);
}

// The engine fails at the very last write (the new version): all five steps
// of a 4.5 file are rolled back with it.
TEST_F(PositionFileTest, EngineErrorAtTheLastUpgradeWriteRollsEverythingBack) {
  // A 4.5 file, so every one of the five steps is due before the version write.
  buildOldFile(path, 4.5f);
  std::vector<std::vector<std::string>> schemaBefore, samplesBefore;
  {
    Raw raw(path);
    schemaBefore = raw.textRows("SELECT type, name, sql FROM sqlite_schema ORDER BY name");
    samplesBefore = raw.textRows("SELECT * FROM Sample ORDER BY RowOrder");
  }
  {
    // Refusing UPDATE on File lets every schema step run and fails only the version write.
    RefuseOnEveryConnection refuse(SQLITE_UPDATE, "File");
    EXPECT_FALSE(PositionUpdateMDBFile());
  }
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("PositionUpdateMDBFile"));
  EXPECT_EQ(op.boxes[0].flags, 16);
  EXPECT_FALSE(db::databaseEngine().TransactionPending);
  EXPECT_EQ(db::databaseEngine().OpenConnections, 0);

  Raw raw(path);
  EXPECT_EQ(raw.textRows("SELECT type, name, sql FROM sqlite_schema ORDER BY name"), schemaBefore);
  // The Sample rows are compared whole, so any value a step wrote and did not roll back shows up.
  EXPECT_EQ(raw.textRows("SELECT * FROM Sample ORDER BY RowOrder"), samplesBefore);
  EXPECT_EQ(static_cast<float>(raw.number("SELECT Version FROM File")), 4.5f);
}

TEST_F(PositionFileTest, UpgradeStopsWhenTheVersionCheckRefuses) {
  // 3.5 is below 4.0, so the version check refuses the file as 16-bit. No driver calls shows the
  // check comes before any stage read.
  buildOldFile(path, 3.5f);
  const QByteArray bytes = fileBytes(path);
  EXPECT_FALSE(PositionUpdateMDBFile());
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("FileInfoGetVersion"));
  EXPECT_EQ(fileBytes(path), bytes);
  EXPECT_TRUE(driver.calls.isEmpty());
}

TEST_F(PositionFileTest, UpgradeStopsWhenTheStageCannotBeRead) {
  buildOldFile(path, 4.5f);
  const QByteArray bytes = fileBytes(path);
  // The stage read fails, so the beam-centre step cannot get its values and the whole upgrade
  // stops with the bytes unchanged and no connection left open.
  driver.failing << QStringLiteral("GetMotorPosition");
  EXPECT_FALSE(PositionUpdateMDBFile());
  EXPECT_EQ(fileBytes(path), bytes);
  EXPECT_EQ(db::databaseEngine().OpenConnections, 0);
}

// ------------------------------------------------------------------- ensure

TEST_F(PositionFileTest, EnsureCreatesAMissingFileReadyForUse) {
  // Missing file: Ensure creates it, which shows the one creation box, and the new file passes the
  // version check.
  ASSERT_TRUE(PositionEnsureFile());
  EXPECT_EQ(FileInfoGetVersion(path, QStringLiteral("POSITION")), std::optional<float>(6.09f));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("PositionOpenNewFile"));
  expectNoLeftovers();
}

// An older file is upgraded without any box.
TEST_F(PositionFileTest, EnsureUpgradesAnOlderFile) {
  buildOldFile(path, 6.05f);
  ASSERT_TRUE(PositionEnsureFile());
  EXPECT_TRUE(op.boxes.empty());
  Raw raw(path);
  EXPECT_EQ(static_cast<float>(raw.number("SELECT Version FROM File")), 6.09f);
}

TEST_F(PositionFileTest, EnsureNeverDeletesAPositionFileItCannotRead) {
  // Content that SQLite cannot read as a database. Ensure must report it through the version
  // check, return false, and neither replace nor alter the file, nor leave scratch files beside
  // it.
  const QByteArray bytes = QByteArray("Standard Jet DB").append(QByteArray(2000, '\x01'));
  writeFile(path, bytes);
  EXPECT_FALSE(PositionEnsureFile());
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("FileInfoGetVersion"));
  EXPECT_EQ(op.boxes[0].flags, 16);
  EXPECT_TRUE(op.boxes[0].text.contains(path));
  EXPECT_EQ(fileBytes(path), bytes);
  expectNoLeftovers();
}

}  // namespace
}  // namespace zalto
