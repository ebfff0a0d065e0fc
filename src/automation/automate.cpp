/*
 * Carries out the Automate window's actions on a SampleWindowModel: listing samples of the chosen
 * type, showing one sample, deleting samples or points, selecting the run's standards, setting
 * sample and file setups, beam centres, plots, undoing the last run and marking the stage map.
 * Each action reads or changes the position database through the Position calls and asks the
 * operator through theOperator() before it changes stored data. Afterwards it refills the list or
 * reloads the shown sample, so the model matches what is stored. Run choices live in one
 * process-wide AutomateRunChoices, which AutomateLoadOptions reads and a process-state reset
 * clears. Every deletion of samples ends in afterDeleting.
 */
#include "automation/automate.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/failure.h"
#include "base/log.h"
#include "base/numberforms.h"
#include "base/operator.h"
#include "base/processstate.h"
#include "base/rounding.h"
#include "base/runflags.h"
#include "base/seams.h"
#include "config/motorlayout.h"
#include "config/settingsreader.h"
#include "digitize/digitize.h"
#include "fiducial/fiducial.h"
#include "instrument/instrumentstate.h"
#include "instrument/realtime.h"
#include "positiondb/correctionjournal.h"
#include "positiondb/databasefile.h"
#include "positiondb/standards.h"

