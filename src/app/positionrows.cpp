/*
 * Builds both rows by walking motors 1 to tunable plus stage count, clamped to 0..MaxMotors,
 * appending each motor's label and formatted cached position in turn.
 */
#include "app/positionrows.h"

#include <algorithm>

#include "app/numberforms.h"
#include "config/settings.h"
#include "config/tables.h"
#include "instrument/instrumentstate.h"

namespace zalto {

PositionRows currentPositionRows() {
  const int motors = std::clamp(settings().NumberOfTunableSpecs + settings().NumberOfStageMotors,
                                0, MaxMotors);
  PositionRows rows;
  rows.labels.reserve(motors * 8);
  rows.positions.reserve(motors * 8);
  for (int m = 1; m <= motors; ++m) {
    rows.labels += formatText(tables().MotLabels[m], u"@@@@@@@@");
    rows.positions += MiscAutoFormat(instrumentState().MotorPosition[m]);
  }
  return rows;
}

}  // namespace zalto
