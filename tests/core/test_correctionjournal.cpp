// The correction journal: what each kind of position write records during a
// run, failing journal writes that must roll back both files, a writer
// killed at every file-changing step of a series of corrections, Undo Last
// Run (with a sample changed since the run, and refused during a run), the
// report of an unfinished run at the next start, an attach path with quotes,
// and POSITION.MDB keeping exactly its own tables.

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstring>
#include <functional>
#include <map>
#include <tuple>

#include "app/startuphooks.h"
#include "automation/automate.h"
#include "base/runflags.h"
#include "capturelog.h"
#include "config/filenames.h"
#include "instrumentfixture.h"
#include "motion/moveengine.h"
#include "positiondb/correctionjournal.h"
#include "positiondb/databasefile.h"
#include "positiondb/dbengine.h"
#include "positiondb/positions.h"
#include "rawdb.h"
#include "recordingdriver.h"
#include "samplehelpers.h"
#include "shellfixture.h"

namespace zalto::test {
namespace {

// ---- a file layer that counts the calls that change a file ----

// Over the default VFS: every write, truncate and delete is one step. At
// step KillAt the process kills itself before the call; a write to a file
// whose name ends with FailWritesTo fails with an I/O error.
struct StepVfs {
  // The VFS that was the default at the first install; every call of the step layer ends in it. It
  // is set once and kept across installs.
  static inline sqlite3_vfs* base = nullptr;
  // A copy of base with only open and delete replaced, so randomness, time, full path names and
  // the other VFS calls still go straight to the base layer.
  static inline sqlite3_vfs vfs{};
  // Counts write, truncate and delete calls since the last install. Because step() pre-increments
  // from zero, a killAt of 0 never matches and so never kills.
  static inline long long steps = 0;
  static inline long long killAt = 0;
  // Suffix of the file names whose writes fail. When it is empty, no file fails.
  static inline std::string failWritesTo;

  // SQLite allocates szOsFile bytes for each open file and passes them to xOpen as this block.
  // methods must be the first member so that SQLite can read the block as a sqlite3_file. real is
  // a separate allocation sized for the base layer's own file.
  struct File {
    const sqlite3_io_methods* methods;  // first, as sqlite3_file
    sqlite3_file* real;
    // Decided once in xOpen from the file's name and kept until close.
    bool failWrites;
  };

  // With killAt = 3, the third file-changing call raises SIGKILL before it reaches the base file,
  // so the disk holds only the first two steps.
  static void step() {
    if (++steps == killAt) raise(SIGKILL);
  }
  // The cast works only because methods is File's first member.
  static sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

  // The base file is closed only if the base open set pMethods. The block from xOpen is freed in
  // either case.
  static int xClose(sqlite3_file* f) {
    sqlite3_file* r = real(f);
    const int rc = r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
    sqlite3_free(r);
    return rc;
  }
  // Reads change no file, so they pass through without a step.
  static int xRead(sqlite3_file* f, void* p, int n, sqlite3_int64 o) {
    return real(f)->pMethods->xRead(real(f), p, n, o);
  }
  // The step is counted before the failure check, so kill numbering is the same whether or not
  // writes fail. A failed write never reaches the base file.
  static int xWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 o) {
    step();
    if (reinterpret_cast<File*>(f)->failWrites) return SQLITE_IOERR_WRITE;
    return real(f)->pMethods->xWrite(real(f), p, n, o);
  }
  // A truncate, such as shrinking a file at commit, counts as one step just like a write.
  static int xTruncate(sqlite3_file* f, sqlite3_int64 size) {
    step();
    return real(f)->pMethods->xTruncate(real(f), size);
  }
  // Sync, size, locking and the calls below are forwarded without a step; only write, truncate and
  // delete count.
  static int xSync(sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); }
  static int xFileSize(sqlite3_file* f, sqlite3_int64* size) {
    return real(f)->pMethods->xFileSize(real(f), size);
  }
  static int xLock(sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); }
  static int xUnlock(sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); }
  static int xCheckReservedLock(sqlite3_file* f, int* out) {
    return real(f)->pMethods->xCheckReservedLock(real(f), out);
  }
  static int xFileControl(sqlite3_file* f, int op, void* arg) {
    return real(f)->pMethods->xFileControl(real(f), op, arg);
  }
  static int xSectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
  static int xDeviceCharacteristics(sqlite3_file* f) {
    return real(f)->pMethods->xDeviceCharacteristics(real(f));
  }

  // Built once on first use. Version 1 leaves out the shared-memory and memory-map methods, so
  // SQLite does not call them through this layer.
  static const sqlite3_io_methods* methods() {
    static const sqlite3_io_methods m = [] {
      sqlite3_io_methods v{};
      v.iVersion = 1;
      v.xClose = &xClose;
      v.xRead = &xRead;
      v.xWrite = &xWrite;
      v.xTruncate = &xTruncate;
      v.xSync = &xSync;
      v.xFileSize = &xFileSize;
      v.xLock = &xLock;
      v.xUnlock = &xUnlock;
      v.xCheckReservedLock = &xCheckReservedLock;
      v.xFileControl = &xFileControl;
      v.xSectorSize = &xSectorSize;
      v.xDeviceCharacteristics = &xDeviceCharacteristics;
      return v;
    }();
    return &m;
  }

  // methods is cleared first: if the open fails, SQLite sees a null pMethods and does not call
  // xClose on the half-opened file.
  static int xOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    auto* file = reinterpret_cast<File*>(f);
    file->methods = nullptr;
    file->real = static_cast<sqlite3_file*>(sqlite3_malloc(base->szOsFile));
    if (!file->real) return SQLITE_NOMEM;
    // Zeroing leaves real->pMethods null until the base open sets it, which is what xClose checks.
    std::memset(file->real, 0, static_cast<size_t>(base->szOsFile));
    const int rc = base->xOpen(base, name, file->real, flags, outFlags);
    if (rc != SQLITE_OK) {
      sqlite3_free(file->real);
      return rc;
    }
    // SQLite may pass a null name for a temporary file. It becomes the empty string, which never
    // ends with a non-empty suffix.
    const std::string n = name ? name : "";
    // A suffix match: with "POSITION-CORRECTIONS.DB", writes to ".../POSITION-CORRECTIONS.DB"
    // fail, but writes to its "-journal" file do not, because that name ends in "-journal".
    file->failWrites =
        !failWritesTo.empty() && n.size() >= failWritesTo.size() &&
        n.compare(n.size() - failWritesTo.size(), failWritesTo.size(), failWritesTo) == 0;
    file->methods = methods();
    return SQLITE_OK;
  }
  // A delete, for example removing a rollback journal when a commit ends, counts as one step.
  static int xDelete(sqlite3_vfs*, const char* name, int syncDir) {
    step();
    return base->xDelete(base, name, syncDir);
  }

  // Becomes the default file layer.
  static void install() {
    // base is captured only on the first install. A later install would otherwise find the step
    // layer itself as the default and copy it.
    if (!base) {
      base = sqlite3_vfs_find(nullptr);
      vfs = *base;
      // Version 1 keeps SQLite from calling the newer VFS entries.
      vfs.iVersion = 1;
      vfs.zName = "zalto-steps";
      // SQLite allocates a File for each open; the real file gets the base layer's own size in
      // xOpen.
      vfs.szOsFile = static_cast<int>(sizeof(File));
      vfs.pNext = nullptr;
      vfs.xOpen = &xOpen;
      vfs.xDelete = &xDelete;
    }
    // Only steps is reset here; killAt has to be set after install, as the kill test does.
    steps = 0;
    // The second argument 1 makes this layer the default for every connection opened from now on.
    sqlite3_vfs_register(&vfs, 1);
  }
  // Makes base the default again and clears the kill step and the failing suffix, so a later
  // install starts with neither.
  static void uninstall() {
    sqlite3_vfs_unregister(&vfs);
    sqlite3_vfs_register(base, 1);
    killAt = 0;
    failWritesTo.clear();
  }
};

