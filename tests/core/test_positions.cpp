// Position samples and their points: the add limits and refusals, the point
// table, reads, deletes, reordering, shifting a sample after it has moved,
// loading the window model, Go, the Edit Position Sample checks and Browse,
// and what an engine error or a killed writer leaves in the file.

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cmath>

#include "appdir/appdirkit.h"
#include "base/numberforms.h"
#include "base/runflags.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "instrument/driver.h"
#include "instrument/instrumentstate.h"
#include "instrumentfixture.h"
#include "motion/moveengine.h"
#include "positiondb/databasefile.h"
#include "positiondb/dbengine.h"
#include "positiondb/positions.h"
#include "rawdb.h"
#include "recordingdriver.h"
#include "samplehelpers.h"
#include "shellfixture.h"

namespace zalto::test {
namespace {

// Exercises the position database through a fixture that loads the kit instrument, opens a fresh
// position file, and replaces the message box and instrument driver with recorders that fail the
// test if either is reached while the file is held open. Each test drives the public Position*
// calls, then checks the returned value, the boxes recorded in op.boxes, and the rows left in the
// file, read back with SQL through Raw. ShiftTest and EditSaveTest extend the fixture: before each
// of their tests they store a sample and load it into a window model or an edit form. isSingle
// reports whether a double survives a round trip through float unchanged, so a test can check that
// a stored value holds no more precision than a single.
bool isSingle(double v) { return static_cast<double>(static_cast<float>(v)) == v; }

// Shorthand for a stage point whose Z and W default to zero and whose grain number defaults to 1,
// a grain number the add calls accept (0 and -3 are refused in the refusal test below).
StagePoint pt(float x, float y, float z = 0.0f, float w = 0.0f, int16_t grain = 1) {
  return stagePoint(x, y, z, w, grain);
}

// Shared fixture for every test here. Each test starts from a newly created position file at path,
// with module position state cleared, and with the recording driver standing in for the
// instrument.
class PositionsTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    // Position state such as the highest numbers and AutomateWindowRefresh is module state, so it
    // is cleared on entry as well as in TearDown; a value left by one test could otherwise pass
    // another.
    resetPositionState();
    db::databaseEngine().BusyTimeoutMs = 0;
    // The kit's instrument: X and Y -20000 to 20000, Z -500 to 500.
    ASSERT_TRUE(loadKitInstrument(dir->path(), KitTables::Motors));
    // Three stage motors means X, Y and Z but no W. Later tests rely on that: W is not shifted,
    // not range-checked on save, and not used as a Go target.
    ASSERT_EQ(settings().NumberOfStageMotors, 3);
    ASSERT_EQ(settings().NumberOfTunableSpecs, 2);
    // The path is taken before the new file is opened, and every direct Raw check below reads that
    // same file.
    path = PositionDatabasePath();
    ASSERT_TRUE(PositionOpenNewFile());
    // Every box is shown with the file closed.
    op.onMsgBox = [](const RecordedBox& box) {
      EXPECT_FALSE(db::DatabaseBusy())
          << "box shown with the file open: " << box.text.toStdString();
    };
    // Boxes raised while the fixture was setting up are dropped, so each test counts only the
    // boxes its own calls raise.
    op.boxes.clear();

    // The instrument answers from the recording driver; a read while the
    // file is held would be a fault.
    driver.during = [this](const QString& routine) {
      EXPECT_FALSE(db::DatabaseBusy()) << routine.toStdString() << " with the file open";
      standOnTarget(driver, routine);
    };
    enableInstrument(driver);
    allMotorsDone();
    settings().FaradayWaitInTime = 0.0f;
    settings().FaradayWaitOutTime = 0.0f;
  }
  // The move engine is reset first, so a Go test cannot leave a pending move request or target for
  // the next test.
  void TearDown() override {
    resetMoveEngine();
    resetPositionState();
    ShellFixture::TearDown();
  }

  // Every field that a read-back test compares is set to a value that differs from the default, so
  // a field that was not stored shows up as a mismatch. KiloVolts is left as plainSample sets it,
  // and the reads below find it to be 15.
  PositionSample makeSample(int16_t type, int16_t number, const QString& name,
                            std::vector<int16_t> multiple = {}) {
    PositionSample s = plainSample(type, number, name);
    s.Description = name + QStringLiteral(" description");
    s.TakeOff = 40.0f;
    s.Magnification = 400.0f;
    s.BeamCenter = {100.25f, -200.5f, 10.0f, 1.0f};
    s.MultipleSetups = std::move(multiple);
    return s;
  }
  // An ASSERT inside a void helper returns only from the helper, not from the test. The calling
  // test carries on, but gtest still marks it failed.
  void addSample(int16_t row, int16_t type, int16_t number, const QString& name,
                 std::vector<int16_t> multiple = {}) {
    ASSERT_TRUE(PositionAddSample(row, makeSample(type, number, name, std::move(multiple))));
  }
  // numberedFromOne gives the points the numbers 1, 2, 3 and so on, in the order of the vector. In
  // ShiftTest the stored rows 0 to 2 are therefore points 1 to 3.
  void addPoints(int16_t row, const std::vector<StagePoint>& points) {
    ASSERT_TRUE(PositionAddPositions(row, numberedFromOne(points)));
  }
  // placeStage sets where the recording driver reports the stage to be, and that position is what
  // the shift calls read as the current stage position.
  void setStage(float x, float y, float z) { placeStage(driver, x, y, z); }
  // Every stored stage value of a sample: points, boundary, beam centre.
  std::vector<std::vector<double>> storedValues(int16_t row) {
    std::vector<std::vector<double>> all;
    // The values are widened to double so that a test can compare stored values exactly and can
    // check with isSingle that none holds more than single precision. Each row is X, Y, Z, W, so
    // index 3 is W.
    for (const auto& v : storedStageValues(path, row)) all.emplace_back(v.begin(), v.end());
    return all;
  }
  // This is the common check for a refusal: exactly one box with the given title and text and the
  // exclamation flag, and no transaction left pending. It then clears the boxes, so a loop over
  // cases can call it once per refusal.
  void expectOneWarning(const QString& title, const QString& text) {
    // When the count is wrong, the last box text is printed, which usually names the unexpected
    // message.
    ASSERT_EQ(op.boxes.size(), 1u) << (op.boxes.empty() ? "" : op.boxes.back().text.toStdString());
    EXPECT_EQ(op.boxes[0].title, title);
    EXPECT_EQ(op.boxes[0].text, text);
    EXPECT_EQ(op.boxes[0].flags, Mb::Exclamation);
    EXPECT_FALSE(db::databaseEngine().TransactionPending);
    op.boxes.clear();
  }

  // Path of the position file opened in SetUp, used both for the direct Raw checks and to build
  // the expected "in <path>" texts.
  QString path;
  // The recording driver fills driver.calls; tests that must not touch the instrument check that
  // this list stays empty.
  RecordingDriver driver;
};

// ---- adding samples ----

TEST_F(PositionsTest, TheThousandthSampleIsAcceptedAndTheNextRefusedWithTheExportText) {
  {
    // The block ends the Raw connection before the code under test opens the file. The box hook
    // requires the file to be closed whenever a box is shown.
    Raw raw(path);
    // 999 samples, and one skipped (type 0) row that does not count.
    raw.exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 999) "
        "INSERT INTO Sample (RowOrder, Numbers, Types, Names) SELECT i, i, 2, 'S' FROM n;"
        "INSERT INTO Sample (RowOrder, Numbers, Types, Names) VALUES (1000, 1, 0, 'skipped')");
  }
  // The new row follows the highest RowOrder, which is 1000 even though that row is skipped: 1000
  // + 1 = 1001.
  const std::optional<int16_t> row = PositionGetNewRow();
  ASSERT_TRUE(row);
  EXPECT_EQ(*row, 1001);
  // The type-0 row is not counted, so counted samples go from 999 to 1000, and the thousandth is
  // still accepted.
  addSample(*row, SampleTypeUnknown, 1000, QStringLiteral("the thousandth"));
  EXPECT_TRUE(op.boxes.empty());

  // A 1001st counted sample is refused, whatever row it asks for.
  EXPECT_FALSE(
      PositionAddSample(1002, makeSample(SampleTypeUnknown, 1001, QStringLiteral("one more"))));
  expectOneWarning(QStringLiteral("PositionAddSample"),
                   QStringLiteral("Too many position samples are in the position database. Please "
                                  "export unused samples to .POS files and delete them from the "
                                  "position database and try again."));
  // 999 generated rows, plus the skipped row, plus the thousandth make 1001 rows; the refused
  // sample added none.
  EXPECT_EQ(Raw(path).count("SELECT COUNT(*) FROM Sample"), 1001);
}

TEST_F(PositionsTest, AStandardNumberIsRefusedTwiceButAnUnknownMayShareIt) {
  // Standard numbers must be unique among standards, while another type may use the same number.
  addSample(1, SampleTypeStandard, 5, QStringLiteral("Quartz"));
  EXPECT_FALSE(
      PositionAddSample(2, makeSample(SampleTypeStandard, 5, QStringLiteral("Quartz again"))));
  expectOneWarning(QStringLiteral("PositionAddSample"),
                   QStringLiteral("Position standard  5 already exists"));
  addSample(2, SampleTypeUnknown, 5, QStringLiteral("Unknown five"));
  EXPECT_TRUE(op.boxes.empty());
  EXPECT_EQ(Raw(path).count("SELECT COUNT(*) FROM Sample"), 2);
}

