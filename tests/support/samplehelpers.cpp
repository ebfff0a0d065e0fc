/*
 * Helpers that build plain samples and points, store them through the position operations, and
 * read the stored coordinates straight from the database file. setUpPositionWork resets position,
 * fiducial and standard state, loads the kit instrument, opens a fresh position file and installs
 * busy-file guards on op and driver. setUpImageWork runs it first and then adds stage scales,
 * settings and the demo image driver. storedStageValues reads through Raw rather than the position
 * code, so it shows what actually reached disk.
 */
#include "samplehelpers.h"

#include <gtest/gtest.h>

#include <QFile>

#include "config/motorlayout.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "drivers/demo/demoimage.h"
#include "fiducial/fiducial.h"
#include "instrument/image.h"
#include "instrument/instrumentstate.h"
#include "instrumentfixture.h"
#include "positiondb/databasefile.h"
#include "positiondb/dbengine.h"
#include "positiondb/standards.h"
#include "rawdb.h"

namespace zalto::test {

StagePoint stagePoint(float x, float y, float z, float w, int16_t grain) {
  StagePoint p;
  p.X = x;
  p.Y = y;
  p.Z = z;
  p.W = w;
  p.GrainNumber = grain;
  return p;
}

std::vector<NumberedPoint> numberedFromOne(const std::vector<StagePoint>& points) {
  std::vector<NumberedPoint> numbered;
  // Numbers are i + 1 cast to int16_t, so the third point gets number 3; more than 32767 points
  // would not fit.
  for (size_t i = 0; i < points.size(); ++i)
    numbered.push_back({static_cast<int16_t>(i + 1), points[i]});
  return numbered;
}

PositionSample plainSample(int16_t type, int16_t number, const QString& name) {
  PositionSample s;
  s.Type = type;
  s.Number = number;
  s.Name = name;
  s.KiloVolts = 15.0f;
  s.BeamCurrent = 20.0f;
  s.BeamSize = 1.0f;
  return s;
}

void ensurePositionFile(const QString& path, FakeOperator& op) {
  // When the file already exists nothing runs, so boxes already recorded in op stay.
  if (QFile::exists(path)) return;
  EXPECT_TRUE(PositionEnsureFile());
  op.boxes.clear();
}

int16_t storeSample(const PositionSample& sample, const std::vector<StagePoint>& points) {
  const std::optional<int16_t> row = PositionGetNewRow();
  EXPECT_TRUE(row.has_value());
  // By this point the EXPECT has already failed the test; 0 lets the caller carry on without a
  // row.
  if (!row) return 0;
  EXPECT_TRUE(PositionAddSample(*row, sample));
  if (!points.empty()) {
    // Points are written only when given, so a sample stored without points has no position rows.
    EXPECT_TRUE(PositionAddPositions(*row, numberedFromOne(points)));
  }
  return *row;
}

std::vector<std::array<double, 4>> storedStageValues(const QString& path, int16_t row) {
  std::vector<std::array<double, 4>> out;
  Raw raw(path, Raw::Mode::ReadOnly);
  // A file that does not open yields an empty list, not a failure here.
  if (!raw.isOpen()) return out;
  for (const char* sql :
       {"SELECT StageX, StageY, StageZ, StageW FROM Position WHERE PosToRow = ?1 "
        "ORDER BY PosOrder",
        "SELECT StageX, StageY, StageZ, StageW FROM Digitize WHERE DigitizeToRow = ?1 "
        "ORDER BY DigitizeOrder",
        "SELECT BeamCenterX, BeamCenterY, BeamCenterZ, BeamCenterW FROM Sample "
        "WHERE RowOrder = ?1"}) {
    Raw::Statement st(raw, sql);
    // Each query binds the same row and appends its results in turn; two points, no boundary and a
    // sample row give three entries, the beam centre last.
    st.bind(1, int{row});
    while (st.next()) out.push_back({st.number(0), st.number(1), st.number(2), st.number(3)});
  }
  return out;
}

void resetPositionWork() {
  resetPositionState();
  resetFiducialState();
  resetStandardState();
}

::testing::AssertionResult setUpPositionWork(const QString& dir, FakeOperator& op,
                                             RecordingDriver& driver) {
  resetPositionWork();
  // A locked file then fails at once, so contention shows up immediately instead of after a wait.
  db::databaseEngine().BusyTimeoutMs = 0;
  if (::testing::AssertionResult loaded = loadKitInstrument(dir, KitTables::Motors); !loaded)
    return loaded;
  if (!PositionOpenNewFile()) return ::testing::AssertionFailure() << "no new POSITION.MDB";
  // Runs for every recorded box, so any box raised while the database reports busy fails the test.
  op.onMsgBox = [](const RecordedBox& box) {
    EXPECT_FALSE(db::DatabaseBusy()) << "box with the file open: " << box.text.toStdString();
  };
  driver.during = [](const QString& routine) {
    EXPECT_FALSE(db::DatabaseBusy()) << routine.toStdString() << " with the file open";
  };
  enableInstrument(driver);
  // Cleared last, so boxes raised while loading and opening do not count against the test.
  op.boxes.clear();
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult setUpImageWork(const QString& dir, FakeOperator& op,
                                          RecordingDriver& driver) {
  if (::testing::AssertionResult work = setUpPositionWork(dir, op, driver); !work) return work;
  const MotorLayout layout = MotorLayout::current();
  // Only the X, Y and Z stage motors get a scale of 1; W keeps whatever the kit tables hold.
  for (Axis a : {Axis::X, Axis::Y, Axis::Z})
    tables().MotMicronsPerUnit[size_t(layout.stageMotor(a))] = 1.0f;
  Settings& s = settings();
  s.Magnification = 400.0f;
  s.ImageInterfacePresent = true;
  s.ImageInterfaceType = 0;
  installImageDriver(0, &demoImage());
  InstrumentState& is = instrumentState();
  is.DefaultTakeoff = 40.0f;
  is.DefaultKiloVolts = 15.0f;
  is.DefaultBeamCurrent = 30.0f;
  is.DefaultBeamSize = 2.0f;
  // Called last, after the interface type and image driver it depends on are installed.
  if (!RealTimeImageInit()) return ::testing::AssertionFailure() << "no image interface";
  return ::testing::AssertionSuccess();
}

}  // namespace zalto::test
