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
//
// The journal file holds two tables:
//   Runs         RunId, StartedAt, EndedAt (NULL while open), Completed,
//                SampleCount, SampleIndex, PositionIndex (how far it got),
//                Reported (an unclosed run already written to the log),
//                Undone
//   Corrections  Id, RunId, RecordedAt, SampleRow, PointNumber (the point
//                the write was made for), Kind and KeyNumber (the natural
//                key of the changed row: PosOrder, DigitizeOrder, 0 for the
//                beam centre), BeforeX..BeforeW (NULL for an added point),
//                AfterX..AfterW, SampleIndex, SampleCount, PositionIndex
// For a write during a run the journal is attached to the position
// database's connection (ATTACH with the path bound), so SQLite commits both
// files together through its multi-file commit, which needs both files in
// rollback-journal mode: a POSITION.MDB in WAL mode is refused during a run.

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace zalto {

namespace db {
class Connection;
class Outcome;
}  // namespace db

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

// POSITION-CORRECTIONS.DB in the position database's directory.
QString CorrectionJournalPath();

// Creates the journal file when it is missing: built under a temporary name
// and renamed into place, so the file is either whole or absent. Fails after
// its own message.
[[nodiscard]] bool JournalEnsureFile();

// Opens a run over sampleCount selected samples; the journal file is created
// when missing. Fails after its own message.
[[nodiscard]] bool JournalBeginRun(int sampleCount);
// Where the open run stands now.
void JournalSetProgress(int sampleIndex, int positionIndex);
// Closes the open run (completed or not); nothing when none is open.
void JournalEndRun(bool completed);

// ---- recording ----

// What a changed row of POSITION.MDB is.
enum class CorrectionKind : int { Point = 1, BoundaryPoint = 2, BeamCenter = 3, AddedPoint = 4 };

// One changed row: its natural key (sample row, kind, number) and its
// coordinates before (none for an added point) and after.
struct CorrectionChange {
  CorrectionKind Kind = CorrectionKind::Point;
  int16_t SampleRow = 0;
  int16_t Number = 0;  // PosOrder, DigitizeOrder, 0 for the beam centre
  std::optional<std::array<float, 4>> Before;
  std::array<float, 4> After{};
};

// The journal's side of one position write; inactive outside a run.
class CorrectionRecorder {
 public:
  CorrectionRecorder(bool active, int16_t pointNumber)
      : m_active(active), m_pointNumber(pointNumber) {}
  bool active() const { return m_active; }
  // Records one changed row with the run's progress, inside the write's
  // transaction (must* rules: an engine failure throws). Nothing when
  // inactive, or when a correction leaves the row as it was.
  void record(db::Connection& db, const CorrectionChange& change) const;

 private:
  bool m_active;
  int16_t m_pointNumber;
};

using PositionWriteBody =
    std::function<db::Outcome(db::Connection& db, const CorrectionRecorder& recorder)>;

// A write to the position database (runWrite rules). While a run is open the
// journal is attached first, the body records through the recorder, and the
// run's progress is written with the records: the position write and its
// records commit or roll back together. pointNumber is the point the write is
// made for.
[[nodiscard]] bool runPositionWrite(const QString& title, const QString& label, int16_t pointNumber,
                                    const PositionWriteBody& body);

// ---- undo and the start-up report ----

// A sample of a run and whether it has changed since the run.
struct JournalSample {
  int16_t Row = 0;
  QString Text;  // "Un    5 name"; the row alone when the sample is gone
  bool Changed = false;
};

// The newest run that is not undone and recorded anything.
struct JournalRun {
  int64_t RunId = 0;
  QString StartedAt;
  // Its samples in row order, and how many points of the unchanged ones it
  // restores.
  std::vector<JournalSample> Samples;
  int RestoredPoints = 0;
  int restoredSamples() const;
};
// nullopt after a box on failure; a run with RunId 0 when there is none
// (no journal file included).
[[nodiscard]] std::optional<JournalRun> JournalLastRun();

// Restores the run's records, newest first, in one transaction that also
// marks it undone; samples changed since the run (their coordinates differ
// from the run's last "after", or a row has gone) are left as they are. The
// run as it was undone (Changed as found inside the transaction); nullopt
// after a box on failure.
[[nodiscard]] std::optional<JournalRun> JournalUndoRun(int64_t runId);

// A step of the start-up: every run that was never closed (the program was
// ended during it) and is not reported yet is written to the log, with how
// far it got and what to do, and marked reported.
void JournalReportUnfinishedRuns();

// A step of the start-up: a writer killed during a correction can leave the
// super-journal of its two-file commit (POSITION.MDB-mj...) behind. Both
// files are opened for writing, which plays back their hot journals; a
// super-journal that no journal left beside them names is then removed,
// each removal written to the log.
void JournalRemoveOrphanSuperJournals();

}  // namespace zalto
