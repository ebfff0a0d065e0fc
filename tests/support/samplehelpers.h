#pragma once
// Samples and points for tests over a position database: built with plain
// values, stored through the position operations, read back raw.

#include <gtest/gtest.h>

#include <QString>
#include <array>
#include <vector>

#include "fakeoperator.h"
#include "positiondb/positions.h"
#include "recordingdriver.h"

namespace zalto::test {

StagePoint stagePoint(float x, float y, float z = 0.0f, float w = 0.0f, int16_t grain = 1);

// The points numbered from 1 in their order.
std::vector<NumberedPoint> numberedFromOne(const std::vector<StagePoint>& points);

// A sample with the column values every test gives (15 kV, 20 nA, size 1).
PositionSample plainSample(int16_t type, int16_t number, const QString& name);

// Creates the position database when path has none; the creation's own
// notice is cleared from op.
void ensurePositionFile(const QString& path, FakeOperator& op);

// Stores sample on a new row with its points (numbered from 1); the row, or
// 0 when no row was given.
int16_t storeSample(const PositionSample& sample, const std::vector<StagePoint>& points = {});

// The position, fiducial and standard state reset: what a position test does
// first and last, so that no file stays open past it.
void resetPositionWork();

// Work over a fresh position database in dir: the position, fiducial and
// standard state reset, the kit's settings and motors read, a new
// POSITION.MDB, the instrument enabled on driver, and guards that fail the
// test when a box is shown or the instrument read while an operation holds
// the file. op's boxes are cleared.
[[nodiscard]] ::testing::AssertionResult setUpPositionWork(const QString& dir, FakeOperator& op,
                                                           RecordingDriver& driver);

// Position work as above with pictures: X, Y and Z of one micron a unit,
// the magnification at 400, the simulated image interface (type 0) started,
// and the column's defaults at 40 degrees, 15 kV, 30 nA and size 2. The
// interface's calibration is the caller's.
[[nodiscard]] ::testing::AssertionResult setUpImageWork(const QString& dir, FakeOperator& op,
                                                        RecordingDriver& driver);

// Every stored stage coordinate (X, Y, Z, W) of a sample, exactly as on disk:
// its points in PosOrder, its boundary in DigitizeOrder, then its beam centre.
std::vector<std::array<double, 4>> storedStageValues(const QString& path, int16_t row);

}  // namespace zalto::test