namespace zalto {

namespace {

// Windows line ends join the lines of the message texts and of the STDPOS list built below.
const QString kCrLf = QStringLiteral("\r\n");

// Yes/No with the question icon, No the default: every question here can
// change stored data.
constexpr int kYesNoDefaultNo = Mb::YesNo | Mb::Question | Mb::DefaultButton2;

// Selection indices are checked against the list as it stands, because Selected can hold indices
// that no longer exist.
bool validIndex(const SampleListModel& list, int index) {
  return index >= 0 && index < static_cast<int>(list.Entries.size());
}

// The four label lists belong to the listed or shown sample, so they are emptied before every
// refill or reload.
void clearLabels(SampleWindowModel& window) {
  window.LabelConditions.clear();
  window.LabelSetups.clear();
  window.LabelFileSetups.clear();
  window.LabelMultipleSetups.clear();
}

// Lists the chosen type again, as choosing its option does.
bool refillList(SampleWindowModel& window) {
  // Labels are cleared before PositionSelectOption runs, so the refill starts from empty lists.
  clearLabels(window);
  return PositionSelectOption(window.Option, window);
}

// The selected entries' indices in list order.
std::vector<int> selectedInListOrder(const SampleListModel& list) {
  // Invalid indices are dropped, then the rest are sorted and duplicates removed: {3, 1, 3, 9} on
  // a five-entry list gives {1, 3}.
  std::vector<int> out;
  for (int index : list.Selected)
    if (validIndex(list, index)) out.push_back(index);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Rounds half to even, then clamps to the int16_t range before the cast, so the cast is always in
// range: 2.5 gives 2, 3.5 gives 4, 40000 gives 32767.
int16_t roundToInt16(double value) {
  const double r = roundHalfEven(value);
  return static_cast<int16_t>(std::clamp(r, double(std::numeric_limits<int16_t>::min()),
                                         double(std::numeric_limits<int16_t>::max())));
}

// The current conditions and setups a new sample takes.
SetupChange currentSetups() {
  // Read fresh at each call, so a setup number that the caller has just stored in positionState is
  // included in the change.
  const InstrumentState& is = instrumentState();
  const PositionState& ps = positionState();
  SetupChange change;
  change.TakeOff = is.DefaultTakeoff;
  change.KiloVolts = is.DefaultKiloVolts;
  change.BeamCurrent = is.DefaultBeamCurrent;
  change.BeamSize = is.DefaultBeamSize;
  change.SetupNumber = ps.CurrentSampleSetupNumber;
  change.FileSetupName = ps.CurrentFileSetupName;
  change.FileSetupNumber = ps.CurrentFileSetupNumber;
  change.MultipleSetups = ps.CurrentMultipleSetups;
  return change;
}

// Shown when the grid's row count or its sample row differs from the stored sample, before any
// point is deleted.
const QString kStaleGridWarning =
    QStringLiteral(
        "The number of position rows is the selected position sample from the "
        "position list does not ") +
    QStringLiteral(
        "match the number of rows in the digitize grid. To be sure that the correct "
        "position ") +
    QStringLiteral(
        "data is deleted, double click the position sample in the list to display "
        "the data.");

// After samples were deleted: the fiducial sets no sample uses any more,
// then the list drawn again. The list is refilled even when the operator
// cancelled the fiducial questions: it must not keep showing deleted samples.
bool afterDeleting(SampleWindowModel& window) {
  // Both results are computed first and combined afterwards, so a failed fiducial step cannot skip
  // the refill through short-circuiting.
  const bool fiducials = FiducialDeleteUnreferenced();
  const bool listed = refillList(window);
  return fiducials && listed;
}

}  // namespace

// A function-local static, created on first use, so the choices outlive every opening of the
// window.
AutomateRunChoices& automateRunChoices() {
  static AutomateRunChoices choices;
  return choices;
}

void resetAutomateRunChoices() { automateRunChoices() = AutomateRunChoices{}; }
// Registers the reset, so a process-state reset turns all three choices off again.
const ProcessStateEntry g_processStateEntry{"AutomateRunChoices", &resetAutomateRunChoices};

// The enables come from the settings and the Use flags from the run choices as stored; the flags
// are not masked by the enables here.
AutomateOptions AutomateLoadOptions() {
  const Settings& s = settings();
  const AutomateRunChoices& c = automateRunChoices();
  AutomateOptions o;
  o.AutoFocusEnabled = s.AutoFocusPresent;
  o.UseAutoFocus = c.UseAutoFocus;
  o.AutoFocusStyle = s.AutoFocusStyle;
  o.AutoFocusInterval = s.AutoFocusInterval;
  o.BeamDeflectionEnabled = s.ImageInterfacePresent;
  o.UseBeamDeflection = c.UseBeamDeflection;
  o.ConfirmAllPositions = c.ConfirmAllPositions;
  return o;
}

bool StagFormLoadForm(SampleWindowModel& window, AutomateOptions& options) {
  // A missing file is created here: the window lists and adds to it.
  if (!PositionEnsureFile()) return false;
  // The grid, the shown row and the beam centre are emptied before listing, so no earlier sample
  // stays on show if the refill fails.
  window.Grid = PointGridModel{};
  window.SampleRow = 0;
  window.BeamCenter = {};
  const std::optional<int16_t> last = PositionGetLastType();
  if (!last) return false;
  // Only the standard, unknown and wavescan types are kept; any other last type becomes option 0.
  const int16_t type =
      *last == SampleTypeStandard || *last == SampleTypeUnknown || *last == SampleTypeWavescan
          ? *last
          : int16_t{0};
  window.Option = type;
  // The options are loaded before the refill, so they are set even when the refill fails; the
  // refill's result is returned.
  options = AutomateLoadOptions();
  return refillList(window);
}

bool AutomateActivate(SampleWindowModel& window) {
  PositionState& state = positionState();
  if (!state.AutomateWindowRefresh) return false;
  // Cleared first: a box shown while reloading activates the window again.
  state.AutomateWindowRefresh = false;
  (void)refillList(window);
  return true;
}

bool AutomateCanClose() {
  // While a run is in progress the answer is whatever failWarning returns after showing its
  // warning.
  if (!runFlags().AutomateInProgress) return true;
  return failWarning(
      QStringLiteral("Please cancel the sample automation before closing the Automate window"),
      QStringLiteral("Automate"));
}

std::optional<int16_t> AutomateCheckSample(const SampleWindowModel& window) {
  // Both the row and the warning for an empty selection come from DigitizeSelectedSample for the
  // current option.
  return DigitizeSelectedSample(window.List, window.Option);
}

bool AutomateDisplayData(SampleWindowModel& window) {
  const std::optional<int16_t> row = AutomateCheckSample(window);
  if (!row) return false;
  PositionSample sample;
  // ShowMode::Always loads the sample into the grid, labels and beam centre; an empty grid is only
  // warned about afterwards, and the sample stays shown.
  if (!PositionGetSampleData(ShowMode::Always, *row, sample, window)) return false;
  if (window.Grid.Rows.empty())
    return failWarning(QStringLiteral("No position data for this sample"),
                       QStringLiteral("AutomateDisplayData"));
  return true;
}

bool AutomateDeleteAll(SampleWindowModel& window) {
  const QString title = QStringLiteral("AutomateDeleteAll");
  if (window.List.Entries.empty())
    return failWarning(QStringLiteral("No position samples are listed"), title);
  if (theOperator().msgBox(QStringLiteral("Delete all position samples currently listed in "
                                          "position list from the position database?"),
                           kYesNoDefaultNo, title) != Answer::Yes)
    return false;

  // The rows are taken before the first delete: the list is refilled only
  // at the end.
  std::vector<int16_t> rows;
  // Each entry's Data is the sample's database row.
  for (const SampleListEntry& e : window.List.Entries) rows.push_back(e.Data);
  for (int16_t row : rows)
    if (!PositionDeleteSample(row)) return false;
  return afterDeleting(window);
}

bool AutomateDeleteSelected(SampleWindowModel& window) {
  // Used only as a gate: with nothing selected it has shown its warning and nothing is deleted.
  if (!AutomateCheckSample(window)) return false;
  const QString title = QStringLiteral("AutomateDeleteSelected");
  struct Target {
    QString Text;
    int16_t Row;
  };
  std::vector<Target> targets;
  // Text and row are copied for every selected entry before any question, so the loop never reads
  // the list while samples are deleted.
  for (int index : selectedInListOrder(window.List)) {
    const SampleListEntry& e = window.List.Entries[static_cast<size_t>(index)];
    targets.push_back({e.Text, e.Data});
  }

  bool yesToAll = false;
  std::vector<int16_t> deleted;
  for (const Target& t : targets) {
    // Cancel stops asking and keeps the remaining targets; No or an unknown answer skips one
    // target; Yes To All deletes this one and every later one without asking.
    if (!yesToAll) {
      const int answer = theOperator().msgBoxAll(
          title, QStringLiteral("Delete position sample ") + t.Text + QStringLiteral("?"));
      if (answer == Answer::Cancel) break;
      if (answer == Answer::No) continue;
      if (answer == Answer::YesToAll)
        yesToAll = true;
      else if (answer != Answer::Yes)
        continue;
    }
    if (!PositionDeleteSample(t.Row)) return false;
    deleted.push_back(t.Row);
  }
  // Runs after any ending of the loop, including a Cancel or no deletion at all.
  const bool done = afterDeleting(window);
  // The refill selects the last entry, which the operator never chose: the
  // selection becomes the chosen samples still stored (none when all went),
  // so a repeated delete asks only about samples the operator selected.
  SampleListModel& list = window.List;
  list.Selected.clear();
  // Worked example: targets at rows 4, 7 and 9 with only 7 deleted select the refilled entries
  // whose Data is 4 and 9, and Current becomes the lower of their two indices.
  for (const Target& t : targets) {
    if (std::find(deleted.begin(), deleted.end(), t.Row) != deleted.end()) continue;
    for (int i = 0; i < static_cast<int>(list.Entries.size()); ++i)
      if (list.Entries[static_cast<size_t>(i)].Data == t.Row) list.Selected.push_back(i);
  }
  std::sort(list.Selected.begin(), list.Selected.end());
  list.Current = list.Selected.empty() ? -1 : list.Selected.front();
  return done;
}

bool AutomateDeletePositions(SampleWindowModel& window, std::span<const int> selectedGridRows) {
  const std::optional<int16_t> row = AutomateCheckSample(window);
  if (!row) return false;
  const std::optional<int> count = PositionGetNumberOfRows(*row);
  if (!count) return false;
  // The grid must show this very sample's points as they are stored: the
  // point numbers read from it are deleted from the selected sample.
  if (static_cast<int>(window.Grid.Rows.size()) != *count || window.SampleRow != *row)
    return failWarning(kStaleGridWarning, QStringLiteral("AutomateDeletePositions"));

  std::vector<int16_t> numbers;
  for (int index : selectedGridRows) {
    // Indices outside the grid are skipped, and a point number selected twice is deleted only
    // once.
    if (index < 0 || index >= static_cast<int>(window.Grid.Rows.size())) continue;
    const int16_t number = window.Grid.Rows[static_cast<size_t>(index)].Number;
    // Point number 0 asks for every point of the sample: a single row never
    // deletes more than itself.
    if (number == 0) continue;
    if (std::find(numbers.begin(), numbers.end(), number) == numbers.end())
      numbers.push_back(number);
  }
  for (int16_t number : numbers)
    if (!PositionDeleteSamplePositions(*row, number)) return false;

  // The sample is reloaded with ShowMode::Always, so the grid shows the remaining points.
  clearLabels(window);
  PositionSample sample;
  return PositionGetSampleData(ShowMode::Always, *row, sample, window);
}

bool AutomateSelectStandards(SampleWindowModel& window) {
  // Another single type is switched to the standards list; with option 0 every listed type stays,
  // but only standards can be selected.
  if (window.Option != SampleTypeStandard && window.Option != 0)
    PositionUpdateOption(SampleTypeStandard, window);
  SampleListModel& list = window.List;
  if (list.Entries.empty())
    return failWarning(QStringLiteral("No position samples are listed"),
                       QStringLiteral("AutomateSelectStandards"));
  // The busy pointer stays for the whole scan, because every listed entry is read from the
  // database.
  BusyPointer busy(theOperator());
  list.Selected.clear();
  for (int i = 0; i < static_cast<int>(list.Entries.size()); ++i) {
    PositionSample sample;
    // A failed read returns at once and leaves the selection partly built.
    if (!PositionGetSample(list.Entries[static_cast<size_t>(i)].Data, sample)) return false;
    if (sample.Type == SampleTypeStandard && StandardIsInRun(sample.Number))
      list.Selected.push_back(i);
  }
  return true;
}

std::optional<std::array<float, 4>> AutomateBeamCenterFor(const PointExtent* extent) {
  const MotorLayout layout = MotorLayout::current();
  const auto& motor = instrumentState().MotorPosition;
  // Each axis's value is read from the stage motor that the current motor layout assigns to it.
  const auto at = [&](Axis axis) { return motor[static_cast<size_t>(layout.stageMotor(axis))]; };
  std::array<float, 4> centre{};
  if (extent) {
    // X and Y are the extent's midpoints: X from 100 to 300 gives 200.
    centre[0] = (extent->MinX + extent->MaxX) / 2.0f;
    centre[1] = (extent->MinY + extent->MaxY) / 2.0f;
    // The database is closed: the instrument may be asked now.
    for (Axis axis : {Axis::Z, Axis::W})
      if (layout.hasAxis(axis) && !RealTimeGetMotorPosition(layout.stageMotor(axis)))
        return std::nullopt;
    centre[2] = at(Axis::Z);
  } else {
    // With no extent, every axis takes the last known motor position, and the instrument is not
    // asked.
    centre[0] = at(Axis::X);
    centre[1] = at(Axis::Y);
    centre[2] = at(Axis::Z);
  }
  centre[3] = at(Axis::W);
  return centre;
}

bool AutomateUpdateBeamCenter(int16_t row) {
  PositionSample sample;
  if (!PositionGetSample(row, sample)) return false;
  const std::optional<SamplePoints> points = PositionGetSampleDataOnly(row);
  if (!points) return false;

  std::optional<PointExtent> extent;
  // Extremes are taken only when there are points, so the minimum and maximum exist.
  if (points->count() > 0) {
    const auto [minX, maxX] = std::minmax_element(points->X.begin(), points->X.end());
    const auto [minY, maxY] = std::minmax_element(points->Y.begin(), points->Y.end());
    extent = PointExtent{*minX, *maxX, *minY, *maxY};
  }
  const std::optional<std::array<float, 4>> centre =
      AutomateBeamCenterFor(extent ? &*extent : nullptr);
  if (!centre) return false;
  sample.BeamCenter = *centre;
  // Only the beam centre changes; the rest of the sample is written back as it was read.
  return PositionEditSample(row, sample);
}

QString AutomateStdPosFileNames() {
  QString text;
  const auto& names = settings().STDPOS;
  // Each name keeps its 1-based place in the settings: names {"A", "", "C"} give the lines STDPOS1
  // and STDPOS3.
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i].isEmpty()) continue;
    text += QStringLiteral("STDPOS") + QString::number(i + 1) + QStringLiteral(".POS = ") +
            names[i] + kCrLf;
  }
  return text;
}

