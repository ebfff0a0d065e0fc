/*
 * Builds five strings of fixed-width fields from the motor and scaler labels in the tables and the
 * positions and count values in the instrument state. The motor count comes from the motor layout
 * and the scaler count from the settings.
 */
#include "instrument/displayrows.h"

#include <algorithm>

#include "base/numberforms.h"
#include "config/motorlayout.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "instrument/instrumentstate.h"

namespace zalto {

namespace {

constexpr QStringView kField = u"@@@@@@@@";

// Fits text into the eight-character kField picture through formatText.
QString field(const QString& text) { return formatText(text, kField); }

// What the first count field measures.
QString beamLabel() {
  // Absorbed current takes precedence over the Faraday cup; with neither, the generic label is
  // used.
  if (settings().AbsorbedCurrentPresent) return QStringLiteral("Absorbed");
  if (settings().FaradayCupPresent) return QStringLiteral("Faraday");
  return QStringLiteral(" Beam ");
}

}  // namespace

PositionRows RealTimeLoadPositionCount() {
  const Settings& s = settings();
  const Tables& t = tables();
  const InstrumentState& state = instrumentState();
  const int motors = MotorLayout::current().motorCount();
  // Clamped, so a negative total gives no scaler entries and a total above MaxScalers stops at
  // MaxScalers; 2 fixed and 3 tunable give 5.
  const int scalers = std::clamp(s.NumberOfFixedSpecs + s.NumberOfTunableSpecs, 0, MaxScalers);

  PositionRows rows;
  rows.labels.reserve(motors * 8);
  rows.positions.reserve(motors * 8);
  for (int m = 1; m <= motors; ++m) {
    rows.labels += field(t.MotLabels[m]);
    rows.positions += MiscAutoFormat(state.MotorPosition[m]);
  }

  rows.countLabels.reserve((scalers + 1) * 8);
  rows.countTimes.reserve((scalers + 1) * 8);
  rows.counts.reserve((scalers + 1) * 8);
  rows.countLabels += field(beamLabel());
  rows.countTimes += field(formatPicture(state.RealTimeBeamCountTime, u"#####.00"));
  rows.counts += MiscAutoFormat(state.RealTimeBeamCurrent);
  for (int c = 1; c <= scalers; ++c) {
    rows.countLabels += field(t.ScalLabels[c]);
    rows.countTimes += field(formatPicture(state.RealTimeCountTimes[c], u"#####.00"));
    rows.counts += field(formatPicture(state.RealTimeCounts[c], u"#######."));
  }
  return rows;
}

}  // namespace zalto