TEST_F(PositionsTest, AnExistingRowIsRefusedAndKeepsItsSample) {
  // The first sample carries one multiple setup, so the check below also shows that the refused
  // add did not replace the Multiple rows with 4 and 5.
  addSample(1, SampleTypeUnknown, 1, QStringLiteral("first"), {3});
  EXPECT_FALSE(
      PositionAddSample(1, makeSample(SampleTypeUnknown, 2, QStringLiteral("second"), {4, 5})));
  expectOneWarning(QStringLiteral("PositionAddSample"),
                   QStringLiteral("Position sample already exists"));
  PositionSample s;
  ASSERT_TRUE(PositionGetSample(1, s));
  EXPECT_EQ(s.Name, QStringLiteral("first"));
  EXPECT_EQ(s.MultipleSetups, std::vector<int16_t>{3});
}

TEST_F(PositionsTest, ASampleReadsBackWithItsMultipleSetupsAndTextsCutToTheirWidths) {
  // Every text is longer than its stored width. The beam centre X of -45000.4 lies outside the
  // kit's X range, and the add stores it anyway; range checks on the beam centre appear in
  // PositionEditSave below.
  PositionSample in = makeSample(SampleTypeWavescan, 7, QString(70, QLatin1Char('n')), {9, 2, 4});
  in.Description = QString(300, QLatin1Char('d'));
  in.FileSetupName = QString(130, QLatin1Char('f'));
  in.ColumnConditionString = QString(65, QLatin1Char('c'));
  in.ColumnConditionMethod = 1;
  in.FiducialSet = 2;
  in.SetupNumber = 11;
  in.FileSetupNumber = 12;
  in.BeamCenter = {-45000.4f, 0.1f, -0.3f, 2.0f};
  ASSERT_TRUE(PositionAddSample(4, in));
  PositionSample out;
  ASSERT_TRUE(PositionGetSample(4, out));
  EXPECT_EQ(out.Row, 4);
  EXPECT_EQ(out.Type, SampleTypeWavescan);
  EXPECT_EQ(out.Number, 7);
  // The stored widths are 64 for the name, 255 for the description, 128 for the file setup name,
  // and 64 for the column condition string; anything beyond these is cut, not refused.
  EXPECT_EQ(out.Name, in.Name.left(64));
  EXPECT_EQ(out.Description, in.Description.left(255));
  EXPECT_EQ(out.FileSetupName, in.FileSetupName.left(128));
  EXPECT_EQ(out.ColumnConditionString, in.ColumnConditionString.left(64));
  EXPECT_EQ(out.ColumnConditionMethod, 1);
  EXPECT_EQ(out.FiducialSet, 2);
  EXPECT_EQ(out.SetupNumber, 11);
  EXPECT_EQ(out.FileSetupNumber, 12);
  EXPECT_EQ(out.BeamCenter, in.BeamCenter);
  EXPECT_EQ(out.KiloVolts, 15.0f);
  // The multiple setups come back in the order they were given, 9, 2, 4, not sorted.
  EXPECT_EQ(out.MultipleSetups, (std::vector<int16_t>{9, 2, 4}));
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(PositionsTest, NoRowIsGivenBeyond32767) {
  // 32767 is the largest int16_t, so no next row can be expressed and PositionGetNewRow returns an
  // empty optional.
  Raw(path).exec("INSERT INTO Sample (RowOrder, Numbers, Types) VALUES (32767, 1, 2)");
  EXPECT_FALSE(PositionGetNewRow());
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("PositionGetNewRow"));
  // Only the limit itself is checked in the text, not its full wording.
  EXPECT_TRUE(op.boxes[0].text.contains(QStringLiteral("32767")));
  EXPECT_EQ(op.boxes[0].flags, Mb::Exclamation);
}

TEST_F(PositionsTest, AnEmptyFileGivesRowOne) {
  // With no rows at all the first row handed out is 1.
  EXPECT_EQ(PositionGetNewRow(), std::optional<int16_t>(1));
}

// ---- adding points ----

struct PointCase {
  // A W value given to PositionAddPosition, paired with the W value the test expects to find
  // stored.
  float w;
  float stored;
};

// Runs the W rounding check once for each PointCase in the Rounding instantiation.
class PointWTest : public PositionsTest, public ::testing::WithParamInterface<PointCase> {};

// The expected values follow floor(w + 0.5). For example, 2.5 gives floor(3.0) = 3, -2.5 gives
// floor(-2.0) = -2, and -2.6 gives floor(-2.1) = -3.
TEST_P(PointWTest, WIsStoredAsTheLargestWholeNumberNotAboveWPlusAHalf) {
  addSample(1, SampleTypeUnknown, 1, QStringLiteral("s"));
  ASSERT_TRUE(PositionAddPosition(1, 1, pt(1.5f, -2.5f, 3.0f, GetParam().w)));
  const auto rows = Raw(path).rows("SELECT StageX, StageY, StageZ, StageW FROM Position");
  ASSERT_EQ(rows.size(), 1u);
  // X, Y and Z are stored exactly as given; only W is rounded.
  EXPECT_EQ(rows[0], (std::vector<double>{1.5, -2.5, 3.0, GetParam().stored}));
}

// 0.49999997f is the largest float below one half. Its exact sum with 0.5 is below 1, but the
// float sum 0.49999997f + 0.5f rounds to exactly 1.0f, so the expected 0 shows that the half is
// not added in single precision.
INSTANTIATE_TEST_SUITE_P(Rounding, PointWTest,
                         ::testing::Values(PointCase{2.5f, 3.0f}, PointCase{2.4f, 2.0f},
                                           PointCase{-2.5f, -2.0f}, PointCase{-2.6f, -3.0f},
                                           PointCase{0.49999997f, 0.0f}));

TEST_F(PositionsTest, PointRefusalsNameTheirCauseAndStoreNothing) {
  // Sample 1 exists and sample 2 does not, so the last case reaches the not-found check while the
  // other cases reach the point checks.
  addSample(1, SampleTypeUnknown, 1, QStringLiteral("s"));
  struct Case {
    int16_t row;
    StagePoint point;
    QString text;
  };
  // Motors are numbered from 1 as X, Y, Z. The limit in each text is the one for that motor, and a
  // fractional position such as -20000.5 is written with its fraction.
  const Case cases[] = {
      {1, pt(0.0f, 25000.0f),
       QStringLiteral(
           "Position  25000 is out of bounds for motor  2 (must be between -20000 and  20000)")},
      {1, pt(-20000.5f, 0.0f),
       QStringLiteral(
           "Position -20000.5 is out of bounds for motor  1 (must be between -20000 and  20000)")},
      {1, pt(0.0f, 0.0f, 600.0f),
       QStringLiteral(
           "Position  600 is out of bounds for motor  3 (must be between -500 and  500)")},
      {1, pt(0.0f, 0.0f, 0.0f, 0.0f, 0), QStringLiteral("Grain number  0 is invalid")},
      {1, pt(0.0f, 0.0f, 0.0f, 0.0f, -3), QStringLiteral("Grain number -3 is invalid")},
      {2, pt(0.0f, 0.0f), QStringLiteral("Position sample not found in ") + path},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_FALSE(PositionAddPosition(c.row, 1, c.point));
    expectOneWarning(QStringLiteral("PositionAddPosition"), c.text);
    // The bad point sits between two good ones. The zero count at the end shows that the bulk add
    // stores nothing when any point is bad, not even the point before it.
    const NumberedPoint bulk[] = {{1, pt(1.0f, 1.0f)}, {2, c.point}, {3, pt(2.0f, 2.0f)}};
    EXPECT_FALSE(PositionAddPositions(c.row, bulk));
    expectOneWarning(QStringLiteral("PositionAddPositions"), c.text);
  }
  // This runs after every case, both single and bulk, so none of them stored anything.
  EXPECT_EQ(Raw(path).count("SELECT COUNT(*) FROM Position"), 0);
}

TEST_F(PositionsTest, TheBulkAddStoresEveryPointInOneGoAsTheSingleAddWould) {
  addSample(1, SampleTypeUnknown, 1, QStringLiteral("s"));
  std::vector<NumberedPoint> points;
  // Grain numbers cycle through 1 to 7 from i % 7 + 1, so none is refused. W is 2.5 for every
  // point.
  for (int i = 1; i <= 500; ++i)
    points.push_back({static_cast<int16_t>(i),
                      pt(0.1f * i, -0.3f * i, 1.0f, 2.5f, static_cast<int16_t>(i % 7 + 1))});
  ASSERT_TRUE(PositionAddPositions(1, points));
  const std::optional<SamplePoints> read = PositionGetSampleDataOnly(1);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->count(), 500);
  for (int i = 0; i < 500; ++i) {
    EXPECT_EQ(read->Numbers[i], i + 1);
    EXPECT_EQ(read->X[i], points[i].Point.X);
    EXPECT_EQ(read->Y[i], points[i].Point.Y);
    // A W of 2.5 is stored as floor(2.5 + 0.5) = 3, the same result a single add gives.
    EXPECT_EQ(read->W[i], 3.0f);
  }
  // The row count agrees with the 500 points read back.
  EXPECT_EQ(PositionGetNumberOfRows(1), std::optional<int>(500));
  EXPECT_TRUE(op.boxes.empty());
}

// ---- reading points ----