std::optional<PositionPlotData> AutomatePlotGraph(int16_t row) {
  PositionSample sample;
  if (!PositionGetSample(row, sample)) return std::nullopt;
  const std::optional<SamplePoints> points = PositionGetSampleDataOnly(row);
  if (!points) return std::nullopt;
  if (points->count() == 0) {
    (void)failWarning(QStringLiteral("No position data for this sample"),
                      QStringLiteral("AutomatePlotGraph"));
    return std::nullopt;
  }
  BoundaryPoints boundary;
  // The boundary is read with BoundaryMode::Read; a failed read gives no plot.
  if (!PositionDigitize(BoundaryMode::Read, row, boundary)) return std::nullopt;

  PositionPlotData data;
  data.Title = sample.Name;
  data.Points.reserve(static_cast<size_t>(points->count()));
  for (int i = 0; i < points->count(); ++i)
    data.Points.push_back({points->X[i], points->Y[i], QString::number(points->Numbers[i])});
  data.Outline.reserve(static_cast<size_t>(boundary.count()));
  for (int i = 0; i < boundary.count(); ++i)
    data.Outline.push_back({boundary.X[i], boundary.Y[i], QString::number(i + 1)});
  return data;
}

bool StagFormGetSampleSetup(SampleWindowModel& window) {
  const QString title = QStringLiteral("StagFormGetSampleSetup");
  PositionState& state = positionState();
  const std::optional<QString> answer =
      theOperator().inputBox(QStringLiteral("Enter the new sample setup number "), title,
                             plainForm(state.CurrentSampleSetupNumber));
  // A cancelled or blank answer returns false and leaves the current number unchanged.
  if (!answer || answer->trimmed().isEmpty()) return false;
  const int16_t number = roundToInt16(typedLeadingNumber(*answer));
  // Stored before the question, so answering No still makes it current for the next new sample,
  // and that path returns true.
  state.CurrentSampleSetupNumber = number;

  const QString question =
      QStringLiteral("Sample setup number ") + signBlank(number) + QStringLiteral(" loaded.") +
      kCrLf + kCrLf + QStringLiteral("Do you want to apply this sample setup number to ") +
      QStringLiteral("the currently selected position sample(s)?") + kCrLf + kCrLf +
      QStringLiteral("Click No to only apply this sample setup number to the next position ") +
      QStringLiteral("sample that is created.");
  if (theOperator().msgBox(question, kYesNoDefaultNo, title) != Answer::Yes) return true;
  return PositionUpdateSelectedSetups(SetupChangeMode::SampleSetup, currentSetups(), window);
}

