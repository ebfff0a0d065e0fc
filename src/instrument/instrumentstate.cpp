/*
 * Keeps one InstrumentState for the whole process, built on the first call, and a reset that
 * overwrites it with a default-built one.
 */
#include "instrument/instrumentstate.h"

#include "base/processstate.h"

namespace zalto {

InstrumentState& instrumentState() {
  static InstrumentState s;
  return s;
}

void resetInstrumentState() { instrumentState() = InstrumentState{}; }
const ProcessStateEntry g_processStateEntry{"InstrumentState", &resetInstrumentState};

// Zeroes only the count-display fields; motor positions and all other state stay as they are.
void InitRealTime() {
  InstrumentState& st = instrumentState();
  st.RealTimeCounts.fill(0.0f);
  st.RealTimeCountTimes.fill(0.0f);
  st.RealTimeCountRead.fill(false);
  st.RealTimeBeamCurrent = 0.0f;
  st.RealTimeBeamCountTime = 0.0f;
}

}  // namespace zalto
