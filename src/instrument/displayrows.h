#pragma once
// The main window's position and count rows, one 8-character right-aligned
// field per entry. Motors appear in motor-number order (tunable spectrometers
// first, then the stage motors X, Y, Z, W); the count rows start with the
// beam current, then every scaler 1 to F+T.

#include <QString>

namespace zalto {

struct PositionRows {
  QString labels;       // LabelCurrentPositionLabels
  QString positions;    // LabelRealTimePositions
  QString countLabels;  // LabelCurrentCountLabels
  QString countTimes;   // LabelRealTimeCountTimes
  QString counts;       // LabelRealTimeCounts
};

// The five rows from the motor and scaler tables, the position cache and the
// count display values.
PositionRows RealTimeLoadPositionCount();

}  // namespace zalto
