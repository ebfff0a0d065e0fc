// Fiducial sets in the position database, and the confirm that carries every
// stored coordinate of the referencing samples to the found marks at once.

#include <gtest/gtest.h>

#include "config/filenames.h"
#include "fiducial/fiducialtable.h"
#include "positiondb/databasefile.h"
#include "positiondb/dbengine.h"
#include "shellfixture.h"

namespace zalto::test {
namespace {

using db::Connection;

const FiducialPoints kMarks{{{100.0f, 200.0f, 10.0f, 5.0f},
                             {2100.0f, 250.0f, 12.0f, 5.0f},
                             {900.0f, 1800.0f, 11.0f, 5.0f}}};

class FiducialTableTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    ASSERT_TRUE(PositionOpenNewFile());
    op.boxes.clear();
  }

  std::unique_ptr<Connection> open() {
    QString error;
    auto c = Connection::open(PositionDatabasePath(), db::OpenMode::ReadWrite, error);
    EXPECT_TRUE(c) << error.toStdString();
    return c;
  }

  // A sample referencing set, with two points, a boundary of one point and
  // a beam centre.
  void addSample(int16_t row, int16_t set, float x) {
    // Each Sample row takes its RowOrder and Numbers from row and its FiducialSets from set. The
    // two Position rows, the Digitize row and the beam centre all get x as their X, so stored(row)
    // reads x four times. Any later shift then shows as the same value four times. The Y values 0,
    // 100 and 50 only keep the points apart; the reads here never check them.
    auto c = open();
    ASSERT_TRUE(
        c->exec(QStringLiteral("INSERT INTO Sample (RowOrder, Numbers, Types, FiducialSets, "
                               "BeamCenterX, BeamCenterY, BeamCenterZ, BeamCenterW) VALUES "
                               "(%1, %1, 2, %2, %3, 0, 0, 7);"
                               "INSERT INTO Position (PosToRow, PosOrder, StageX, StageY, StageZ, "
                               "StageW, GrainNumber, AutoFocus) VALUES (%1, 1, %3, 0, 0, 7, 1, 0), "
                               "(%1, 2, %3, 100, 0, 7, 1, 0);"
                               "INSERT INTO Digitize VALUES (%1, 1, %3, 50, 0, 7)")
                    .arg(row)
                    .arg(set)
                    .arg(double(x))
                    .toStdString()));
  }

  // X of every stored coordinate of a sample: points, boundary, beam centre.
  std::vector<float> stored(int16_t row) {
    // The values come in a fixed order: positions by PosOrder, then the boundary, then the beam
    // centre. For a sample made by addSample that is exactly four floats.
    std::vector<float> out;
    auto c = open();
    for (const char* sql : {"SELECT StageX FROM Position WHERE PosToRow = ?1 ORDER BY PosOrder",
                            "SELECT StageX FROM Digitize WHERE DigitizeToRow = ?1",
                            "SELECT BeamCenterX FROM Sample WHERE RowOrder = ?1"}) {
      auto st = c->prepare(sql);
      // All three queries use ?1 for the row, so one bind per prepared statement is enough.
      st->bind(1, row);
      while (st->step() == db::Statement::Step::Row) out.push_back(st->singleAt(0));
    }
    return out;
  }

  // Only the X translation is set, which makes the expected result plain arithmetic: an X of 1000
  // becomes 1000 + dx.
  Trans3dTransform shiftX(double dx) {
    Trans3dTransform t = trans3dIdentity();
    t.T[0] = dx;
    return t;
  }
};

// The next new set is one past the highest set written, not the first unused number: an empty
// table gives 1, set 1 gives 2, and adding set 7 gives 8 even though 2 to 6 are free.
TEST_F(FiducialTableTest, NewSetsCountUpFromOne) {
  EXPECT_EQ(PositionGetNewSet(), int16_t{1});
  ASSERT_TRUE(PositionFiducialWrite(1, QStringLiteral("  Mount A  "), kMarks));
  EXPECT_EQ(PositionGetNewSet(), int16_t{2});
  ASSERT_TRUE(PositionFiducialWrite(7, QStringLiteral("Mount B"), kMarks));
  EXPECT_EQ(PositionGetNewSet(), int16_t{8});
}