bool StagFormGetFileSetup(SampleWindowModel& window, const FileSetupPicker& pick) {
  const QString title = QStringLiteral("StagFormGetFileSetup");
  // Without a dialog to show, an error is reported and nothing changes.
  if (!pick) return failError(QStringLiteral("No setup-file dialog"), title);
  const std::optional<FileSetupChoice> choice = pick();
  if (!choice) return false;
  PositionState& state = positionState();
  state.CurrentFileSetupName = choice->Name;
  // Name and number become current before the question, just as the sample setup number does.
  state.CurrentFileSetupNumber = choice->Number;

  const QString question =
      QStringLiteral("File setup ") + choice->Name + QStringLiteral(" (") +
      signBlank(choice->Number) + QStringLiteral("), loaded.") + kCrLf + kCrLf +
      QStringLiteral("Do you want to apply this file setup to ") +
      QStringLiteral("the currently selected position sample(s)?") + kCrLf + kCrLf +
      QStringLiteral("Click No to only apply this file setup to the next position ") +
      QStringLiteral("sample that is created.");
  if (theOperator().msgBox(question, kYesNoDefaultNo, title) != Answer::Yes) return true;
  return PositionUpdateSelectedSetups(SetupChangeMode::FileSetup, currentSetups(), window);
}

// ---- undoing the last run ----

