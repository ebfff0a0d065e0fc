#pragma once
// The confirmation run: for every sample selected in the Automate window the
// stage is driven to its stored position(s), optional stage backlash and
// auto focus follow, then the operator adjusts the stage in a countdown
// dialog and the correction is written back to the position database.
//
// The run is stepped by the position timer (MoveHooks::StagFormDoAutomate,
// installed by the program's wiring), one step per tick, and never blocks:
// a step starts a move request and returns, and the next step runs on the
// first tick after the move has ended. Its input is a snapshot of the
// Automate window's list and selection taken when it starts; each sample is
// read once, into a model of the run's own, and positions are numbers, never
// the text a grid shows. The Automate window follows the run through
// ConfirmRunView; the windows whose enabling follows a run are RunStateViews
// (base/runflags.h).

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "automation/automate.h"
#include "base/eventpump.h"
#include "positiondb/samplewindow.h"

namespace zalto {

// The steps of one position, numbered as the system numbers them.
enum class AutomateStepKind : int16_t { MoveToPosition = 1, BacklashAndFocus = 2, Confirm = 3 };

// The auto-focus styles, numbered as AutoFocusStyle numbers them.
enum class AutoFocusStyleKind : int16_t {
  NewSample = 1,   // the first position of each sample
  EveryPoint = 2,  // every position
  Digitized = 3,   // positions whose focus flag is set
  Interval = 4,    // every AutoFocusInterval-th position, counted across samples
};

// AutomateGetNextPosition's modes: the first position of each sample, or
// every position.
enum class NextPositionMode : int { FirstOnly = 1, Every = 2 };

// The most positions of one standard a run visits.
inline constexpr int MaxStandardPositionsVisited = 50;

// One sample the run visits, as the list showed it when the run started.
struct ConfirmRunEntry {
  int ListIndex = -1;  // in the Automate window's list
  int16_t Row = 0;     // the sample's row in the position database
  int16_t Type = 0;
  QString Text;       // the list entry's text
  int Positions = 0;  // how many positions of it the run will visit
};

// The options a run started with (StagFormSaveForm's globals, captured).
struct ConfirmRunOptions {
  bool ConfirmAllPositions = false;
  bool UseBeamDeflection = false;
  bool UseAutoFocus = false;
  int16_t AutoFocusStyle = 1;
  int16_t AutoFocusInterval = 5;
  std::array<bool, 3> StageBacklash{};  // by sample type - 1
  int16_t StandardPointsToAcquire = 5;
  // Added standard positions step along X by IncrementXForAdditionalPoints
  // microns: that over the X motor's microns per unit, in stage units.
  int16_t IncrementXForAdditionalPoints = 0;
  float XMicronsPerUnit = 1.0f;
};

// What the Automate window shows of a run: the sample visited (its list
// entry by sample row) and its points with the visited row selected.
class ConfirmRunView {
 public:
  virtual ~ConfirmRunView() = default;
  virtual void showRunSample(int16_t sampleRow, const SampleWindowModel& sample) = 0;
};

struct ConfirmRunState {
  int16_t AutomateStep = 1;
  int16_t SampleCursor = 1;  // 1-based into Entries
  int16_t RowCursor = 1;     // 1-based grid row of the next position
  int16_t FocusCounter = 0;
  ConfirmRunOptions Options;
  std::vector<ConfirmRunEntry> Entries;

  // The sample being visited, read once per sample, and its points (stored
  // ones first, then the rows the run added to a standard).
  int16_t LoadedRow = 0;  // 0: none loaded
  PositionSample Sample;
  SampleWindowModel SampleModel;
  int StoredRows = 0;  // rows of SampleModel that are stored points
  // The position visited: its grid row (index into SampleModel) and values.
  int VisitedRow = -1;
  StagePoint Position;

  // The beam was deflected during this run: the stop centres it again.
  bool BeamDeflected = false;
  std::array<float, 2> LastBeamCentre{};

  // Progress: positions confirmed so far and when the run started.
  int Confirmed = 0;
  TimePoint StartedAt{};
  // Set while a step runs: a step reached from inside it does nothing.
  bool InStep = false;

  ConfirmRunView* View = nullptr;  // not owned
};
ConfirmRunState& confirmRun();
// Fresh state; the view is kept unless all is set.
void resetConfirmRun(bool all = true);
void setConfirmRunView(ConfirmRunView* view);

// ---- starting ----

// Captures the Automate window's run options into the settings globals: the
// auto-focus choices only with AutoFocusPresent (the interval text must be a
// whole number 1 to 1000), beam deflection only with ImageInterfacePresent,
// Confirm All Positions always.
[[nodiscard]] bool StagFormSaveForm(const AutomateOptions& options, const QString& intervalText);
// The start checks over the window's list: the standards in the run loaded
// (and the selected ones missing from it added), the selected samples
// counted and the start question asked. The entries to visit, or nullopt
// after a warning or a No.
[[nodiscard]] std::optional<std::vector<ConfirmRunEntry>> StagFormConfirmSelected(
    const SampleListModel& list);
// StagFormConfirmSelected, then the run starts over the entries it gave.
[[nodiscard]] bool StagFormStartAutomate(const SampleListModel& list);
// The Confirm button after the windows it closes are closed:
// StagFormSaveForm, StagFormStartAutomate, StagFormUpdateForm, each only
// after the one before succeeded.
[[nodiscard]] bool AutomateConfirm(const SampleListModel& list, const AutomateOptions& options,
                                   const QString& intervalText);

// ---- stepping ----

// One tick of the run (the position timer's automation slot); false on a
// failure or a Cancel in the confirm dialog, after which the tick stops the
// run. With CancelFlag set it does nothing, so no move, backlash or focus
// starts after a cancel.
[[nodiscard]] bool StagFormDoAutomate();
// The current step; done becomes true when no position is left.
[[nodiscard]] bool StagFormDoAutomateNext(bool& done);
// The next position into the run state; done when none is left.
[[nodiscard]] bool AutomateGetNextPosition(NextPositionMode mode, bool& done);
// Appends positions to a standard with fewer than StandardPointsToAcquire,
// up to grid row row (1-based), each stepped along X from the last.
void AutomateAddPositionRow(int row, SampleWindowModel& sample);
// The confirm dialog's sample line: "St ", "Un " or "Wa ", the number in
// four characters, a blank and the name.
QString AutomateLoadConfirm(const PositionSample& sample);
// Stores the operator's correction of the position visited.
[[nodiscard]] bool AutomateUpdatePositionSample();

// ---- ending ----

// Ends any run, normally (normalEnd) or by a cancel or a failure. Every step
// runs whatever an earlier one returned; false when one failed.
bool StagFormStop(bool normalEnd = false);
// Tells the windows whose enabling follows a run.
void StagFormUpdateForm();

// The progress line: "sample i of n, position j of m", and once a position
// is confirmed ", about T left" from the mean time per position so far.
QString AutomateProgressText();
// A duration as the progress line gives it: "45 s", "3 min", "1 h 5 min".
QString AutomateTimeLeftText(Duration left);

}  // namespace zalto