TEST_F(FiducialTableTest, AWrittenSetReadsBackWithItsTrimmedDescription) {
  // The expected description shows the rule: leading blanks are dropped before the text is cut to
  // 64 characters. "Mount A  " is 9 characters, so 55 of the 80 x's survive, and any trailing
  // blanks are trimmed.
  ASSERT_TRUE(PositionFiducialWrite(3, QStringLiteral("  Mount A  ") + QString(80, 'x'), kMarks));
  const auto set = PositionFiducialRead(3);
  ASSERT_TRUE(set);
  EXPECT_EQ(set->Points, kMarks);
  EXPECT_EQ(set->Description, (QStringLiteral("Mount A  ") + QString(80, 'x')).left(64).trimmed());
  EXPECT_TRUE(PositionCheckSet(3));
}

TEST_F(FiducialTableTest, RefusalsNameTheSet) {
  ASSERT_TRUE(PositionFiducialWrite(2, QStringLiteral("M"), kMarks));
  struct Case {
    std::function<bool()> call;
    QString text;
  };
  const QString file = PositionDatabasePath();
  // There are four refusals: set 0 is never a set, set 4 has no rows, the check on a missing set
  // names the database file, and writing a number that already exists is refused rather than
  // merged. In every case the number appears after two spaces in the text.
  const std::vector<Case> cases{
      {[] { return PositionFiducialRead(0).has_value(); },
       QStringLiteral("Bad fiducial set number")},
      {[] { return PositionFiducialRead(4).has_value(); },
       QStringLiteral("No fiducial data found for fiducial set number  4")},
      {[] { return PositionCheckSet(4); },
       QStringLiteral("Fiducial set number  4 was not found in ") + file},
      {[] { return PositionFiducialWrite(2, QStringLiteral("again"), kMarks); },
       QStringLiteral(
           "Fiducial positions for fiducial set number  2 already exist in the position database")},
  };
  for (const Case& c : cases) {
    // The box record is cleared for each case, so the size check counts only the box from that one
    // call.
    op.boxes.clear();
    EXPECT_FALSE(c.call());
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].text, c.text);
    EXPECT_EQ(op.boxes[0].flags, Mb::Exclamation);
  }
  // The refused write left the first description in place.
  EXPECT_EQ(PositionFiducialRead(2)->Description, QStringLiteral("M"));
}

TEST_F(FiducialTableTest, AStoredPointNumberOutsideOneToThreeIsRefused) {
  ASSERT_TRUE(PositionFiducialWrite(2, QStringLiteral("M"), kMarks));
  // Raw SQL changes point 3 to 4, a point number PositionFiducialWrite would never store. The
  // whole read then fails instead of returning the other two points.
  ASSERT_TRUE(open()->exec("UPDATE Fiducial SET FidPointNumber = 4 WHERE FidPointNumber = 3"));
  EXPECT_FALSE(PositionFiducialRead(2));
  EXPECT_EQ(op.texts().back(), QStringLiteral("Bad fiducial point number in table"));
}

// The sets are written out of order and with a trailing blank. The list still starts with the set
// 0 entry, then runs in ascending set number with trimmed descriptions, and Set carries the number
// shown in Text.
TEST_F(FiducialTableTest, TheListStartsWithNoSetAndFollowsTheNumbers) {
  ASSERT_TRUE(PositionFiducialWrite(5, QStringLiteral("Five "), kMarks));
  ASSERT_TRUE(PositionFiducialWrite(2, QStringLiteral("Two"), kMarks));
  const auto list = PositionFiducialSets();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0].Text, QStringLiteral("Fid 0 No Fiducial Set"));
  EXPECT_EQ((*list)[1].Text, QStringLiteral("Fid 2 Two"));
  EXPECT_EQ((*list)[1].Set, 2);
  EXPECT_EQ((*list)[2].Text, QStringLiteral("Fid 5 Five"));
}

TEST_F(FiducialTableTest, ReferencedAndDeleted) {
  ASSERT_TRUE(PositionFiducialWrite(1, QStringLiteral("A"), kMarks));
  ASSERT_TRUE(PositionFiducialWrite(2, QStringLiteral("B"), kMarks));
  // Only set 2 is named by a sample's FiducialSets, so set 1 counts as unreferenced and can be
  // deleted while set 2 stays readable.
  addSample(1, 2, 0.0f);
  EXPECT_EQ(PositionFiducialReferenced(1), false);
  EXPECT_EQ(PositionFiducialReferenced(2), true);
  ASSERT_TRUE(PositionFiducialDelete(1));
  EXPECT_FALSE(PositionFiducialRead(1));
  EXPECT_TRUE(PositionFiducialRead(2));
}