TEST_F(PositionsTest, PointZeroIsTheFirstPointAndNumbersMustBeUniqueAndPresent) {
  // Points are added as numbers 2, 1, 3, and then 3 again; the add does not refuse the second 3.
  addSample(1, SampleTypeUnknown, 1, QStringLiteral("s"));
  ASSERT_TRUE(PositionAddPosition(1, 2, pt(20.0f, 2.0f)));
  ASSERT_TRUE(PositionAddPosition(1, 1, pt(10.0f, 1.0f)));
  ASSERT_TRUE(PositionAddPosition(1, 3, pt(30.0f, 3.0f)));
  ASSERT_TRUE(PositionAddPosition(1, 3, pt(31.0f, 3.0f)));

  StagePoint p;
  // Number 0 reads point 1 (X 10), not the first point added, which was number 2 (X 20).
  ASSERT_TRUE(PositionGetPosition(1, 0, p));
  EXPECT_EQ(p.X, 10.0f);
  ASSERT_TRUE(PositionGetPosition(1, 2, p));
  EXPECT_EQ(p.X, 20.0f);

  // The duplicate is found on read, not on add, and the read fails rather than picking one of the
  // two.
  EXPECT_FALSE(PositionGetPosition(1, 3, p));
  expectOneWarning(
      QStringLiteral("PositionGetPosition"),
      QStringLiteral("Duplicate positions for position sample row  1 for grid row  3 in ") + path);
  EXPECT_FALSE(PositionGetPosition(1, 7, p));
  expectOneWarning(
      QStringLiteral("PositionGetPosition"),
      QStringLiteral("No position data was found for grid row  7 of position sample row  1 in ") +
          path);
  EXPECT_FALSE(PositionGetPosition(9, 1, p));
  expectOneWarning(QStringLiteral("PositionGetPosition"),
                   QStringLiteral("Position sample row  9 was not found in ") + path);
  // p still holds the point read for number 2, because none of the three failed reads wrote to it.
  EXPECT_EQ(p.X, 20.0f) << "a failed read leaves the record as it was";
}

TEST_F(PositionsTest, TheExtentOfASampleWithoutPointsIsTheStartValues) {
  addSample(1, SampleTypeUnknown, 1, QStringLiteral("s"));
  // With no points the extent holds its start values, 1e20 for the minimums and -1e20 for the
  // maximums, and the call still succeeds.
  std::optional<PointExtent> e = PositionGetMinMax(1);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->MinX, 1e20f);
  EXPECT_EQ(e->MaxY, -1e20f);
  addPoints(1, {pt(5.0f, -1.0f), pt(-3.0f, 7.0f)});
  e = PositionGetMinMax(1);
  ASSERT_TRUE(e);
  // The minimum and maximum are taken over each axis separately: the X extent comes from both
  // points, -3 and 5, and the Y extent from both, -1 and 7.
  EXPECT_EQ(e->MinX, -3.0f);
  EXPECT_EQ(e->MaxX, 5.0f);
  EXPECT_EQ(e->MinY, -1.0f);
  EXPECT_EQ(e->MaxY, 7.0f);
}

// ---- boundary and deletes ----

TEST_F(PositionsTest, DeletingTheLastPointRemovesTheBoundaryButNotTheSample) {
  // Two points, and a three-point boundary that is written, replaced and then restored before the
  // deletes.
  addSample(1, SampleTypeUnknown, 1, QStringLiteral("s"));
  addPoints(1, {pt(1.0f, 1.0f), pt(2.0f, 2.0f)});
  BoundaryPoints boundary{
      {1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}};
  ASSERT_TRUE(PositionDigitize(BoundaryMode::Replace, 1, boundary));
  BoundaryPoints read;
  ASSERT_TRUE(PositionDigitize(BoundaryMode::Read, 1, read));
  EXPECT_EQ(read.X, boundary.X);
  EXPECT_EQ(read.Y, boundary.Y);
  // A new outline replaces the old one whole.
  boundary = BoundaryPoints{{7.0f, 8.0f}, {9.0f, 10.0f}, {0.0f, 0.0f}, {1.0f, 1.0f}};
  ASSERT_TRUE(PositionDigitize(BoundaryMode::Replace, 1, boundary));
  ASSERT_TRUE(PositionDigitize(BoundaryMode::Read, 1, read));
  EXPECT_EQ(read.X, boundary.X);
  EXPECT_EQ(read.W, boundary.W);
  // The three-point outline is restored so that the Digitize count below starts at 3.
  boundary = BoundaryPoints{
      {1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}};
  ASSERT_TRUE(PositionDigitize(BoundaryMode::Replace, 1, boundary));

  // Deleting point 1 leaves point 2, and with a point left the boundary stays.
  ASSERT_TRUE(PositionDeleteSamplePositions(1, 1));
  Raw raw(path);
  EXPECT_EQ(raw.count("SELECT COUNT(*) FROM Digitize"), 3) << "a point is left, so is the boundary";
  // Deleting point 2 removes the last point, and with it all three boundary rows, while the sample
  // row stays.
  ASSERT_TRUE(PositionDeleteSamplePositions(1, 2));
  EXPECT_EQ(raw.count("SELECT COUNT(*) FROM Position"), 0);
  EXPECT_EQ(raw.count("SELECT COUNT(*) FROM Digitize"), 0);
  EXPECT_EQ(raw.count("SELECT COUNT(*) FROM Sample"), 1);
  // Row 2 has no sample, so the delete is refused before any point is looked at.
  EXPECT_FALSE(PositionDeleteSamplePositions(2, 0));
  expectOneWarning(QStringLiteral("PositionDeleteSamplePositions"),
                   QStringLiteral("Position sample not found in ") + path);
}

TEST_F(PositionsTest, DeletingASampleRemovesItsRowsFromAllFourTablesAndNoOthers) {
  // Sample 1, the one deleted, has rows in all four tables. Sample 2 has a point, one multiple
  // setup and a boundary point, and each of these must survive.
  addSample(1, SampleTypeUnknown, 1, QStringLiteral("gone"), {1, 2});
  addSample(2, SampleTypeWavescan, 1, QStringLiteral("kept"), {3});
  addPoints(1, {pt(1.0f, 1.0f), pt(2.0f, 2.0f)});
  addPoints(2, {pt(3.0f, 3.0f)});
  BoundaryPoints b{{1.0f}, {1.0f}, {0.0f}, {0.0f}};
  ASSERT_TRUE(PositionDigitize(BoundaryMode::Replace, 1, b));
  ASSERT_TRUE(PositionDigitize(BoundaryMode::Replace, 2, b));

  // The delete returns the type of the sample it removed.
  EXPECT_EQ(PositionDeleteSample(1), std::optional<int16_t>(SampleTypeUnknown));
  Raw raw(path);
  EXPECT_EQ(raw.count("SELECT COUNT(*) FROM Sample WHERE RowOrder = 1"), 0);
  EXPECT_EQ(raw.count("SELECT COUNT(*) FROM Position WHERE PosToRow = 1"), 0);
  EXPECT_EQ(raw.count("SELECT COUNT(*) FROM Multiple WHERE MulToRow = 1"), 0);
  EXPECT_EQ(raw.count("SELECT COUNT(*) FROM Digitize WHERE DigitizeToRow = 1"), 0);
  EXPECT_EQ(raw.count("SELECT COUNT(*) FROM Position WHERE PosToRow = 2"), 1);
  EXPECT_EQ(raw.count("SELECT COUNT(*) FROM Multiple WHERE MulToRow = 2"), 1);
  EXPECT_EQ(raw.count("SELECT COUNT(*) FROM Digitize WHERE DigitizeToRow = 2"), 1);

  EXPECT_FALSE(PositionDeleteSample(1));
  // This text says "is not found", unlike the "not found in" used by the other refusals.
  expectOneWarning(QStringLiteral("PositionDeleteSample"),
                   QStringLiteral("Position sample is not found in ") + path);
}

TEST_F(PositionsTest, TheReusedHighestRowHasOnlyItsOwnMultipleSetups) {
  addSample(1, SampleTypeUnknown, 1, QStringLiteral("a"), {1});
  addSample(2, SampleTypeUnknown, 2, QStringLiteral("b"), {4, 5});
  // Row 2 is the highest row, so after this delete the next new row is 2 again.
  ASSERT_TRUE(PositionDeleteSample(2));
  const std::optional<int16_t> row = PositionGetNewRow();
  ASSERT_EQ(row, std::optional<int16_t>(2));
  addSample(*row, SampleTypeUnknown, 3, QStringLiteral("c"), {7});
  PositionSample s;
  ASSERT_TRUE(PositionGetSample(2, s));
  EXPECT_EQ(s.Name, QStringLiteral("c"));
  // Only 7 is read back, with no 4 or 5 left from the deleted sample, because its Multiple rows
  // went with it.
  EXPECT_EQ(s.MultipleSetups, std::vector<int16_t>{7});
}

TEST_F(PositionsTest, EditingRewritesTheFieldsButNotRowTypeOrNumberAndReplacesMultipleSetups) {
  addSample(1, SampleTypeUnknown, 4, QStringLiteral("before"), {1, 2, 3});
  // The edit asks for a different type and number, a 20 kV value and a 200-character file setup
  // name.
  PositionSample s = makeSample(SampleTypeStandard, 99, QStringLiteral("after"), {8});
  s.KiloVolts = 20.0f;
  s.FileSetupName = QString(200, QLatin1Char('f'));
  ASSERT_TRUE(PositionEditSample(1, s));
  PositionSample out;
  ASSERT_TRUE(PositionGetSample(1, out));
  // Type and number keep their stored values, 4 and unknown, while the other fields take the
  // edited values.
  EXPECT_EQ(out.Type, SampleTypeUnknown);
  EXPECT_EQ(out.Number, 4);
  EXPECT_EQ(out.Name, QStringLiteral("after"));
  EXPECT_EQ(out.KiloVolts, 20.0f);
  // The edit cuts the file setup name to the same 128 characters as the add.
  EXPECT_EQ(out.FileSetupName.size(), 128);
  // The three old multiple setups are replaced whole by the single new one, not merged with it.
  EXPECT_EQ(out.MultipleSetups, std::vector<int16_t>{8});
  EXPECT_FALSE(PositionEditSample(2, s));
  expectOneWarning(QStringLiteral("PositionEditSample"),
                   QStringLiteral("Position sample row  2 was not found"));
}