// A stage point with z defaulting to 0.
StagePoint pt(float x, float y, float z = 0.0f) { return stagePoint(x, y, z); }

using Values = std::vector<std::array<double, 4>>;

// The fixture: sample 1 "Basalt" (three points, a two-point boundary and a
// beam centre) and sample 2 "Other" (one point), the first shown with its
// second point selected.
class JournalTest : public ShellFixture {
 public:
  // path and journal are read only after setUpPositionWork has set up the position database, and
  // storeSamples needs that database open.
  void SetUp() override {
    ShellFixture::SetUp();
    ASSERT_TRUE(setUpPositionWork(dir->path(), op, driver));
    allMotorsDone();
    path = PositionDatabasePath();
    journal = CorrectionJournalPath();
    storeSamples();
  }
  // The move engine is reset before the shell fixture tears down.
  void TearDown() override {
    resetMoveEngine();
    ShellFixture::TearDown();
  }

  // Each storeSample call must return the sample's row: 1 for Basalt and 2 for Other. The boxes
  // are cleared at the end so every test starts with none.
  void storeSamples() {
    PositionSample basalt = plainSample(SampleTypeUnknown, 1, QStringLiteral("Basalt"));
    basalt.BeamCenter = {100.5f, 200.25f, 10.0f, 0.0f};
    ASSERT_EQ(storeSample(basalt, {pt(90.1f, 190.7f, 10.5f), pt(100.3f, 201.9f, 11.25f),
                                   pt(110.9f, 210.1f, 9.75f)}),
              1);
    BoundaryPoints b{{80.5f, 120.25f}, {180.75f, 220.5f}, {10.0f, 10.0f}, {0.0f, 0.0f}};
    ASSERT_TRUE(PositionDigitize(BoundaryMode::Replace, 1, b));
    PositionSample other = plainSample(SampleTypeUnknown, 2, QStringLiteral("Other"));
    other.BeamCenter = {-50.0f, -60.0f, 5.0f, 0.0f};
    ASSERT_EQ(storeSample(other, {pt(-55.5f, -65.5f, 5.5f)}), 2);
    // Leaves sample 1 loaded into sample and window, with grid row 1 selected.
    show(1, 1);
    op.boxes.clear();
  }
  // Reloads the sample and its window from the file, then sets the selected grid row. Tests call
  // it after a write so the next write starts from the stored values.
  void show(int16_t row, int selected) {
    ASSERT_TRUE(PositionGetSampleData(ShowMode::Always, row, sample, window));
    window.Grid.SelectedRow = selected;
  }
  void setStage(float x, float y, float z) { placeStage(driver, x, y, z); }

  // The stored values of one sample row, in storedStageValues' order.
  Values stored(int16_t row) { return storedStageValues(path, row); }
  // Returns 0 without opening the journal when the file does not exist, so a check made before any
  // run leaves no journal behind.
  long long corrections() {
    if (!QFile::exists(journal)) return 0;
    return Raw(journal).count("SELECT COUNT(*) FROM Corrections");
  }
  // The journal's records as (sample row, kind, key) -> newest "after".
  std::map<std::tuple<int, int, int>, std::array<double, 4>> newestAfter() {
    // Rows are read in Id order, so a later record for the same key overwrites an earlier one.
    // AddedPoint is folded into Point: for a point added as 4 and then corrected, key (1, Point,
    // 4) holds the correction's after.
    std::map<std::tuple<int, int, int>, std::array<double, 4>> out;
    if (!QFile::exists(journal)) return out;
    for (const auto& r :
         Raw(journal).rows("SELECT SampleRow, Kind, KeyNumber, AfterX, AfterY, AfterZ, AfterW FROM "
                           "Corrections ORDER BY Id")) {
      const int kind =
          int(r[1]) == int(CorrectionKind::AddedPoint) ? int(CorrectionKind::Point) : int(r[1]);
      out[{int(r[0]), kind, int(r[2])}] = {r[3], r[4], r[5], r[6]};
    }
    return out;
  }

  QString path;
  QString journal;
  RecordingDriver driver;
  PositionSample sample;
  SampleWindowModel window;
};

// ---- recording ----

