#pragma once
// The Automate window's work ("Digitize!"): listing the position samples by
// type, showing one sample's points and setups, deleting samples and points,
// selecting the run's standards, assigning sample and file setups, updating a
// sample's beam centre and building a sample's position plot.
//
// Everything here works on the SampleWindowModel the window renders; the
// position operations (positions.h) open and close the database per call, so
// no question is ever asked and no instrument call made while the file is
// open. The window (ui/automatewindow.h) only renders the model and passes on
// the operator's clicks.

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "digitize/positionplot.h"
#include "motion/stagemap.h"
#include "positiondb/samplewindow.h"

namespace zalto {

// The operator's run choices that outlive the window (the confirmation run
// reads them): off at start.
struct AutomateRunChoices {
  bool UseAutoFocus = false;
  bool UseBeamDeflection = false;
  bool ConfirmAllPositions = false;
};
AutomateRunChoices& automateRunChoices();
void resetAutomateRunChoices();

// The run options shown under the buttons: the enables from the settings,
// the auto-focus style and interval, and the run choices.
struct AutomateOptions {
  bool AutoFocusEnabled = false;  // AutoFocusPresent: the check box, options and interval
  bool UseAutoFocus = false;
  int16_t AutoFocusStyle = 1;  // 1 New Sample, 2 Every Point, 3 Digitized, 4 Interval
  int16_t AutoFocusInterval = 5;
  bool BeamDeflectionEnabled = false;  // ImageInterfacePresent
  bool UseBeamDeflection = false;
  bool ConfirmAllPositions = false;
};

// The options as they stand (StagFormLoadForm steps 4 and 5).
AutomateOptions AutomateLoadOptions();

// StagFormLoadForm's data steps: the position database made current (created
// when missing), the grid emptied, the type of the last sample added chosen
// (which lists its samples and shows the last one) and the options loaded.
[[nodiscard]] bool StagFormLoadForm(SampleWindowModel& window, AutomateOptions& options);

// What an activation does: a list gone stale since a sample was edited is
// reloaded for the chosen type and the refresh flag is cleared. True when it
// reloaded.
bool AutomateActivate(SampleWindowModel& window);

// The closing rule: refused with its warning while a run is active.
[[nodiscard]] bool AutomateCanClose();

// The row of "the single selected entry" of the list: the current entry when
// it is selected, else the first selected one. With nothing selected the
// warning that fits the list (empty, standards chosen, or not) and nullopt.
[[nodiscard]] std::optional<int16_t> AutomateCheckSample(const SampleWindowModel& window);

// A double-click on the list: the selected sample reloaded into the grid,
// labels and beam centre; a sample without points is shown and warned about.
[[nodiscard]] bool AutomateDisplayData(SampleWindowModel& window);

// "Delete All": every listed sample after one question, then the unreferenced
// fiducial sets, then the list refilled.
[[nodiscard]] bool AutomateDeleteAll(SampleWindowModel& window);

// "Delete Selected Samples": one Yes/No/Yes To All/Cancel question per
// selected entry in list order, then the unreferenced fiducial sets and the
// list refilled (after Cancel too).
[[nodiscard]] bool AutomateDeleteSelected(SampleWindowModel& window);

// "Delete Selected Positions": the points of the selected grid rows (indices
// into window.Grid.Rows) of the selected sample, after checking that the grid
// still shows that sample's points; the sample is then shown again.
[[nodiscard]] bool AutomateDeletePositions(SampleWindowModel& window,
                                           std::span<const int> selectedGridRows);

// "Select Stds": the standards list (unless standards or all samples are
// listed) with exactly the standards of the run selected.
[[nodiscard]] bool AutomateSelectStandards(SampleWindowModel& window);

// After an import: the sample's beam centre from its points' X and Y extents
// and the current Z, or the last known stage X, Y, Z when it has none; W is
// always the last known W.
[[nodiscard]] bool AutomateUpdateBeamCenter(int16_t row);
// The beam centre AutomateUpdateBeamCenter gives a sample whose points span
// extent (nullptr for none), for a sample not yet stored.
[[nodiscard]] std::optional<std::array<float, 4>> AutomateBeamCenterFor(const PointExtent* extent);

// The "Standard Position File Name Strings" text: one line per named
// standard position file.
QString AutomateStdPosFileNames();

// "Undo Last Run": the newest run of the correction journal that is not
// undone, after a question giving its start time and how many samples and
// points it restores, restored in one transaction, newest record first. A
// sample changed since the run is left as it is, named in one warning and in
// a log line each. Refused while a run is under way. The shown sample is
// shown again.
[[nodiscard]] bool AutomateUndoLastRun(SampleWindowModel& window);

// "Plot": the plot of the sample at row (its points labelled with their row
// numbers, its boundary as the outline). nullopt after a warning when the
// sample has no points to plot.
[[nodiscard]] std::optional<PositionPlotData> AutomatePlotGraph(int16_t row);

// "Sample Setups": asks for the new sample setup number, makes it current and
// offers to write it to the selected samples.
[[nodiscard]] bool StagFormGetSampleSetup(SampleWindowModel& window);

// A file setup picked in the setup-file dialog.
struct FileSetupChoice {
  QString Name;
  int16_t Number = 0;
};
// Shows the dialog; nullopt when the operator cancelled.
using FileSetupPicker = std::function<std::optional<FileSetupChoice>()>;

// "File Setups": the picked file setup made current, then offered to the
// selected samples.
[[nodiscard]] bool StagFormGetFileSetup(SampleWindowModel& window, const FileSetupPicker& pick);

// The points of the samples selected in the window's list, for the stage
// map: the shown sample's (SampleRow) marked as shown. A sample whose points
// cannot be read is left out (its message has been shown).
std::vector<StageMapMark> AutomateStageMapMarks(const SampleWindowModel& window);

}  // namespace zalto