TEST_F(PositionsTest, StandardsAndTheLastTypeAreFound) {
  // On a file with no samples the last type is 0.
  EXPECT_EQ(PositionGetLastType(), std::optional<int16_t>(0));
  addSample(1, SampleTypeStandard, 12, QStringLiteral("Diopside"));
  addSample(2, SampleTypeWavescan, 1, QStringLiteral("scan"));
  addPoints(1, {pt(1.0f, 1.0f), pt(2.0f, 2.0f), pt(3.0f, 3.0f)});
  // The check returns the row of standard 12 and the number of points stored for it, 3.
  std::optional<StandardCheck> c = PositionCheckStandard(12);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Row, 1);
  EXPECT_EQ(c->Count, 3);
  // A standard that is missing is not an error: the call succeeds and reports row 0.
  c = PositionCheckStandard(13);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Row, 0);
  // The last type is the type of the highest row, here wavescan from row 2.
  EXPECT_EQ(PositionGetLastType(), std::optional<int16_t>(SampleTypeWavescan));
  QFile::remove(path);
  // With the file removed the call still succeeds, and answers 1 rather than the 0 it gives for an
  // empty file.
  EXPECT_EQ(PositionGetLastType(), std::optional<int16_t>(1));
}

// ---- shifting a sample after it has moved ----

class ShiftTest : public PositionsTest {
 protected:
  // Sample 1 has three points, a two-point boundary and a beam centre, all far from zero in X.
  // Sample 2 is a control that no shift may touch. Sample 1 is then loaded into window with its
  // second point selected.
  void SetUp() override {
    PositionsTest::SetUp();
    // A wide stage, so that stored values far from zero lose digits in the
    // grid's text.
    tables().MotLoLimits[kStageX] = -60000.0f;
    tables().MotHiLimits[kStageX] = 60000.0f;
    PositionSample s = makeSample(SampleTypeUnknown, 1, QStringLiteral("Basalt"));
    s.BeamCenter = {-45000.4f, 1234.567f, 12.3f, 0.0f};
    ASSERT_TRUE(PositionAddSample(1, s));
    addPoints(1, {pt(-45010.3f, 1200.1f, 10.7f), pt(-45000.4f, 1250.9f, 11.1f),
                  pt(-44990.7f, 1300.3f, 12.9f)});
    BoundaryPoints b{{-45100.1f, -44900.9f}, {1100.3f, 1400.7f}, {10.0f, 10.0f}, {0.0f, 0.0f}};
    ASSERT_TRUE(PositionDigitize(BoundaryMode::Replace, 1, b));
    addSample(2, SampleTypeUnknown, 2, QStringLiteral("Other"));
    addPoints(2, {pt(5.5f, 6.5f)});
    // With a fresh window nothing is shown yet, so this call fills the grid, labels and sample
    // from row 1.
    ASSERT_TRUE(PositionGetSampleData(ShowMode::UnlessShown, 1, sample, window));
    window.Grid.SelectedRow = 1;  // the point at -45000.4
    // Boxes from the setup are dropped, so each test counts only the confirmation or refusal its
    // own call raises.
    op.boxes.clear();
  }
  PositionSample sample;
  SampleWindowModel window;
};

TEST_F(ShiftTest, AWholeSampleShiftMovesPointsBoundaryAndBeamCentreByTheOffsetInSingles) {
  // Stored rows 0 to 2 are the points, 3 and 4 the boundary, and 5 the beam centre.
  const auto before = storedValues(1);
  const auto other = storedValues(2);
  // The stage stands 10.25 and -3.1 and 0.4 away from the selected point.
  setStage(-45000.4f + 10.25f, 1250.9f - 3.1f, 11.1f + 0.4f);
  StagePoint point = pt(-45000.4f, 1250.9f, 11.1f);
  // The recorded box answers Yes to the confirmation that the first flag asks for.
  op.answers = {Answer::Yes};
  ASSERT_TRUE(PositionUpdatePositions(true, false, sample, point, window));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(
      op.boxes[0].text,
      QStringLiteral("Are you sure that you want to update digitized position sample Basalt?"));
  // The confirmation defaults to No, so the shift happens only when the user answers Yes.
  EXPECT_EQ(op.boxes[0].flags, Mb::YesNo | Mb::Question | Mb::DefaultButton2);  // No by default
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("PositionUpdatePositions"));

  // Each offset is taken in double from two singles. For X it is the difference between the float
  // sum -45000.4f + 10.25f and the float nearest -45000.4, which need not be exactly 10.25 at this
  // size.
  const double d[3] = {double(-45000.4f + 10.25f) - double(-45000.4f),
                       double(1250.9f - 3.1f) - double(1250.9f),
                       double(11.1f + 0.4f) - double(11.1f)};
  const auto after = storedValues(1);
  ASSERT_EQ(after.size(), before.size());
  for (size_t r = 0; r < after.size(); ++r) {
    for (int k = 0; k < 3; ++k) {
      // Every row of the sample, including the boundary and the beam centre, moves by the same
      // offset on each axis, and every stored result still fits in a single.
      EXPECT_EQ(after[r][k], double(db::singleSum(float(before[r][k]), d[k]))) << r << "," << k;
      EXPECT_TRUE(isSingle(after[r][k]));
    }
    EXPECT_EQ(after[r][3], before[r][3]) << "no W motor, no W offset";
  }
  // The reference point now stands exactly where the stage is.
  EXPECT_EQ(float(after[1][0]), -45000.4f + 10.25f);
  // The other sample's values are unchanged.
  EXPECT_EQ(storedValues(2), other);
  // The point passed in is moved as well, so the caller holds the new reference.
  EXPECT_EQ(point.X, db::singleSum(-45000.4f, d[0]));
  // The window shows the moved sample, with the same row selected.
  EXPECT_EQ(window.Grid.SelectedRow, 1);
  EXPECT_EQ(window.Grid.Rows[1].Point.X, float(after[1][0]));
  // Row 5 is the beam centre; the window and the sample record both take its new value.
  EXPECT_EQ(window.BeamCenter[0], float(after[5][0]));
  EXPECT_EQ(sample.BeamCenter[0], float(after[5][0]));
}