TEST_F(JournalTest, EachKindOfChangeIsRecordedWithItsKeyValuesAndProgress) {
  // One record a write is expected to make: its kind and key number.
  struct Key {
    CorrectionKind kind;
    int number;
  };
  // pointNumber is the PointNumber column expected on every record the write makes.
  struct Case {
    const char* name;
    std::function<bool(JournalTest&)> write;
    int16_t pointNumber;
    std::vector<Key> keys;  // in recording order
  };
  // The cases run in order against the same sample 1, so each case starts from the values the
  // previous one left.
  const Case cases[] = {
      {"one point, itself as reference",
       [](JournalTest& t) {
         // Stage offset by (2.5, -1.25) from point 2; with itself as reference only point 2 moves.
         t.setStage(100.3f + 2.5f, 201.9f - 1.25f, 11.25f);
         StagePoint p;
         return PositionUpdatePosition(false, false, t.sample, p, t.window);
       },
       2,
       {{CorrectionKind::Point, 2}}},
      {"one point, the beam centre as reference",
       [](JournalTest& t) {
         // Stage offset by (4.0, 0.5) from the beam centre. With the beam centre as reference,
         // point 2, both boundary points and the beam centre are all recorded, in that order.
         t.setStage(100.5f + 4.0f, 200.25f + 0.5f, 10.0f);
         StagePoint p;
         return PositionUpdatePosition(false, true, t.sample, p, t.window);
       },
       2,
       {{CorrectionKind::Point, 2},
        {CorrectionKind::BoundaryPoint, 1},
        {CorrectionKind::BoundaryPoint, 2},
        {CorrectionKind::BeamCenter, 0}}},
      {"the whole sample",
       [](JournalTest& t) {
         // Moving the whole sample records all three points, the boundary and the beam centre.
         // PointNumber is the selected point, 2.
         t.setStage(100.3f - 3.0f, 201.9f + 7.5f, 11.25f + 0.25f);
         StagePoint p;
         return PositionUpdatePositions(false, false, t.sample, p, t.window);
       },
       2,
       {{CorrectionKind::Point, 1},
        {CorrectionKind::Point, 2},
        {CorrectionKind::Point, 3},
        {CorrectionKind::BoundaryPoint, 1},
        {CorrectionKind::BoundaryPoint, 2},
        {CorrectionKind::BeamCenter, 0}}},
      {"an added point (W stored whole)",
       [](JournalTest&) {
         // A fourth coordinate of 2.5 checks that W goes into AfterW unchanged.
         return PositionAddPosition(1, 4, stagePoint(120.75f, 215.5f, 9.5f, 2.5f));
       },
       4,
       {{CorrectionKind::AddedPoint, 4}}},
      {"several added points",
       [](JournalTest&) {
         // Both records carry PointNumber 5, the first added number.
         const std::vector<NumberedPoint> added{{5, pt(1.5f, 2.5f)}, {6, pt(3.5f, 4.5f)}};
         return PositionAddPositions(1, added);
       },
       5,
       {{CorrectionKind::AddedPoint, 5}, {CorrectionKind::AddedPoint, 6}}},
  };
  // Outside a run nothing is recorded and no journal is made.
  ASSERT_TRUE(PositionAddPosition(2, 2, pt(-40.0f, -41.0f)));
  // The write outside a run must still succeed, but no journal file may appear.
  EXPECT_FALSE(QFile::exists(journal));

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case opens its own run of 3 samples. The journal exists from the begin, and no ".new"
    // file is left over from making it.
    ASSERT_TRUE(JournalBeginRun(3));
    EXPECT_TRUE(QFile::exists(journal));
    EXPECT_FALSE(QFile::exists(journal + QStringLiteral(".new")));
    // Each record must carry this run's id.
    const long long run = correctionJournalState().ActiveRun;
    // Sample 2, position 7: every record should carry SampleIndex 2, SampleCount 3 from the begin,
    // and PositionIndex 7.
    JournalSetProgress(2, 7);
    const long long before = corrections();
    const Values was = stored(1);
    // Sample 2 is read so the check below can prove that a write to sample 1 leaves it alone.
    const Values other = stored(2);
    ASSERT_TRUE(c.write(*this));
    const Values now = stored(1);
    EXPECT_EQ(stored(2), other);

    Raw raw(journal);
    const auto rows = raw.rows(
        "SELECT RunId, SampleRow, PointNumber, Kind, KeyNumber, BeforeX IS NULL, BeforeX, "
        "BeforeY, BeforeZ, BeforeW, AfterX, AfterY, AfterZ, AfterW, SampleIndex, SampleCount, "
        "PositionIndex FROM Corrections ORDER BY Id");
    // Exactly one new record per expected key, after the records of the earlier cases.
    ASSERT_EQ(rows.size(), size_t(before) + c.keys.size());
    // Rows of sample 1 as storedStageValues orders them: points by number,
    // boundary, beam centre.
    const auto valueIndex = [&](const Key& k, size_t points) {
      switch (k.kind) {
        case CorrectionKind::BoundaryPoint:
          return points + size_t(k.number) - 1;
        case CorrectionKind::BeamCenter:
          return points + 2;
        default:
          return size_t(k.number) - 1;
      }
    };
    // Minus the two boundary rows and the beam centre. The counts before and after differ for
    // added points, e.g. 3 points before and 4 after adding point 4.
    const size_t pointsBefore = was.size() - 3;
    const size_t pointsNow = now.size() - 3;
    for (size_t i = 0; i < c.keys.size(); ++i) {
      const Key& k = c.keys[i];
      const auto& r = rows[size_t(before) + i];
      EXPECT_EQ(r[0], double(run));
      EXPECT_EQ(r[1], 1.0);
      EXPECT_EQ(r[2], double(c.pointNumber));
      EXPECT_EQ(r[3], double(int(k.kind)));
      EXPECT_EQ(r[4], double(k.number));
      const auto& after = now[valueIndex(k, pointsNow)];
      // The After columns, from index 10, must equal the values stored after the write.
      for (int a = 0; a < 4; ++a) EXPECT_EQ(r[size_t(10 + a)], after[size_t(a)]) << a;
      // Column 5 is "BeforeX IS NULL": an added point records no before values.
      if (k.kind == CorrectionKind::AddedPoint) {
        EXPECT_EQ(r[5], 1.0) << "an added point has no coordinates before";
      } else {
        EXPECT_EQ(r[5], 0.0);
        // For a moved row, the Before columns must equal the value stored before the write.
        const auto& prior = was[valueIndex(k, pointsBefore)];
        for (int a = 0; a < 4; ++a) EXPECT_EQ(r[size_t(6 + a)], prior[size_t(a)]) << a;
      }
      // The progress columns: SampleIndex, SampleCount and PositionIndex.
      EXPECT_EQ(r[14], 2.0);
      EXPECT_EQ(r[15], 3.0);
      EXPECT_EQ(r[16], 7.0);
    }
    // The run's progress goes with its records.
    EXPECT_EQ(raw.rows("SELECT SampleIndex, PositionIndex, EndedAt IS NULL FROM Runs "
                       "ORDER BY RunId DESC LIMIT 1"),
              (std::vector<std::vector<double>>{{2, 7, 1}}));
    // Ending the run clears ActiveRun and writes EndedAt and Completed = 1 to the run's row.
    JournalEndRun(true);
    EXPECT_EQ(correctionJournalState().ActiveRun, 0);
    EXPECT_EQ(Raw(journal).text("SELECT EndedAt || ' ' || Completed FROM Runs ORDER BY RunId "
                                "DESC LIMIT 1"),
              QStringLiteral("2026-03-07 14:05:09 1"));
    // Reloads sample 1 so the next case writes from the stored values.
    show(1, 1);
  }
  // The first run's StartedAt is still in the journal after all later runs.
  EXPECT_EQ(Raw(journal).text("SELECT StartedAt FROM Runs LIMIT 1"),
            QStringLiteral("2026-03-07 14:05:09"));
  // No box is shown during any recorded write.
  EXPECT_TRUE(op.boxes.empty());
}

