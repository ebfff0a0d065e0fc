#pragma once
// The main window's two position rows: motor names and positions, one
// 8-character right-aligned field per motor, in motor-number order
// (tunable spectrometers first, then the stage motors X, Y, Z, W).

#include <QString>

namespace zalto {

struct PositionRows {
  QString labels;
  QString positions;
};

// The rows for motors 1 to T+S from the motor table and the position cache.
PositionRows currentPositionRows();

}  // namespace zalto