TEST_F(ShiftTest, AStageOnTheReferenceChangesNothing) {
  const auto before = storedValues(1);
  // The stage is exactly on the selected point, so every offset is zero.
  setStage(-45000.4f, 1250.9f, 11.1f);
  StagePoint point = pt(-45000.4f, 1250.9f, 11.1f);
  // With the first flag false no confirmation is asked, as the empty box list at the end shows.
  // With the second flag false the reference is the grid's selected point.
  ASSERT_TRUE(PositionUpdatePositions(false, false, sample, point, window));
  EXPECT_EQ(storedValues(1), before);
  // The point also stays as given, since it was moved by zero.
  EXPECT_EQ(point.X, -45000.4f);
  // The same with the beam centre as reference and the stage on it.
  setStage(-45000.4f, 1234.567f, 12.3f);
  // The single-point call with the beam centre as reference, stage on it, moves nothing either.
  ASSERT_TRUE(PositionUpdatePosition(false, true, sample, point, window));
  EXPECT_EQ(storedValues(1), before);
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(ShiftTest, TheReferenceComesFromTheModelAtFullPrecisionNotFromTheGridText) {
  // The grid shows the point with fewer digits than it holds.
  EXPECT_NE(MiscAutoFormat(-45000.4f).trimmed().toFloat(), -45000.4f);
  setStage(-45000.4f, 1250.9f, 11.1f);
  // The point is left default, so the reference can only come from the window model.
  StagePoint point;
  const auto before = storedValues(1);
  ASSERT_TRUE(PositionUpdatePositions(false, false, sample, point, window));
  // The stage stands on the stored value, so a zero offset, and an unchanged file, shows that the
  // reference was not taken from the rounded grid text.
  EXPECT_EQ(storedValues(1), before) << "an offset of a rounded reference would move the sample";
}

TEST_F(ShiftTest, OnePointWithItselfAsReferenceMovesThatPointOnly) {
  const auto before = storedValues(1);
  // The stage is 7.5 and 2 away in X and Y and on the point in Z.
  setStage(-45000.4f + 7.5f, 1250.9f + 2.0f, 11.1f);
  StagePoint point = pt(-45000.4f, 1250.9f, 11.1f);
  op.answers = {Answer::Yes};
  ASSERT_TRUE(PositionUpdatePosition(true, false, sample, point, window));
  EXPECT_EQ(
      op.boxes[0].text,
      QStringLiteral("Are you sure that you want to update the selected digitized position in "
                     "position sample Basalt?"));
  const auto after = storedValues(1);
  for (size_t r = 0; r < after.size(); ++r) {
    // Row 1 is the selected point, and only it moves; the boundary and the beam centre keep their
    // values.
    if (r == 1) {
      EXPECT_EQ(float(after[r][0]), -45000.4f + 7.5f);
      EXPECT_EQ(float(after[r][1]), 1250.9f + 2.0f);
      // Z had a zero offset, so it is unchanged.
      EXPECT_EQ(after[r][2], before[r][2]);
    } else {
      EXPECT_EQ(after[r], before[r]) << "row " << r;
    }
  }
}

TEST_F(ShiftTest, OnePointWithTheBeamCentreAsReferenceMovesPointBoundaryAndBeamCentre) {
  const auto before = storedValues(1);
  // The beam centre has drifted by 5 in X and -1 in Y.
  setStage(-45000.4f + 5.0f, 1234.567f - 1.0f, 12.3f);
  StagePoint point;
  // The second flag makes the beam centre the reference. The point argument is left default and is
  // not used as the reference.
  ASSERT_TRUE(PositionUpdatePosition(false, true, sample, point, window));
  const double dx = double(-45000.4f + 5.0f) - double(-45000.4f);
  const double dy = double(1234.567f - 1.0f) - double(1234.567f);
  const auto after = storedValues(1);
  // Rows: points 0-2, boundary 3-4, beam centre 5.
  for (size_t r : {size_t(1), size_t(3), size_t(4), size_t(5)}) {
    EXPECT_EQ(after[r][0], double(db::singleSum(float(before[r][0]), dx))) << r;
    EXPECT_EQ(after[r][1], double(db::singleSum(float(before[r][1]), dy))) << r;
  }
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(after[2], before[2]);
  // The beam centre now stands exactly where the stage is.
  EXPECT_EQ(float(after[5][0]), -45000.4f + 5.0f);
  // A second confirmation with the same stage measures from the corrected
  // beam centre: nothing more moves.
  ASSERT_TRUE(PositionUpdatePosition(false, true, sample, point, window));
  // The stored beam centre now equals the stage position, so the offset is zero.
  EXPECT_EQ(storedValues(1), after);
}

TEST_F(ShiftTest, NoMovesNothingAndAnEmptyGridIsRefused) {
  const auto before = storedValues(1);
  setStage(0.0f, 0.0f, 0.0f);
  StagePoint point;
  // The recorded box answers No, and the call still returns true.
  op.answers = {Answer::No};
  ASSERT_TRUE(PositionUpdatePositions(true, false, sample, point, window));
  EXPECT_EQ(storedValues(1), before);
  // With No, the stage position is never read: the driver received no call at all.
  EXPECT_TRUE(driver.calls.isEmpty()) << "nothing is read after No";
  op.boxes.clear();

  // An empty grid model has no selected point to measure from.
  window.Grid = PointGridModel{};
  // The refusal comes before any stage read or write, even with no confirmation flag.
  EXPECT_FALSE(PositionUpdatePositions(false, false, sample, point, window));
  expectOneWarning(QStringLiteral("PositionUpdatePositions"),
                   QStringLiteral("Position sample has no position data"));
  EXPECT_EQ(storedValues(1), before);
}

// ---- reordering ----

TEST_F(PositionsTest, ChangeOrder2RefusalsComeBeforeAnyTransaction) {
  // Rows 1 to 4 hold a standard, an unknown numbered 1, a wavescan numbered 1, and an unknown
  // numbered 2.
  addSample(1, SampleTypeStandard, 1, QStringLiteral("std"));
  addSample(2, SampleTypeUnknown, 1, QStringLiteral("u1"));
  addSample(3, SampleTypeWavescan, 1, QStringLiteral("w1"));
  addSample(4, SampleTypeUnknown, 2, QStringLiteral("u2"));
  struct Case {
    int16_t a, b;
    QString text;
  };
  // The checks run in this order: first sample missing, second sample missing, a type other than
  // unknown or wavescan, and then two different types.
  const Case cases[] = {
      {9, 2, QStringLiteral("Position sample one  9 not found")},
      {2, 9, QStringLiteral("Position sample two  9 not found")},
      {1, 2, QStringLiteral("Samples must be unknowns or wavescans")},
      {2, 3, QStringLiteral("Both samples must be the same type")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_FALSE(PositionChangeOrder2(c.a, c.b));
    // Each refusal leaves no pending transaction, and the box hook has already checked that the
    // file was closed when the box was shown.
    expectOneWarning(QStringLiteral("PositionChangeOrder2"), c.text);
  }
  // Two unknowns are exchanged: row 2 now carries number 2 and row 4 number 1, while every row
  // keeps its place.
  ASSERT_TRUE(PositionChangeOrder2(2, 4));
  EXPECT_EQ(Raw(path).rows("SELECT Numbers FROM Sample ORDER BY RowOrder"),
            (std::vector<std::vector<double>>{{1}, {2}, {1}, {1}}));
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(PositionsTest, SpinUpMovesTheSelectedUnknownAndTheSelectionFollows) {
  addSample(1, SampleTypeUnknown, 1, QStringLiteral("a"));
  addSample(2, SampleTypeUnknown, 2, QStringLiteral("b"));
  addSample(3, SampleTypeUnknown, 3, QStringLiteral("c"));
  SampleWindowModel window;
  PositionSample s;
  // Loading a type selects the last entry of the list, index 2 of 3.
  ASSERT_TRUE(PositionLoadType(SampleTypeUnknown, s, window));
  ASSERT_EQ(window.List.Entries.size(), 3u);
  EXPECT_EQ(window.List.Selected, std::vector<int>{2});

  // Spin up on the top entry has nothing above it, and the file stays as it was.
  window.List.Selected = {0};
  ASSERT_TRUE(PositionChangeOrder(OrderDirection::Up, window));
  EXPECT_EQ(Raw(path).rows("SELECT Numbers FROM Sample ORDER BY RowOrder"),
            (std::vector<std::vector<double>>{{1}, {2}, {3}}))
      << "spin up on the first entry does nothing";

  window.List.Selected = {1};
  // Spin up exchanges the numbers of the selected sample and the one above it. Sample b in row 2
  // takes number 1 and sample a takes 2, so the list, sorted by number, shows b first.
  ASSERT_TRUE(PositionChangeOrder(OrderDirection::Up, window));
  EXPECT_EQ(Raw(path).rows("SELECT Numbers FROM Sample ORDER BY RowOrder"),
            (std::vector<std::vector<double>>{{2}, {1}, {3}}));
  // The selection follows the moved sample to index 0, and its data is still its row, 2.
  EXPECT_EQ(window.List.Selected, std::vector<int>{0});
  EXPECT_EQ(window.List.Entries[0].Data, 2);
  EXPECT_EQ(window.List.Entries[0].Text, QStringLiteral("Un    1 Fid 0 b"));

  // Down from the top entry brings it back.
  ASSERT_TRUE(PositionChangeOrder(OrderDirection::Down, window));
  EXPECT_EQ(window.List.Selected, std::vector<int>{1});
  EXPECT_EQ(window.List.Entries[1].Data, 2);
  EXPECT_TRUE(op.boxes.empty());
  // Both moves finished without leaving a transaction open.
  EXPECT_FALSE(db::databaseEngine().TransactionPending);
}

// ---- loading a window ----

TEST_F(PositionsTest, TheListShowsSortedLinesAndRecomputesTheHighestNumbers) {
  // Four samples are added out of type and number order, plus a type-0 row numbered 40 written
  // directly into the file.
  PositionSample quartz = makeSample(SampleTypeStandard, 5, QStringLiteral("Quartz"));
  ASSERT_TRUE(PositionAddSample(1, quartz));
  PositionSample basalt = makeSample(SampleTypeUnknown, 12, QStringLiteral("Basalt"));
  basalt.FiducialSet = 2;
  ASSERT_TRUE(PositionAddSample(2, basalt));
  addSample(3, SampleTypeUnknown, 3, QStringLiteral("Granite"));
  addSample(4, SampleTypeWavescan, 1, QStringLiteral("Scan"));
  Raw(path).exec(
      "INSERT INTO Sample (RowOrder, Numbers, Types, Names) VALUES (5, 40, 0, 'skipped')");

  SampleWindowModel window;
  // Type 0 lists every type, each line showing its fiducial set, with the row as the entry data.
  ASSERT_TRUE(PositionLoadList(0, ListMode::RowsWithFiducial, window));
  std::vector<QString> texts;
  std::vector<int16_t> data;
  for (const SampleListEntry& e : window.List.Entries) {
    texts.push_back(e.Text);
    data.push_back(e.Data);
  }
  // Lines are sorted by type, then by number, so unknown 3 comes before unknown 12 although it was
  // added later. The number takes a fixed width so 3 and 12 line up, and the type-0 row is not
  // listed.
  EXPECT_EQ(texts, (std::vector<QString>{"St    5 Fid 0 Quartz", "Un    3 Fid 0 Granite",
                                         "Un   12 Fid 2 Basalt", "Wa    1 Fid 0 Scan"}));
  EXPECT_EQ(data, (std::vector<int16_t>{1, 3, 2, 4}));
  // The highest numbers are recomputed from the listed rows. The skipped row's 40 is not counted,
  // so the highest unknown is 12.
  EXPECT_EQ(positionState().HighestUnknownNumber, 12);
  EXPECT_EQ(positionState().HighestWavescanNumber, 1);

  // In NumbersOnly mode a line has no fiducial part, and the entry data is the sample number, not
  // the row.
  ASSERT_TRUE(PositionLoadList(SampleTypeUnknown, ListMode::NumbersOnly, window));
  ASSERT_EQ(window.List.Entries.size(), 2u);
  EXPECT_EQ(window.List.Entries[0].Text, QStringLiteral("Un    3 Granite"));
  EXPECT_EQ(window.List.Entries[0].Data, 3);
  EXPECT_EQ(window.List.Entries[1].Data, 12);
}

TEST_F(PositionsTest, ASampleIsShownWithItsLabelsGridRowAndBeamCentre) {
  PositionSample s = makeSample(SampleTypeUnknown, 1, QStringLiteral("s"), {1, 2});
  s.ColumnConditionMethod = 1;
  s.ColumnConditionString = QStringLiteral("COND");
  s.SetupNumber = 3;
  s.FileSetupName = QStringLiteral("run.MDB");
  s.FileSetupNumber = 4;
  ASSERT_TRUE(PositionAddSample(1, s));
  // One point whose W of 2 and grain 3 differ from every other value, so each grid cell can be
  // told apart.
  addPoints(1, {pt(1000.5f, -2.25f, 3.0f, 2.0f, 3)});
  addSample(2, SampleTypeUnknown, 2, QStringLiteral("plain"));

  SampleWindowModel window;
  PositionSample shown;
  ASSERT_TRUE(PositionGetSampleData(ShowMode::UnlessShown, 1, shown, window));
  // The conditions label adds a second line for the column condition string only when one is
  // stored.
  EXPECT_EQ(window.LabelConditions,
            QStringLiteral("KiloVolts =  15     Beam Current =  20     Beam Size =  1\nColumn "
                           "Condition String = COND"));
  EXPECT_EQ(window.LabelSetups, QStringLiteral("Sample Setup Number =  3"));
  EXPECT_EQ(window.LabelFileSetups, QStringLiteral("File Setup = run.MDB ( 4)"));
  EXPECT_EQ(window.LabelMultipleSetups, QStringLiteral("Multiple Setups =  1,  2"));
  ASSERT_EQ(window.Grid.Rows.size(), 1u);
  EXPECT_EQ(window.Grid.SelectedRow, 0);
  // The W cell shows the stored whole number "2" as text, while X, Y and Z go through
  // MiscAutoFormat. The last three cells are grain, focus and, before them, W.
  EXPECT_EQ(pointGridCells(window.Grid.Rows[0]),
            (QStringList{"1", MiscAutoFormat(1000.5f), MiscAutoFormat(-2.25f), MiscAutoFormat(3.0f),
                         "2", "3", "0"}));
  EXPECT_EQ(pointGridHeader(), (QStringList{"Row", "X", "Y", "Z", "W", "Grain #", "Focus"}));
  EXPECT_EQ(window.SampleRow, 1);
  EXPECT_EQ(window.BeamCenter, s.BeamCenter);

  // Mode 1 on the row already shown redoes nothing.
  window.LabelSetups = QStringLiteral("kept");
  // The same row asked for again in UnlessShown mode leaves the window as it is.
  ASSERT_TRUE(PositionGetSampleData(ShowMode::UnlessShown, 1, shown, window));
  EXPECT_EQ(window.LabelSetups, QStringLiteral("kept"));

  // A sample without a condition string, file setup, multiple setups or points gets "NONE" labels
  // with a leading space, an empty grid and no selected row (-1).
  ASSERT_TRUE(PositionGetSampleData(ShowMode::UnlessShown, 2, shown, window));
  EXPECT_EQ(window.LabelConditions,
            QStringLiteral("KiloVolts =  15     Beam Current =  20     Beam Size =  1"));
  EXPECT_EQ(window.LabelFileSetups, QStringLiteral(" File Setup = NONE"));
  EXPECT_EQ(window.LabelMultipleSetups, QStringLiteral(" Multiple Setups = NONE"));
  EXPECT_TRUE(window.Grid.Rows.empty());
  EXPECT_EQ(window.Grid.SelectedRow, -1);
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(PositionsTest, LoadingSelectsTheLastTypeAddedAndCountsItsPoints) {
  // The sample types are unknown, wavescan and wavescan, with 1, 2 and 1 points in that order.
  addSample(1, SampleTypeUnknown, 1, QStringLiteral("u"));
  addSample(2, SampleTypeWavescan, 1, QStringLiteral("w1"));
  addSample(3, SampleTypeWavescan, 2, QStringLiteral("w2"));
  addPoints(1, {pt(1.0f, 1.0f)});
  addPoints(2, {pt(1.0f, 1.0f), pt(2.0f, 2.0f)});
  addPoints(3, {pt(3.0f, 3.0f)});
  SampleWindowModel window;
  // The option becomes the type of the highest row, wavescan. Its list has two entries, the last
  // is selected (row 3), and the point count is the sum over both wavescans, 2 + 1 = 3.
  ASSERT_TRUE(PositionLoad(window));
  EXPECT_EQ(window.Option, SampleTypeWavescan);
  ASSERT_EQ(window.List.Entries.size(), 2u);
  EXPECT_EQ(window.List.Selected, std::vector<int>{1});
  EXPECT_EQ(window.SampleRow, 3);
  EXPECT_EQ(window.NumberOfPositions, 3);

  // Option 0 lists all three samples, and the point count becomes 1 + 2 + 1 = 4.
  PositionUpdateOption(0, window);
  EXPECT_EQ(window.Option, 0);
  EXPECT_EQ(window.List.Entries.size(), 3u);
  EXPECT_EQ(window.NumberOfPositions, 4);

  // There are no standards: the list and grid are emptied, the sample row becomes 0, and the count
  // is 0, all without a box.
  PositionUpdateOption(SampleTypeStandard, window);
  EXPECT_TRUE(window.List.Entries.empty());
  EXPECT_TRUE(window.Grid.Rows.empty());
  EXPECT_EQ(window.SampleRow, 0);
  EXPECT_EQ(window.NumberOfPositions, 0);
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(PositionsTest, LoadingWithoutAFileCreatesItAndShowsAllSamples) {
  // With the file gone, loading creates a new one at the same path.
  ASSERT_TRUE(QFile::remove(path));
  SampleWindowModel window;
  ASSERT_TRUE(PositionLoad(window));
  EXPECT_TRUE(QFile::exists(path));
  EXPECT_EQ(window.Option, 0);
  EXPECT_TRUE(window.List.Entries.empty());
  // The only box is the notice of the new file. With no samples the option is 0 and the list is
  // empty.
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].text, QStringLiteral("Creating a new Position database: ") + path);
}

TEST_F(PositionsTest, SelectedSamplesTakeANewSetup) {
  addSample(1, SampleTypeUnknown, 1, QStringLiteral("a"));
  addSample(2, SampleTypeUnknown, 2, QStringLiteral("b"));
  addSample(3, SampleTypeUnknown, 3, QStringLiteral("c"));
  SampleWindowModel window;
  ASSERT_TRUE(PositionLoadList(SampleTypeUnknown, ListMode::RowsWithFiducial, window));
  // Entries 0 and 2 are rows 1 and 3; row 2 is not selected.
  window.List.Selected = {0, 2};
  SetupChange change;
  change.MultipleSetups = {6, 7};
  // The first call changes only the multiple setups of the selected rows.
  ASSERT_TRUE(PositionUpdateSelectedSetups(SetupChangeMode::MultipleSetups, change, window));
  change.SetupNumber = 9;
  // The second call sets the sample setup number of the same rows, while change still carries the
  // multiple setups from the first call.
  ASSERT_TRUE(PositionUpdateSelectedSetups(SetupChangeMode::SampleSetup, change, window));
  Raw raw(path);
  EXPECT_EQ(raw.rows("SELECT SetupNumbers FROM Sample ORDER BY RowOrder"),
            (std::vector<std::vector<double>>{{9}, {0}, {9}}));
  // The unselected row got no multiple setups, and its setup number stays 0.
  EXPECT_EQ(raw.count("SELECT COUNT(*) FROM Multiple WHERE MulToRow = 2"), 0);
  EXPECT_EQ(
      raw.rows("SELECT MultipleSetupNumbers FROM Multiple WHERE MulToRow = 3 ORDER BY MulOrder"),
      (std::vector<std::vector<double>>{{6}, {7}}));
  // The window is left on the last selected sample, row 3.
  EXPECT_EQ(window.SampleRow, 3);
}

// ---- Go ----

TEST_F(PositionsTest, GoSendsTheStoredPointAndDoubleClickTheModelsPoint) {
  // The second point lies just inside every stage limit, so Go accepts it as a target.
  addSample(1, SampleTypeUnknown, 1, QStringLiteral("s"));
  addPoints(1, {pt(1000.123f, -2000.456f, 12.345f), pt(-19999.9f, 19999.9f, -499.9f)});
  SampleWindowModel window;
  PositionSample s;
  ASSERT_TRUE(PositionGetSampleData(ShowMode::UnlessShown, 1, s, window));
  // PositionGotoPosition takes its point from the grid's CurrentRow, read from the stored sample.
  window.Grid.CurrentRow = 1;
  ASSERT_TRUE(PositionGotoPosition(1, window));
  // The move targets equal the stored singles exactly, with no rounding on the way.
  EXPECT_EQ(moveRequest().MoveTarget[kStageX], -19999.9f);
  EXPECT_EQ(moveRequest().MoveTarget[kStageY], 19999.9f);
  EXPECT_EQ(moveRequest().MoveTarget[kStageZ], -499.9f);
  EXPECT_TRUE(moveRequest().MoveFlag[kStageX]);
  EXPECT_TRUE(runFlags().MoveInProgress);
  EXPECT_FALSE(moveRequest().MoveFlag[1]) << "spectrometers stay";
  // The move request and the run flag are cleared between the two Go calls, so the second call's
  // checks cannot see what the first one set.
  resetMoveEngine();
  runFlags().MoveInProgress = false;

  // PositionGotoPosition2 takes its point from SelectedRow in the window model.
  window.Grid.SelectedRow = 0;
  ASSERT_TRUE(PositionGotoPosition2(window));
  EXPECT_EQ(moveRequest().MoveTarget[kStageX], 1000.123f);
  EXPECT_EQ(moveRequest().MoveTarget[kStageZ], 12.345f);
  EXPECT_TRUE(runFlags().MoveInProgress);
}

// Another program may store anything in a single field. The grid shows it as
// stored; Go refuses it as a target before any conversion or move.
TEST_F(PositionsTest, StoredValuesBeyondTheIntegerRangeAreShownAsStoredAndNeverMovedTo) {
  // Three ordinary points are stored first, and their fields are then overwritten directly in the
  // file.
  addSample(1, SampleTypeUnknown, 1, QStringLiteral("s"));
  addPoints(1, {pt(1.0f, 2.0f, 3.0f), pt(4.0f, 5.0f, 6.0f), pt(7.0f, 8.0f, 9.0f)});
  // SQLite reads the literal 1e999 as positive infinity and -1e999 as negative infinity. -1e30 and
  // 1e30 are finite, and fit in a float.
  Raw(path).exec(
      "UPDATE Position SET StageW = 1e30 WHERE PosOrder = 1;"
      "UPDATE Position SET StageX = -1e30, StageW = 1e999 WHERE PosOrder = 2;"
      "UPDATE Position SET StageY = -1e999, StageW = -1e300 WHERE PosOrder = 3;");
  SampleWindowModel window;
  PositionSample s;
  ASSERT_TRUE(PositionGetSampleData(ShowMode::UnlessShown, 1, s, window));
  ASSERT_EQ(window.Grid.Rows.size(), 3u);
  // The grid shows each value as stored, including infinities, without a box.
  EXPECT_EQ(pointGridCells(window.Grid.Rows[0])[4], QStringLiteral("1E+30"));
  EXPECT_EQ(pointGridCells(window.Grid.Rows[1])[1], MiscAutoFormat(-1e30f));
  EXPECT_EQ(pointGridCells(window.Grid.Rows[1])[4], QStringLiteral("Inf"));
  EXPECT_EQ(pointGridCells(window.Grid.Rows[2])[2], QStringLiteral("-Inf"));
  EXPECT_EQ(pointGridCells(window.Grid.Rows[2])[4], QStringLiteral("-Inf"));
  EXPECT_TRUE(op.boxes.empty());

  // This stage has no W motor: the first point's W is no target.
  window.Grid.CurrentRow = 0;
  ASSERT_TRUE(PositionGotoPosition(1, window));
  EXPECT_EQ(moveRequest().MoveTarget[kStageX], 1.0f);
  resetMoveEngine();
  runFlags().MoveInProgress = false;

  const struct {
    int row;
    const char* text;
  } refused[] = {{1, "The stored X position -1E+30"}, {2, "The stored Y position -Inf"}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.row);
    driver.calls.clear();
    window.Grid.CurrentRow = c.row;
    EXPECT_FALSE(PositionGotoPosition(1, window));
    expectOneWarning(QStringLiteral("PositionGotoPosition"),
                     QLatin1String(c.text) +
                         QStringLiteral(" is not a position the stage can move to (it is not a "
                                        "finite number within the integer range). The stage "
                                        "was not moved."));
    EXPECT_FALSE(runFlags().MoveInProgress);
    EXPECT_FALSE(moveRequest().MoveFlag[kStageX]);
    // The refusal comes before the instrument is told anything, so no driver call is recorded.
    EXPECT_TRUE(driver.calls.isEmpty()) << driver.calls.join(' ').toStdString();
    window.Grid.SelectedRow = c.row;
    // Going to the model's selected row refuses the same values.
    EXPECT_FALSE(PositionGotoPosition2(window));
    op.boxes.clear();
  }
}

// An empty position database is no database: a read reports it and leaves it
// as it is, instead of the engine making a new database of it.
TEST_F(PositionsTest, AnEmptyDatabaseFileIsReportedAndLeftEmpty) {
  // The file still exists but holds no bytes at all.
  ASSERT_TRUE(QFile::resize(path, 0));
  EXPECT_FALSE(FileInfoGetVersion(path, QStringLiteral("POSITION")));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].text, QStringLiteral("Database file ") + path +
                                  QStringLiteral(" could not be opened: the file is empty (0 "
                                                 "bytes), so it holds no database"));
  op.boxes.clear();
  // A later read is also refused with a box and does not turn the empty file into a database.
  EXPECT_FALSE(PositionGetNumberOfRows(1));
  EXPECT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(QFileInfo(path).size(), 0);
  // No journal file appears next to the empty file either.
  EXPECT_FALSE(QFile::exists(path + QStringLiteral("-journal")));
}