// In each case the journal is damaged, a beam-centre correction fails, and both files, the run's
// progress and the engine's transaction must be left as they were before the write.
TEST_F(JournalTest, AFailingJournalWriteRollsBackBothFiles) {
  struct Case {
    const char* name;
    std::function<void(JournalTest&)> sabotage;
    std::function<void(JournalTest&)> repair;
    QString error;  // part of the box's text
  };
  // Declared outside the cases so the exclusive lock lasts from sabotage to repair, when reset
  // releases it.
  std::unique_ptr<Raw> holder;
  const Case cases[] = {
      {"the Corrections table is gone",
       [](JournalTest& t) { Raw(t.journal).exec("ALTER TABLE Corrections RENAME TO Kept"); },
       [](JournalTest& t) { Raw(t.journal).exec("ALTER TABLE Kept RENAME TO Corrections"); },
       QStringLiteral("no such table: Journal.Corrections")},
      {"a record is refused",
       [](JournalTest& t) {
         // The trigger aborts every insert into Corrections, so the first record of the write
         // fails.
         Raw(t.journal).exec(
             "CREATE TRIGGER Refuse BEFORE INSERT ON Corrections "
             "BEGIN SELECT RAISE(ABORT, 'record refused'); END");
       },
       [](JournalTest& t) { Raw(t.journal).exec("DROP TRIGGER Refuse"); },
       QStringLiteral("record refused")},
      {"the progress is refused after the records",
       [](JournalTest& t) {
         // The records insert, but the progress update on Runs fails afterwards; the records must
         // still roll back.
         Raw(t.journal).exec(
             "CREATE TRIGGER Refuse BEFORE UPDATE ON Runs "
             "BEGIN SELECT RAISE(ABORT, 'progress refused'); END");
       },
       [](JournalTest& t) { Raw(t.journal).exec("DROP TRIGGER Refuse"); },
       QStringLiteral("progress refused")},
      {"another program holds the journal",
       [&holder](JournalTest& t) {
         // Exclusive locking mode with BEGIN EXCLUSIVE keeps the journal locked until holder is
         // reset, and the box must say "locked".
         holder = std::make_unique<Raw>(t.journal);
         holder->exec("PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE");
       },
       [&holder](JournalTest&) { holder.reset(); }, QStringLiteral("locked")},
      {"the journal's disk write fails at the commit",
       [](JournalTest&) {
         // Only writes to the journal's main file fail; its "-journal" file is still written, so
         // the failure comes when the commit writes the journal file itself.
         StepVfs::failWritesTo = "POSITION-CORRECTIONS.DB";
         StepVfs::install();
       },
       [](JournalTest&) { StepVfs::uninstall(); }, QStringLiteral("disk I/O error")},
      {"POSITION.MDB in write-ahead-log mode",
       [](JournalTest& t) { Raw(t.path).exec("PRAGMA journal_mode=WAL"); },
       [](JournalTest& t) { Raw(t.path).exec("PRAGMA journal_mode=DELETE"); },
       QStringLiteral("is in write-ahead-log mode")},
  };
  // A run of 2 samples, at sample 1, position 1.
  ASSERT_TRUE(JournalBeginRun(2));
  JournalSetProgress(1, 1);
  // One good correction first, so the journal has something to keep.
  setStage(100.3f + 1.0f, 201.9f, 11.25f);
  StagePoint p;
  // With the beam centre as reference, this good write records 4 rows: the point, two boundary
  // points and the beam centre.
  ASSERT_TRUE(PositionUpdatePosition(false, true, sample, p, window));
  // Progress reaches the file only with a write's records. Each failing write rolls it back, so
  // Runs still shows PositionIndex 1.
  JournalSetProgress(1, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case reloads sample 1 with grid row 2 selected.
    show(1, 2);
    const Values was = stored(1);
    const auto records = newestAfter();
    const long long count = corrections();
    c.sabotage(*this);
    // The stage is offset from the third stored point's coordinates.
    setStage(110.9f + 2.0f, 210.1f - 3.0f, 9.75f);
    EXPECT_FALSE(PositionUpdatePosition(false, true, sample, p, window));
    // The repair runs before the checks, so reading the files is blocked neither by the lock nor
    // by the failing layer.
    c.repair(*this);
    // Exactly one critical box, titled with the function that failed, contains the case's error
    // text.
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].title, QStringLiteral("PositionUpdatePosition"));
    EXPECT_EQ(op.boxes[0].flags, Mb::Critical);
    EXPECT_TRUE(op.boxes[0].text.contains(c.error)) << op.boxes[0].text.toStdString();
    op.boxes.clear();
    // The engine must not be left inside a transaction.
    EXPECT_FALSE(db::databaseEngine().TransactionPending);
    EXPECT_EQ(stored(1), was);
    EXPECT_EQ(corrections(), count);
    EXPECT_EQ(newestAfter(), records);
    EXPECT_EQ(Raw(journal).rows("SELECT PositionIndex FROM Runs"),
              (std::vector<std::vector<double>>{{1}}));
    // Neither file may keep a rollback journal; one left behind would be played back at the next
    // open.
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-journal")));
    EXPECT_FALSE(QFile::exists(journal + QStringLiteral("-journal")));
  }
  // Repaired, the same write goes through into both files.
  show(1, 2);
  ASSERT_TRUE(PositionUpdatePosition(false, true, sample, p, window));
  // 8 = 4 records from the first good write + 4 from this one: the point, two boundary points and
  // the beam centre.
  EXPECT_EQ(corrections(), 8);
  // The WAL case's repair has left POSITION.MDB in delete mode.
  EXPECT_EQ(Raw(path).text("PRAGMA journal_mode"), QStringLiteral("delete"));
}

