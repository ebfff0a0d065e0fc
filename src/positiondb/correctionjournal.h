#pragma once
// The correction journal: every position a confirmation run corrects is
// recorded, in the same transaction as the correction, in a file of its own
// beside the position database (POSITION-CORRECTIONS.DB), so a run can be
// undone and a run ended by a crash or a kill can be reported at the next
// start. POSITION.MDB keeps exactly its own tables for the suite's other
// programs.
//
// While a run is open, the position writes a run makes (the point updates,
// the sample-wide shift, the points a run adds) record their changes in the
// journal; outside a run they record nothing.

#include <QString>
#include <cstdint>

namespace zalto {

struct CorrectionJournalState {
  // The open run's id, 0 when no run is open.
  int64_t ActiveRun = 0;
  // Where the run stands, written with each record: sample i of n,
  // position j of the sample.
  int SampleIndex = 0;
  int SampleCount = 0;
  int PositionIndex = 0;
};
CorrectionJournalState& correctionJournalState();
void resetCorrectionJournalState();

// Opens a run over sampleCount selected samples; the journal file is created
// when missing. Fails after its own message.
[[nodiscard]] bool JournalBeginRun(int sampleCount);
// Where the open run stands now.
void JournalSetProgress(int sampleIndex, int positionIndex);
// Closes the open run (completed or not); nothing when none is open.
void JournalEndRun(bool completed);

}  // namespace zalto