TEST_F(PositionsTest, GoOnASampleWithoutPointsDoesNothing) {
  // Sample 1 is added with no points, so the grid is empty.
  addSample(1, SampleTypeUnknown, 1, QStringLiteral("s"));
  SampleWindowModel window;
  PositionSample s;
  ASSERT_TRUE(PositionGetSampleData(ShowMode::UnlessShown, 1, s, window));
  // Both Go calls return true with nothing to go to, and neither moves the stage, sets a flag nor
  // shows a box.
  EXPECT_TRUE(PositionGotoPosition(1, window));
  EXPECT_TRUE(PositionGotoPosition2(window));
  EXPECT_TRUE(driver.calls.isEmpty());
  EXPECT_FALSE(runFlags().MoveInProgress);
  EXPECT_TRUE(op.boxes.empty());
}

// ---- the Edit Position Sample window ----

class EditSaveTest : public PositionsTest {
 protected:
  // The sample carries fiducial set 0 at first. A fiducial set 2 is written directly into the
  // file, so a form that asks for set 2 passes the fiducial check while set 3 fails it.
  void SetUp() override {
    PositionsTest::SetUp();
    PositionSample s = makeSample(SampleTypeUnknown, 3, QStringLiteral("Basalt"), {2, 5});
    s.BeamCenter = {100.25f, -200.5f, 10.0f, 1.0f};
    ASSERT_TRUE(PositionAddSample(1, s));
    Raw(path).exec(
        "INSERT INTO Fiducial (FidSetNumber, FidPointNumber, FidXPosition, FidYPosition, "
        "FidZPosition, FidWPosition, FidDescription) VALUES (2, 1, 0, 0, 0, 0, 'mount')");
    ASSERT_TRUE(PositionGetSample(1, sample));
    // The form is filled from the sample as read back from the file.
    form = PositionEditLoad(sample);
    op.boxes.clear();
  }
  PositionSample sample;
  EditSampleForm form;
};