// ---- a writer killed part-way ----

TEST_F(JournalTest, AKillAtEveryStepOfACorrectionSeriesLeavesBothFilesAgreeing) {
  // In memory where the system has it: the two-file commit syncs, and there
  // are many runs to make.
  QTemporaryDir shm(QStringLiteral("/dev/shm/zalto-journal-XXXXXX"));
  // Falls back to the fixture's directory where /dev/shm cannot be used.
  const QString files = shm.isValid() ? shm.path() : dir->path();
  // Both files move to the new directory: the journal path follows the position database path. A
  // new POSITION.MDB is made and the samples are stored again.
  fileNames().PositionDatabase = files + QStringLiteral("/POSITION.MDB");
  path = PositionDatabasePath();
  journal = CorrectionJournalPath();
  ASSERT_TRUE(PositionOpenNewFile());
  storeSamples();
  const Values original = stored(1);
  // The run begins before the snapshot, so the copied bytes already hold its Runs row and started
  // matches them.
  ASSERT_TRUE(JournalBeginRun(2));
  const CorrectionJournalState started = correctionJournalState();
  // The byte copies are laid back before every attempt, so each kill starts from the same two
  // files.
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray dbBytes = f.readAll();
  f.close();
  QFile j(journal);
  ASSERT_TRUE(j.open(QIODevice::ReadOnly));
  const QByteArray journalBytes = j.readAll();
  j.close();

  // Three corrections through PositionUpdatePosition, the beam centre as
  // reference, so each moves a point, the boundary and the beam centre.
  const auto correct = [this](int number, float dx, float dy) {
    show(1, number - 1);
    JournalSetProgress(1, number);
    setStage(100.5f + dx, 200.25f + dy, 10.0f);
    StagePoint p;
    return PositionUpdatePosition(false, true, sample, p, window);
  };
  // Leftover rollback journals and super-journals are removed first, so none is played back onto
  // the restored bytes.
  const auto restoreFiles = [&] {
    for (const QString& name : QDir(files).entryList(QDir::Files)) {
      if (name.contains(QStringLiteral("-journal")) || name.contains(QStringLiteral("-mj")))
        QFile::remove(QDir(files).filePath(name));
    }
    for (const auto& [file, bytes] : {std::pair{path, dbBytes}, std::pair{journal, journalBytes}}) {
      QFile out(file);
      ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
      ASSERT_EQ(out.write(bytes), bytes.size());
    }
  };

  // finished becomes true when a child runs all three corrections without being killed.
  bool finished = false;
  int killed = 0;
  int orphans = 0;
  // k goes up until a child finishes unkilled. 2000 only bounds the loop; finished is checked
  // after it.
  for (long long k = 1; !finished && k < 2000; ++k) {
    SCOPED_TRACE(k);
    restoreFiles();
    // The child inherits this in-memory state through fork, so it has to match the restored files.
    correctionJournalState() = started;
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      // Only the child installs the layer. killAt is set after install because install resets
      // steps.
      StepVfs::install();
      StepVfs::killAt = k;
      const bool ok = correct(1, 1.5f, -0.5f) && correct(2, 2.5f, 0.75f) && correct(3, -1.0f, 4.0f);
      // _exit ends the child without running the copied fixture's destructors or atexit handlers.
      _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A normal exit must have status 0: all three corrections went through.
    if (WIFEXITED(status)) {
      ASSERT_EQ(WEXITSTATUS(status), 0);
      finished = true;
    } else {
      ASSERT_TRUE(WIFSIGNALED(status));
      ASSERT_EQ(WTERMSIG(status), SIGKILL);
      ++killed;
    }

    // As the next program would, each file's own rollback journal is played
    // back first (the position reads open read-only).
    correctionJournalState() = CorrectionJournalState{};
    // Opening each file for the check plays back a hot rollback journal left by the kill.
    EXPECT_EQ(Raw(path).text("PRAGMA integrity_check"), QStringLiteral("ok"));
    EXPECT_EQ(Raw(journal).text("PRAGMA integrity_check"), QStringLiteral("ok"));
    // Every row of sample 1 is what the journal's newest record says, or
    // the original where nothing was recorded.
    const Values now = stored(1);
    ASSERT_EQ(now.size(), original.size());
    const auto records = newestAfter();
    // Row i of sample 1 maps to a journal key: i = 0..2 are points 1..3, i = 3..4 are boundary
    // points 1..2, and i = 5 is the beam centre. For example, i = 4 gives BoundaryPoint 2.
    const auto expected = [&](size_t i) {
      std::tuple<int, int, int> key =
          i < 3   ? std::tuple{1, int(CorrectionKind::Point), int(i) + 1}
          : i < 5 ? std::tuple{1, int(CorrectionKind::BoundaryPoint), int(i) - 2}
                  : std::tuple{1, int(CorrectionKind::BeamCenter), 0};
      const auto found = records.find(key);
      return found == records.end() ? original[i] : found->second;
    };
    for (size_t i = 0; i < now.size(); ++i) EXPECT_EQ(now[i], expected(i)) << "row " << i;
    // A run that finished unkilled is neither reported nor undone.
    if (finished) break;

    // The next start reports the run once, and Undo puts every value back.
    CapturedLog log;
    const QString report =
        QStringLiteral("The confirmation run started 2026-03-07 14:05:09 did not end");
    // The report is counted before and after, so the two calls together must add exactly one
    // report.
    const qsizetype reportedBefore = log.all().count(report);
    JournalReportUnfinishedRuns();
    JournalReportUnfinishedRuns();
    EXPECT_EQ(log.all().count(report) - reportedBefore, 1);
    // No super-journal of the killed commit outlives the start, and each
    // one removed is in the log.
    const QStringList supers =
        QDir(files).entryList({QStringLiteral("POSITION.MDB-mj*")}, QDir::Files);
    JournalRemoveOrphanSuperJournals();
    EXPECT_TRUE(QDir(files).entryList({QStringLiteral("*-mj*")}, QDir::Files).isEmpty())
        << QDir(files).entryList().join(QLatin1Char(' ')).toStdString() << "\n"
        << log.all().toStdString();
    for (const QString& super : supers) {
      EXPECT_TRUE(log.all().contains(QStringLiteral("Removed ") + QDir(files).filePath(super)))
          << log.all().toStdString();
      ++orphans;
    }
    // When the kill left records, the log points to Undo Last Run, and undo with Yes brings back
    // every original value. A run with no records leaves nothing to undo.
    if (!records.empty()) {
      EXPECT_TRUE(log.all().contains(QStringLiteral("Undo Last Run"))) << log.all().toStdString();
      op.answers = {Answer::Yes};
      ASSERT_TRUE(AutomateUndoLastRun(window));
      EXPECT_EQ(stored(1), original);
    } else {
      ASSERT_TRUE(AutomateUndoLastRun(window));
      ASSERT_EQ(op.boxes.size(), 1u);
      EXPECT_EQ(op.boxes[0].text, QStringLiteral("There is no run to undo"));
    }
    op.boxes.clear();
  }
  // The series must end unkilled at some k, with many kills before that and some kills falling
  // between a super-journal's write and its removal.
  EXPECT_TRUE(finished);
  EXPECT_GT(killed, 20) << "a correction series has many file-changing steps";
  EXPECT_GT(orphans, 0) << "some kills fall between the super-journal's write and its removal";
}

