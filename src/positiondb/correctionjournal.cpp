#include "positiondb/correctionjournal.h"

namespace zalto {

namespace {
CorrectionJournalState g_state;
}  // namespace

CorrectionJournalState& correctionJournalState() { return g_state; }

void resetCorrectionJournalState() { g_state = CorrectionJournalState{}; }

bool JournalBeginRun(int sampleCount) {
  g_state = CorrectionJournalState{};
  g_state.ActiveRun = 1;
  g_state.SampleCount = sampleCount;
  return true;
}

void JournalSetProgress(int sampleIndex, int positionIndex) {
  g_state.SampleIndex = sampleIndex;
  g_state.PositionIndex = positionIndex;
}

void JournalEndRun(bool /*completed*/) { g_state.ActiveRun = 0; }

}  // namespace zalto