TEST_F(EditSaveTest, TheFormIsFilledFromTheSample) {
  // Numbers appear as text without trailing zeros: 15, 40, 100.25.
  EXPECT_EQ(form.KiloVolts, QStringLiteral("15"));
  EXPECT_EQ(form.TakeOff, QStringLiteral("40"));
  EXPECT_EQ(form.BeamCenter[0], QStringLiteral("100.25"));
  EXPECT_EQ(form.BeamCenter[1], QStringLiteral("-200.5"));
  EXPECT_EQ(form.Magnification, QStringLiteral("400"));
  EXPECT_EQ(form.Name, QStringLiteral("Basalt"));
  EXPECT_FALSE(form.UseColumnConditionString);
}

TEST_F(EditSaveTest, EachCheckRefusesWithItsTextAndWritesNothing) {
  struct Case {
    std::function<void(EditSampleForm&)> change;
    QString text;
  };
  // This file name is never created, so the check that the file exists fails for it.
  const QString nowhere = dir->path() + QStringLiteral("/nowhere.MDB");
  const std::vector<Case> cases = {
      {[](EditSampleForm& f) { f.FiducialSet = 3; },
       QStringLiteral("Fiducial set number  3 was not found in ") + path},
      {[](EditSampleForm& f) { f.KiloVolts = "51"; },
       QStringLiteral("51 kilovolts is out of range!")},
      {[](EditSampleForm& f) { f.KiloVolts = "fast"; },
       QStringLiteral("fast kilovolts is out of range!")},
      {[](EditSampleForm& f) { f.TakeOff = "0.5"; },
       QStringLiteral("0.5 takeoff is out of range!")},
      {[](EditSampleForm& f) { f.BeamCurrent = "0.001"; },
       QStringLiteral("Beam current is out of range!")},
      {[](EditSampleForm& f) { f.BeamSize = "501"; }, QStringLiteral("Beam size is out of range!")},
      {[](EditSampleForm& f) {
         f.UseColumnConditionString = true;
         f.ColumnConditionString = "  ";
       },
       QStringLiteral("Column condition string is blank")},
      {[](EditSampleForm& f) { f.SetupNumberText = "-1"; },
       QStringLiteral("Setup number is invalid for this run")},
      {[](EditSampleForm& f) { f.SelectedSetup = int16_t(-2); },
       QStringLiteral("Setup number is invalid for this run")},
      {[&](EditSampleForm& f) { f.FileSetupName = nowhere; },
       QStringLiteral("File setup name does not exist")},
      {[](EditSampleForm& f) { f.FileSetupNumber = "2001"; },
       QStringLiteral("File setup number is out of range")},
      {[](EditSampleForm& f) { f.Magnification = "9"; },
       QStringLiteral("Magnification is out of range!")},
      {[](EditSampleForm& f) { f.BeamCenter[0] = "20001"; },
       QStringLiteral("Beam Center X position is out of range!")},
      {[](EditSampleForm& f) { f.BeamCenter[1] = "-20000.5"; },
       QStringLiteral("Beam Center Y position is out of range!")},
      {[](EditSampleForm& f) { f.BeamCenter[2] = "501"; },
       QStringLiteral("Beam Center Z position is out of range!")},
      // Two faults: the first in the window's order is the one shown.
      {[](EditSampleForm& f) {
         f.Magnification = "9";
         f.KiloVolts = "0";
       },
       QStringLiteral("0 kilovolts is out of range!")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    // Each case starts from an unchanged copy of the form and also renames the sample. The stored
    // name then shows whether anything was written.
    EditSampleForm f = form;
    f.Name = QStringLiteral("changed");
    // The KiloVolts text "fast" is not a number, and it gets the same out-of-range text as 51.
    c.change(f);
    PositionSample s = sample;
    // A refused save also leaves the caller's sample copy to the test, which reads the stored one
    // instead.
    EXPECT_FALSE(PositionEditSave(f, s));
    expectOneWarning(QStringLiteral("PositionEditSave"), c.text);
    PositionSample stored;
    ASSERT_TRUE(PositionGetSample(1, stored));
    EXPECT_EQ(stored.Name, QStringLiteral("Basalt"));
  }
  // No refusal asks the Automate window to reload.
  EXPECT_FALSE(positionState().AutomateWindowRefresh);
}

TEST_F(EditSaveTest, ASavedFormIsWrittenAndTheAutomateWindowIsToldToReload) {
  const QString setupFile = dir->path() + QStringLiteral("/run.MDB");
  // The setup file only has to exist for the file-name check; its content is not read here.
  writeFile(setupFile, "x");
  form.FiducialSet = 2;
  // Spaces around the kilovolt text are allowed, and 20 is stored.
  form.KiloVolts = QStringLiteral(" 20 ");
  form.UseColumnConditionString = true;
  form.ColumnConditionString = QStringLiteral("COND 1");
  // Both a selected setup entry and a typed setup number are given; the stored value shows which
  // one wins.
  form.SelectedSetup = int16_t(7);
  form.SetupNumberText = QStringLiteral("3");
  form.FileSetupName = setupFile;
  form.FileSetupNumber = QStringLiteral("12");
  // W is 9 and is stored as given, since this stage has no W motor whose limits could refuse it.
  form.BeamCenter = {QStringLiteral("-45.5"), QStringLiteral("19999"), QStringLiteral("-7"),
                     QStringLiteral("9")};
  form.Name = QStringLiteral("Basalt 2");
  ASSERT_TRUE(PositionEditSave(form, sample));
  EXPECT_TRUE(op.boxes.empty());
  // A save that succeeds asks the Automate window to reload.
  EXPECT_TRUE(positionState().AutomateWindowRefresh);
  PositionSample stored;
  ASSERT_TRUE(PositionGetSample(1, stored));
  EXPECT_EQ(stored.FiducialSet, 2);
  EXPECT_EQ(stored.KiloVolts, 20.0f);
  EXPECT_EQ(stored.ColumnConditionMethod, 1);
  EXPECT_EQ(stored.ColumnConditionString, QStringLiteral("COND 1"));
  EXPECT_EQ(stored.SetupNumber, 7) << "the selected entry wins over the typed number";
  EXPECT_EQ(stored.FileSetupName, setupFile);
  EXPECT_EQ(stored.FileSetupNumber, 12);
  // W is not checked without a W motor.
  EXPECT_EQ(stored.BeamCenter, (std::array<float, 4>{-45.5f, 19999.0f, -7.0f, 9.0f}));
  EXPECT_EQ(stored.Name, QStringLiteral("Basalt 2"));
  // The form does not carry multiple setups, so the sample keeps 2 and 5.
  EXPECT_EQ(stored.MultipleSetups, (std::vector<int16_t>{2, 5}));
  EXPECT_EQ(stored.Type, SampleTypeUnknown);
  // Type and number keep their stored values through a save, as they do through
  // PositionEditSample.
  EXPECT_EQ(stored.Number, 3);
}

TEST_F(PositionsTest, BrowseReadsTheSetupsOfAnAcquisitionFileInStoredOrder) {
  // A minimal acquisition file built directly with SQLite: a File table of the type that Browse
  // accepts, and three setups stored out of numeric order.
  const QString file = dir->path() + QStringLiteral("/run.MDB");
  {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &h), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(h,
                     "CREATE TABLE File (Type TEXT, Version REAL, Title TEXT, User TEXT, "
                     "Description TEXT, Custom1 TEXT, Custom2 TEXT, Custom3 TEXT);"
                     "INSERT INTO File (Type, Version) VALUES ('QUORVINA', 3.5);"
                     "CREATE TABLE SamSetup (SetupRowOrder INTEGER, SetupRowDescription TEXT);"
                     "INSERT INTO SamSetup VALUES (12, '  Olivine run  ');"
                     "INSERT INTO SamSetup VALUES (3, 'Feldspar');"
                     "INSERT INTO SamSetup VALUES (7, NULL);",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    // The handle is closed before the call under test opens the same file.
    sqlite3_close(h);
  }
  // Each entry is the setup number, a space and the trimmed description; the entry data is the
  // number.
  const auto entries = PositionEditGetSetupNumbers(file);
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 3u);
  EXPECT_EQ((*entries)[0].Text, QStringLiteral("12 Olivine run"));
  EXPECT_EQ((*entries)[0].Data, 12);
  EXPECT_EQ((*entries)[1].Text, QStringLiteral("3 Feldspar"));
  // A NULL description leaves the number followed by a single space.
  EXPECT_EQ((*entries)[2].Text, QStringLiteral("7 "));
  EXPECT_TRUE(op.boxes.empty());

  // A position database is not an acquisition file.
  EXPECT_FALSE(PositionEditGetSetupNumbers(path));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].text,
            QStringLiteral("File ") + path + QStringLiteral(" is not a QUORVINA database"));
}