// ---- undo ----

TEST_F(JournalTest, UndoLeavesASampleChangedSinceTheRunAloneAndSaysSo) {
  // Sample 1 is corrected, and sample 2 is corrected and given a point, all during the run. Sample
  // 2 is moved again after the run, so undo restores sample 1 and leaves sample 2 alone.
  const Values basalt = stored(1);
  ASSERT_TRUE(JournalBeginRun(2));
  JournalSetProgress(1, 1);
  setStage(100.3f + 1.5f, 201.9f + 2.5f, 11.25f);
  StagePoint p;
  ASSERT_TRUE(PositionUpdatePosition(false, false, sample, p, window));
  JournalSetProgress(2, 1);
  show(2, 0);
  setStage(-55.5f + 3.0f, -65.5f, 5.5f);
  ASSERT_TRUE(PositionUpdatePositions(false, false, sample, p, window));
  // Point 2 is added to sample 2 during the run.
  ASSERT_TRUE(PositionAddPosition(2, 2, pt(-40.0f, -41.0f, 5.0f)));
  JournalEndRun(true);
  // After the run sample 2 is moved again.
  setStage(-55.5f + 3.0f + 0.5f, -65.5f, 5.5f);
  ASSERT_TRUE(PositionUpdatePositions(false, false, sample, p, window));
  const Values otherNow = stored(2);

  CapturedLog log;
  show(1, 1);
  op.answers = {Answer::Yes};
  ASSERT_TRUE(AutomateUndoLastRun(window));
  // Two boxes: the question, and then the warning about the sample that was left as it is.
  ASSERT_EQ(op.boxes.size(), 2u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("AutomateUndoLastRun"));
  // The count covers only sample 1 and its one point; sample 2 has changed since the run and is
  // not counted.
  EXPECT_EQ(op.boxes[0].text,
            QStringLiteral("Undo the run started 2026-03-07 14:05:09? This restores 1 sample and "
                           "1 point to their coordinates before the run."));
  // DefaultButton2 makes No, the second button, the default answer.
  EXPECT_EQ(op.boxes[0].flags, Mb::YesNo | Mb::Question | Mb::DefaultButton2);
  EXPECT_EQ(op.boxes[1].text,
            QStringLiteral("These samples have changed since the run and were left as they "
                           "are:\r\nUn    2 Other"));
  EXPECT_EQ(op.boxes[1].flags, Mb::Exclamation);
  EXPECT_EQ(stored(1), basalt);
  EXPECT_EQ(stored(2), otherNow);
  // The window is reloaded after undo, so the shown point has its original X again.
  EXPECT_EQ(window.Grid.Rows[1].Point.X, 100.3f) << "the shown sample is shown again";
  EXPECT_TRUE(log.all().contains(
      QStringLiteral("Undo Last Run: Un    2 Other has changed since the run and was left as it "
                     "is")));
  EXPECT_TRUE(log.all().contains(QStringLiteral(
      "Undo Last Run restored 1 sample and 1 point of the run started 2026-03-07 14:05:09")));
  op.boxes.clear();

  // The run is undone: there is nothing left to undo.
  ASSERT_TRUE(AutomateUndoLastRun(window));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].text, QStringLiteral("There is no run to undo"));
  EXPECT_EQ(op.boxes[0].flags, Mb::Information);
}

// Point 4 is added and then corrected, and point 2 is moved twice. The question counts 2 points;
// No changes nothing, and Yes brings back the original three points.
TEST_F(JournalTest, UndoRestoresAddedAndMovedPointsNewestFirstAndNoKeepsAll) {
  const Values basalt = stored(1);
  ASSERT_TRUE(JournalBeginRun(1));
  // A point added by the run and then corrected, and the shown point moved
  // twice with the beam centre as reference.
  ASSERT_TRUE(PositionAddPosition(1, 4, pt(120.5f, 220.5f, 9.0f)));
  // Selected row 3 is the added point 4.
  show(1, 3);
  setStage(120.5f + 1.0f, 220.5f, 9.0f);
  StagePoint p;
  ASSERT_TRUE(PositionUpdatePosition(false, false, sample, p, window));
  show(1, 1);
  // Two beam-centre corrections of point 2; each records the point, the boundary and the beam
  // centre.
  for (float dx : {2.0f, 3.5f}) {
    setStage(100.5f + dx, 200.25f, 10.0f);
    ASSERT_TRUE(PositionUpdatePosition(false, true, sample, p, window));
  }
  JournalEndRun(true);
  const Values corrected = stored(1);
  op.answers = {Answer::No};
  ASSERT_TRUE(AutomateUndoLastRun(window));
  EXPECT_EQ(op.boxes[0].text,
            QStringLiteral("Undo the run started 2026-03-07 14:05:09? This restores 1 sample and "
                           "2 points to their coordinates before the run."));
  EXPECT_EQ(stored(1), corrected) << "No changes nothing";
  op.boxes.clear();
  op.answers = {Answer::Yes};
  ASSERT_TRUE(AutomateUndoLastRun(window));
  // The values equal those before the run: point 4 is gone, and point 2, the boundary and the beam
  // centre are back.
  EXPECT_EQ(stored(1), basalt);
  // Only the question box is shown.
  EXPECT_EQ(op.boxes.size(), 1u);
}