TEST_F(FiducialTableTest, ReplaceKeepsTheNumberAndChangesMarksAndDescription) {
  ASSERT_TRUE(PositionFiducialWrite(1, QStringLiteral("Old"), kMarks));
  FiducialPoints moved = kMarks;
  moved[1][0] = 2200.0f;
  // Unlike PositionFiducialWrite, which refuses an existing number, the replace call overwrites
  // both the marks and the description in place.
  ASSERT_TRUE(PositionFiducialReplace(1, QStringLiteral("New"), moved));
  const auto set = PositionFiducialRead(1);
  EXPECT_EQ(set->Points, moved);
  EXPECT_EQ(set->Description, QStringLiteral("New"));
}

TEST_F(FiducialTableTest, ConfirmMovesEveryCoordinateOfTheSetsSamplesAndNothingElse) {
  ASSERT_TRUE(PositionFiducialWrite(1, QStringLiteral("A"), kMarks));
  addSample(1, 1, 1000.0f);
  addSample(2, 0, 1000.0f);  // another mount: untouched
  // Each found mark is the stored one moved 12.5 in X, which agrees with the shiftX(12.5) map
  // passed with it.
  FiducialPoints found = kMarks;
  for (auto& p : found) p[0] += 12.5f;
  const auto count = PositionFiducialTransform(1, QStringLiteral("A"), found, shiftX(12.5));
  // The count is 2, the number of Position rows of sample 1. The boundary and the beam centre move
  // too, but they are not counted. Sample 2 references set 0 and keeps all of its values.
  ASSERT_EQ(count, 2);
  EXPECT_EQ(stored(1), (std::vector<float>{1012.5f, 1012.5f, 1012.5f, 1012.5f}));
  EXPECT_EQ(stored(2), (std::vector<float>{1000.0f, 1000.0f, 1000.0f, 1000.0f}));
  // A successful confirm also stores the found marks as the set's new points, and it reports with
  // one information box.
  EXPECT_EQ(PositionFiducialRead(1)->Points, found);
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].text,
            QStringLiteral(" 2 position(s) found and updated based on new fiducial coordinates"));
  EXPECT_EQ(op.boxes[0].flags, Mb::Information);
}

TEST_F(FiducialTableTest, AFailedConfirmChangesNothingNotEvenTheMarks) {
  ASSERT_TRUE(PositionFiducialWrite(1, QStringLiteral("A"), kMarks));
  addSample(1, 1, 1000.0f);
  FiducialPoints found = kMarks;
  // The changed mark would show in a read-back if the marks had been rewritten.
  found[0][0] = 1.0f;
  // A map that sends the points beyond single precision.
  Trans3dTransform t = trans3dIdentity();
  // Scaling X by 1e36 sends the stored 1000 to 1e39, which is above the largest single-precision
  // float. The transform is refused before anything is written, and no transaction is left open.
  t.M[0][0] = 1e36;
  EXPECT_FALSE(PositionFiducialTransform(1, QStringLiteral("A"), found, t));
  EXPECT_EQ(op.texts().back(),
            QStringLiteral("Bad coordinate transformation, the positions will not be transformed"));
  EXPECT_EQ(PositionFiducialRead(1)->Points, kMarks);
  EXPECT_EQ(stored(1), (std::vector<float>{1000.0f, 1000.0f, 1000.0f, 1000.0f}));
  EXPECT_FALSE(db::databaseEngine().TransactionPending);

  // An engine failure after the marks were rewritten and the points moved.
  ASSERT_TRUE(open()->exec(
      "CREATE TRIGGER refuse BEFORE UPDATE ON Sample BEGIN SELECT RAISE(ABORT, 'forced'); END"));
  op.boxes.clear();
  EXPECT_FALSE(PositionFiducialTransform(1, QStringLiteral("A"), found, shiftX(3.0)));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].text, QStringLiteral("forced"));
  EXPECT_EQ(op.boxes[0].flags, Mb::Critical);
  EXPECT_EQ(PositionFiducialRead(1)->Points, kMarks);
  EXPECT_EQ(stored(1), (std::vector<float>{1000.0f, 1000.0f, 1000.0f, 1000.0f}));
}

TEST_F(FiducialTableTest, SetZeroIsNoSet) {
  // Set 0 is refused by both calls with the same box, one box per call, before any lookup.
  EXPECT_FALSE(PositionFiducialTransform(0, QString(), kMarks, trans3dIdentity()));
  EXPECT_FALSE(PositionFiducialDelete(0));
  EXPECT_EQ(op.texts(), (std::vector<QString>(2, QStringLiteral("Bad fiducial set number"))));
}

}  // namespace
}  // namespace zalto::test