namespace {

QString countOf(int n, const char* one, const char* many) {
  // Picks the word by the count: 1 gives "1 sample" and 3 gives "3 samples".
  return plainForm(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
}

// One warning naming every sample left alone, and a log line each.
void reportChangedSamples(const JournalRun& run, const QString& title) {
  QString list;
  for (const JournalSample& s : run.Samples) {
    if (!s.Changed) continue;
    IOWriteLog(QStringLiteral("Undo Last Run: ") + s.Text +
               QStringLiteral(" has changed since the run and was left as it is"));
    list += kCrLf + s.Text;
  }
  // Without changed samples no box is shown, but callers still get the log lines.
  if (list.isEmpty()) return;
  theOperator().msgBox(
      QStringLiteral("These samples have changed since the run and were left as they are:") + list,
      Mb::Exclamation, title);
}

}  // namespace

bool AutomateUndoLastRun(SampleWindowModel& window) {
  const QString title = QStringLiteral("AutomateUndoLastRun");
  // Refused both while the flag is set and while the journal still holds an active run.
  if (runFlags().AutomateInProgress || correctionJournalState().ActiveRun != 0)
    return failWarning(QStringLiteral("Undo Last Run is not possible while a run is under way"),
                       title);
  const std::optional<JournalRun> last = JournalLastRun();
  if (!last) return false;
  // Run id 0 means the journal has no run left to undo; this is reported as information and counts
  // as success.
  if (last->RunId == 0) {
    theOperator().msgBox(QStringLiteral("There is no run to undo"), Mb::Information, title);
    return true;
  }
  // When every sample of the run has changed since, nothing can be restored: the changed samples
  // are named and false is returned.
  if (last->restoredSamples() == 0) {
    reportChangedSamples(*last, title);
    return false;
  }
  const QString question =
      QStringLiteral("Undo the run started ") + last->StartedAt +
      QStringLiteral("? This restores ") + countOf(last->restoredSamples(), "sample", "samples") +
      QStringLiteral(" and ") + countOf(last->RestoredPoints, "point", "points") +
      QStringLiteral(" to their coordinates before the run.");
  if (theOperator().msgBox(question, Mb::YesNo | Mb::Question | Mb::DefaultButton2, title) !=
      Answer::Yes)
    return true;
  // The log and the changed-sample report use the counts from the undo's result rather than from
  // the question.
  const std::optional<JournalRun> undone = JournalUndoRun(last->RunId);
  if (!undone) return false;
  IOWriteLog(QStringLiteral("Undo Last Run restored ") +
             countOf(undone->restoredSamples(), "sample", "samples") + QStringLiteral(" and ") +
             countOf(undone->RestoredPoints, "point", "points") +
             QStringLiteral(" of the run started ") + undone->StartedAt);
  reportChangedSamples(*undone, title);
  // The position window is flagged for a refresh, because stored coordinates have changed.
  positionState().PositionWindowRefresh = true;
  // SampleRow 0 means no sample is shown. The grid selection is kept by index and clamped: row 5
  // with three rows left becomes row 2.
  if (window.SampleRow != 0) {
    const int selected = window.Grid.SelectedRow;
    PositionSample shown;
    if (!PositionGetSampleData(ShowMode::Always, window.SampleRow, shown, window)) return false;
    if (!window.Grid.Rows.empty())
      window.Grid.SelectedRow = window.Grid.CurrentRow =
          std::clamp(selected, 0, static_cast<int>(window.Grid.Rows.size()) - 1);
  }
  return true;
}

std::vector<StageMapMark> AutomateStageMapMarks(const SampleWindowModel& window) {
  std::vector<StageMapMark> marks;
  // Selected is used as it stands, so an index selected twice adds its sample's marks twice.
  for (const int index : window.List.Selected) {
    if (index < 0 || size_t(index) >= window.List.Entries.size()) continue;
    const int16_t row = window.List.Entries[size_t(index)].Data;
    const std::optional<SamplePoints> points = PositionGetSampleDataOnly(row);
    // A sample whose points cannot be read adds no marks, and the other samples are still marked.
    if (!points) continue;
    const StageMapMarkKind kind = row == window.SampleRow ? StageMapMarkKind::ShownSamplePoint
                                                          : StageMapMarkKind::SamplePoint;
    for (int i = 0; i < points->count(); ++i)
      marks.push_back({points->X[size_t(i)], points->Y[size_t(i)], kind});
  }
  return marks;
}

}  // namespace zalto