// A damaged journal record (a value beyond the single range, one outside the
// stage, a kind the program never writes, keys that cannot name a row) is
// reported with its file and record, and nothing at all is undone, through
// the window's button and through the undo itself.
TEST_F(JournalTest, ADamagedJournalRecordIsReportedAndNothingIsUndone) {
  struct Case {
    const char* set;
    const char* why;
  };
  // Each case damages one column of the newest record, and the expected text names that record and
  // the reason.
  const Case cases[] = {
      {"BeforeX = 9e999", "in record 2, BeforeX is not a finite number"},
      {"BeforeX = 1e300", "in record 2, BeforeX is not a finite number"},
      {"AfterY = -1e300", "in record 2, AfterY is not a finite number"},
      {"BeforeY = 1e9", "in record 2, BeforeY  1E+09 is outside the stage's limits"},
      {"BeforeX = NULL", "in record 2, BeforeX is missing"},
      {"Kind = 9", "in record 2, its kind 9 is not one the program writes"},
      {"SampleRow = 70000", "in record 2, its sample row 70000 cannot name a sample"},
      {"KeyNumber = 0", "in record 2, its key number 0 cannot name a row of its kind"},
  };
  // Each case makes its own run of two corrections, points 1 and 2, so the newest record exists to
  // be damaged.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    ASSERT_TRUE(JournalBeginRun(1));
    StagePoint p;
    show(1, 1);
    setStage(100.3f + 1.5f, 201.9f, 11.25f);
    ASSERT_TRUE(PositionUpdatePosition(false, false, sample, p, window));
    show(1, 2);
    setStage(110.9f + 2.5f, 210.1f, 9.75f);
    ASSERT_TRUE(PositionUpdatePosition(false, false, sample, p, window));
    JournalEndRun(true);
    // The newest record's Id and the newest run's id, read after the run has ended.
    const long long newest = Raw(journal).count("SELECT MAX(Id) FROM Corrections");
    const long long run = Raw(journal).count("SELECT MAX(RunId) FROM Runs");
    // Only the newest record is damaged.
    Raw(journal).exec(
        (std::string("UPDATE Corrections SET ") + c.set + " WHERE Id = " + std::to_string(newest))
            .c_str());
    const Values corrected = stored(1);
    // The expected text says "record 2", which is replaced with the newest record's real Id.
    const QString expected =
        QStringLiteral("The correction journal ") + journal + QStringLiteral(" is damaged: ") +
        QString::fromLatin1(c.why).replace(QStringLiteral("record 2"),
                                           QStringLiteral("record ") + QString::number(newest)) +
        QStringLiteral(
            ". Nothing was undone; the positions are as they are "
            "now.");

    op.boxes.clear();
    // The window's undo fails before asking anything.
    EXPECT_FALSE(AutomateUndoLastRun(window));
    ASSERT_EQ(op.boxes.size(), 1u) << "no question is asked";
    EXPECT_EQ(op.boxes[0].text.toStdString(), expected.toStdString());
    EXPECT_EQ(op.boxes[0].flags, Mb::Exclamation);
    op.boxes.clear();
    // Undoing the run directly gives no value and shows the same box.
    EXPECT_FALSE(JournalUndoRun(run).has_value());
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].text.toStdString(), expected.toStdString());
    op.boxes.clear();
    EXPECT_EQ(stored(1), corrected);
    // The run stays marked as not undone.
    EXPECT_EQ(Raw(journal).count("SELECT Undone FROM Runs ORDER BY RunId DESC LIMIT 1"), 0);

    // The next case starts from the sample as it was.
    Raw(journal).exec("UPDATE Runs SET Undone = 1");
    setStage(100.3f, 201.9f, 11.25f);
    show(1, 1);
    ASSERT_TRUE(PositionUpdatePosition(false, false, sample, p, window));
    setStage(110.9f, 210.1f, 9.75f);
    show(1, 2);
    ASSERT_TRUE(PositionUpdatePosition(false, false, sample, p, window));
  }
}

// A journal another program switched to write-ahead-log mode cannot be
// opened the way the program opens it: the box says so instead of the
// engine's bare "disk I/O error".
TEST_F(JournalTest, AJournalInWalModeIsReportedAsSuch) {
  // One correction is recorded in a closed run; after that the journal is switched to WAL mode
  // from outside.
  ASSERT_TRUE(JournalBeginRun(1));
  setStage(100.3f + 1.5f, 201.9f, 11.25f);
  StagePoint p;
  ASSERT_TRUE(PositionUpdatePosition(false, false, sample, p, window));
  JournalEndRun(true);
  const Values corrected = stored(1);
  Raw(journal).exec("PRAGMA journal_mode=WAL");
  op.boxes.clear();
  // Undo fails with the WAL message, and the stored values stay as corrected.
  EXPECT_FALSE(AutomateUndoLastRun(window));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_TRUE(op.boxes[0].text.contains(
      QStringLiteral("Database file ") + journal +
      QStringLiteral(" could not be opened: the file is in write-ahead-log mode, which this "
                     "program does not use")))
      << op.boxes[0].text.toStdString();
  EXPECT_EQ(stored(1), corrected);
}