// ---- faults inside a write ----

TEST_F(PositionsTest, AnEngineErrorMidWriteLeavesNoSampleBehind) {
  // A committed sample 1 is added before the trigger exists, so the count below tells a kept
  // sample from a half-written one.
  addSample(1, SampleTypeUnknown, 1, QStringLiteral("kept"));
  // The trigger aborts every insert into Multiple, so the add fails after the Sample row for the
  // new sample would already have been written.
  Raw(path).exec(
      "CREATE TRIGGER forced BEFORE INSERT ON Multiple BEGIN SELECT RAISE(ABORT, 'forced'); END");
  EXPECT_FALSE(PositionAddSample(2, makeSample(SampleTypeUnknown, 2, QStringLiteral("half"), {4})));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("PositionAddSample"));
  EXPECT_EQ(op.boxes[0].flags, Mb::Critical);
  // An engine error is shown as a critical box that includes the engine's own message, unlike the
  // exclamation boxes of the refusals.
  EXPECT_TRUE(op.boxes[0].text.contains(QStringLiteral("forced")));
  EXPECT_FALSE(db::databaseEngine().TransactionPending);
  Raw raw(path);
  EXPECT_EQ(raw.count("SELECT COUNT(*) FROM Sample"), 1);
  // The Sample row that the failing write began is gone too, so the whole add was rolled back.
  EXPECT_EQ(raw.count("SELECT COUNT(*) FROM Sample WHERE RowOrder = 2"), 0);
  // Without multiple setups nothing reaches the trigger.
  addSample(2, SampleTypeUnknown, 2, QStringLiteral("whole"));
}

TEST_F(PositionsTest, AnEngineErrorPartWayThroughABulkAddStoresNoneOfItsPoints) {
  // One point is committed before the trigger exists.
  addSample(1, SampleTypeUnknown, 1, QStringLiteral("s"));
  addPoints(1, {pt(1.0f, 1.0f)});
  // The trigger fires only on point number 300, so points 2 to 299, that is 298 points, are
  // written before the abort.
  Raw(path).exec(
      "CREATE TRIGGER forced BEFORE INSERT ON Position WHEN NEW.PosOrder = 300 "
      "BEGIN SELECT RAISE(ABORT, 'forced'); END");
  std::vector<NumberedPoint> points;
  for (int i = 2; i <= 400; ++i) points.push_back({static_cast<int16_t>(i), pt(float(i), 0.0f)});
  EXPECT_FALSE(PositionAddPositions(1, points));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("PositionAddPositions"));
  EXPECT_EQ(op.boxes[0].flags, Mb::Critical);
  EXPECT_FALSE(db::databaseEngine().TransactionPending);
  // Only the point committed before the trigger remains; none of the 298 got through.
  EXPECT_EQ(PositionGetNumberOfRows(1), std::optional<int>(1));
}

TEST_F(PositionsTest, AWriterKilledMidTransactionLeavesEveryCommittedSampleAndNoHalfOne) {
  // Sample 1, with one multiple setup and 50 points, is committed before the fork.
  addSample(1, SampleTypeUnknown, 1, QStringLiteral("kept"), {3});
  std::vector<StagePoint> kept;
  for (int i = 0; i < 50; ++i) kept.push_back(pt(float(i), float(-i)));
  addPoints(1, kept);

  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    // Writes a second sample and part of its points, spilling pages into
    // the file so that only the journal can undo them, and dies uncommitted.
    QString error;
    std::unique_ptr<db::Connection> c = db::Connection::open(path, db::OpenMode::ReadWrite, error);
    // A cache of one page makes the pages of the growing write spill into the database file before
    // commit. BEGIN IMMEDIATE takes the write lock at once.
    if (!c || !c->exec("PRAGMA cache_size = 1") || !c->exec("BEGIN IMMEDIATE") ||
        !c->exec("INSERT INTO Sample (RowOrder, Numbers, Types, Names) VALUES (2, 2, 2, 'half')"))
      _exit(2);
    std::optional<db::Statement> st = c->prepare(
        "INSERT INTO Position (PosToRow, PosOrder, StageX, StageY, StageZ, StageW, GrainNumber, "
        "AutoFocus) VALUES (2, ?1, ?2, 0, 0, 0, 1, 0)");
    if (!st) _exit(3);
    // 3000 points are far more than one page holds, so many changed pages reach the file
    // uncommitted.
    for (int i = 1; i <= 3000; ++i) {
      st->bind(1, i).bind(2, float(i));
      if (!st->run()) _exit(4);
    }
    // SIGKILL cannot be caught, so no destructor, rollback or journal cleanup runs in the child.
    raise(SIGKILL);
    // Reached only if raise did not end the process.
    _exit(5);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // If the child exited instead of being killed, the printed code names the step that failed.
  ASSERT_TRUE(WIFSIGNALED(status)) << "child exited with " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  // The journal left beside the file is what lets SQLite undo the uncommitted pages when the file
  // is next opened.
  EXPECT_TRUE(QFile::exists(path + QStringLiteral("-journal")));

  // This is the first read after the kill, and it succeeds on the file with the journal still
  // beside it.
  const std::optional<float> version = FileInfoGetVersion(path, QStringLiteral("POSITION"));
  ASSERT_TRUE(version);
  EXPECT_EQ(*version, 6.09f);
  PositionSample s;
  ASSERT_TRUE(PositionGetSample(1, s));
  EXPECT_EQ(s.MultipleSetups, std::vector<int16_t>{3});
  EXPECT_EQ(PositionGetNumberOfRows(1), std::optional<int>(50));
  // Row 2 has no points and, as the count below shows, no Sample row either: the half-written
  // sample is gone.
  EXPECT_EQ(PositionGetNumberOfRows(2), std::optional<int>(0));
  Raw raw(path);
  EXPECT_EQ(raw.count("SELECT COUNT(*) FROM Sample"), 1);
  // SQLite's integrity check finds the file whole after the rollback.
  EXPECT_EQ(raw.text("PRAGMA integrity_check"), QStringLiteral("ok"));
  EXPECT_TRUE(op.boxes.empty());
}

}  // namespace
}  // namespace zalto::test