// An active run refuses undo both with and without AutomateInProgress set.
TEST_F(JournalTest, UndoIsRefusedWhileARunIsUnderWay) {
  ASSERT_TRUE(JournalBeginRun(1));
  setStage(100.3f + 1.5f, 201.9f, 11.25f);
  StagePoint p;
  ASSERT_TRUE(PositionUpdatePosition(false, false, sample, p, window));
  const Values corrected = stored(1);
  for (bool automating : {true, false}) {
    SCOPED_TRACE(automating);
    runFlags().AutomateInProgress = automating;
    EXPECT_FALSE(AutomateUndoLastRun(window));
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].text,
              QStringLiteral("Undo Last Run is not possible while a run is under way"));
    EXPECT_EQ(op.boxes[0].flags, Mb::Exclamation);
    op.boxes.clear();
    EXPECT_EQ(stored(1), corrected);
  }
  // With the flag cleared and the run ended, not completed, undo goes through.
  runFlags().AutomateInProgress = false;
  JournalEndRun(false);
  op.answers = {Answer::Yes};
  EXPECT_TRUE(AutomateUndoLastRun(window));
}

// ---- the start ----

TEST_F(JournalTest, TheStartLogsAnUnfinishedRunOnceWithHowFarItGot) {
  // A run of 3 samples stopped after a correction at sample 2, position 4. Clearing the in-memory
  // state leaves its row open in the file.
  ASSERT_TRUE(JournalBeginRun(3));
  JournalSetProgress(2, 4);
  setStage(100.3f + 1.5f, 201.9f, 11.25f);
  StagePoint p;
  ASSERT_TRUE(PositionUpdatePosition(false, false, sample, p, window));
  resetCorrectionJournalState();    // the program is stopped during the run
  // A later begin does not know about the stopped run, because the state was cleared.
  ASSERT_TRUE(JournalBeginRun(2));  // a second run, closed
  JournalEndRun(false);
  // A run left open when the next one begins is closed, not reported.
  ASSERT_TRUE(JournalBeginRun(1));
  ASSERT_TRUE(JournalBeginRun(1));
  JournalEndRun(true);
  // Only the stopped run is still open: the second begin of the pair closed the first.
  EXPECT_EQ(Raw(journal).count("SELECT COUNT(*) FROM Runs WHERE EndedAt IS NULL"), 1);
  resetCorrectionJournalState();  // as a new start finds it

  CapturedLog log;
  ProgramStartupHooks hooks;
  // Two starts log the report only once.
  ASSERT_TRUE(hooks.InitData());
  ASSERT_TRUE(hooks.InitData());
  EXPECT_EQ(log.all().count(QStringLiteral("did not end")), 1) << log.all().toStdString();
  EXPECT_TRUE(log.all().contains(QStringLiteral(
      "The confirmation run started 2026-03-07 14:05:09 did not end: the program was stopped "
      "during it after its correction at sample 2 of 3, position 4. Its corrections are kept: "
      "undo them with Undo Last Run in the Automate window, or go on from sample 3 of 3.")))
      << log.all().toStdString();
}

// ---- the files ----

TEST_F(JournalTest, TheJournalIsAttachedThroughABoundPathWithQuotes) {
  // A directory name with an apostrophe, double quotes and a semicolon. Attaching the journal
  // through it must work and must leave the Sample table with its 2 rows.
  const QString odd = dir->filePath(QStringLiteral("it's \"quoted\"; DROP TABLE Sample"));
  ASSERT_TRUE(QDir().mkpath(odd));
  fileNames().PositionDatabase = odd + QStringLiteral("/POSITION.MDB");
  path = PositionDatabasePath();
  journal = CorrectionJournalPath();
  EXPECT_EQ(journal, odd + QStringLiteral("/POSITION-CORRECTIONS.DB"));
  ASSERT_TRUE(PositionOpenNewFile());
  op.boxes.clear();
  storeSamples();
  ASSERT_TRUE(JournalBeginRun(1));
  setStage(100.3f + 1.5f, 201.9f, 11.25f);
  StagePoint p;
  ASSERT_TRUE(PositionUpdatePosition(false, false, sample, p, window));
  EXPECT_EQ(corrections(), 1);
  EXPECT_EQ(Raw(path).count("SELECT COUNT(*) FROM Sample"), 2);
  EXPECT_TRUE(op.boxes.empty());
}

// After a run and its undo, POSITION.MDB's schema must be exactly as it was, and the journal must
// hold only Corrections and Runs.
TEST_F(JournalTest, PositionMdbKeepsExactlyItsOwnTables) {
  // Every entry of a file's schema: type, name and its SQL.
  const auto schema = [](const QString& file) {
    QStringList out;
    Raw raw(file);
    for (int i = 0;; ++i) {
      const QByteArray sql = QStringLiteral(
                                 "SELECT type || ' ' || name || ': ' || COALESCE(sql, '') FROM "
                                 "sqlite_schema ORDER BY type, name LIMIT 1 OFFSET %1")
                                 .arg(i)
                                 .toUtf8();
      const QString entry = raw.text(sql.constData());
      if (entry.isEmpty()) break;
      out << entry;
    }
    return out;
  };
  // Keeps the text before the first colon and drops the 6 characters of "table ".
  const auto tablesOf = [&](const QString& file) {
    QStringList tables;
    for (const QString& line : schema(file)) {
      if (line.startsWith(QStringLiteral("table ")))
        tables << line.section(QLatin1Char(':'), 0, 0).mid(6);
    }
    return tables;
  };
  // The schema before any journal use, to compare after the undo.
  const QStringList fresh = schema(path);
  ASSERT_EQ(tablesOf(path), (QStringList{QStringLiteral("Digitize"), QStringLiteral("Fiducial"),
                                         QStringLiteral("File"), QStringLiteral("Multiple"),
                                         QStringLiteral("Position"), QStringLiteral("Sample")}));

  ASSERT_TRUE(JournalBeginRun(1));
  setStage(100.5f + 1.0f, 200.25f, 10.0f);
  StagePoint p;
  ASSERT_TRUE(PositionUpdatePosition(false, true, sample, p, window));
  ASSERT_TRUE(PositionAddPosition(1, 4, pt(1.0f, 2.0f)));
  JournalEndRun(true);
  op.answers = {Answer::Yes};
  ASSERT_TRUE(AutomateUndoLastRun(window));

  EXPECT_EQ(schema(path), fresh);
  EXPECT_EQ(tablesOf(journal),
            (QStringList{QStringLiteral("Corrections"), QStringLiteral("Runs")}));
}

}  // namespace
}  // namespace zalto::test
