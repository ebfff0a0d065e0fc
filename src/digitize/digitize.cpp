/*
 * Drives the digitize window: choosing the sample type, loading the window from the sample list
 * shown in the automate window, creating new standard, unknown or wavescan position samples, and
 * adding stage positions to them as points. DigitizeLoad picks the type from the automate window's
 * option, refills the sorted standard list and loads the selected sample. DigitizeNewSample reads
 * every motor and the magnification before anything is stored, then adds the sample and shows it.
 * DigitizeRandomPosition checks the selected sample, reads the stage, appends the point through
 * DigitizeAddPosition and then recentres the sample's beam centre with
 * DigitizeUpdateForBeamDeflection. The functions share the DigitizeModel and SampleWindowModel
 * they are passed, plus the process-wide position, instrument and standard state.
 */
#include "digitize/digitize.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

#include "base/failure.h"
#include "base/numberforms.h"
#include "base/operator.h"
#include "base/rounding.h"
#include "base/seams.h"
#include "config/motorlayout.h"
#include "config/settingsreader.h"
#include "instrument/instrumentstate.h"
#include "instrument/realtime.h"
#include "positiondb/newsample.h"

namespace zalto {

namespace {

QString sb(long long value) { return signBlank(value); }

// True only for an index inside Entries, so -1 (no current row) and stale indexes both fail.
bool validIndex(const SampleListModel& list, int index) {
  return index >= 0 && index < static_cast<int>(list.Entries.size());
}

// Selects exactly the entry of row (all others unselected); false when the
// list does not hold it.
bool selectOnly(int16_t row, SampleListModel& list) {
  // The first entry whose Data matches wins; Selected is replaced as a whole, so any earlier
  // multiple selection is dropped.
  for (size_t i = 0; i < list.Entries.size(); ++i) {
    if (list.Entries[i].Data != row) continue;
    list.Selected = {static_cast<int>(i)};
    list.Current = static_cast<int>(i);
    return true;
  }
  return false;
}

// The grain number and autofocus flag of the shown sample's last point: 1 and
// off without points.
void takeLastPoint(const SampleWindowModel& automate, DigitizeModel& digitize) {
  const auto& rows = automate.Grid.Rows;
  digitize.Grain = plainForm(rows.empty() ? int16_t{1} : rows.back().Point.GrainNumber);
  digitize.AutoFocus = !rows.empty() && rows.back().Point.AutoFocus != 0;
}

// Two look-ups: SelectedStandard indexes the sorted Standards list, and that entry's Data is a
// 1-based position in RunStandards. For example SelectedStandard 0 with Data 3 gives
// RunStandards[2]. Either index out of range gives nullptr.
const StandardEntry* selectedStandard(const DigitizeModel& digitize) {
  const int index = digitize.SelectedStandard;
  if (index < 0 || index >= static_cast<int>(digitize.Standards.size())) return nullptr;
  const auto& run = standardState().RunStandards;
  const int position = digitize.Standards[static_cast<size_t>(index)].Data;
  if (position < 1 || position > static_cast<int>(run.size())) return nullptr;
  return &run[static_cast<size_t>(position - 1)];
}

// The current position of a stage axis (0 for an axis the stage lacks), read
// from the instrument first.
bool readAxis(const MotorLayout& layout, Axis axis, float& value) {
  // Zeroed first so an axis the stage lacks reads 0, and so does an axis whose read fails.
  value = 0.0f;
  if (!layout.hasAxis(axis)) return true;
  const int motor = layout.stageMotor(axis);
  // The instrument is asked for this motor first so the cached MotorPosition read next is current;
  // a failed read returns false.
  if (!RealTimeGetMotorPosition(motor)) return false;
  value = instrumentState().MotorPosition[static_cast<size_t>(motor)];
  return true;
}

}  // namespace

QString digitizeExplanation() {
  return QStringLiteral(
      "To create a new unknown position, click the Unknown Sample Type option, enter a sample "
      "name and click the Create New Unknown or Wavescan button. To create a new standard "
      "position, click the Standard Sample Type option and select a standard from the Standard "
      "List.");
}

int16_t digitizeGrainNumber(const DigitizeModel& digitize) {
  // Text that is not a number reads 0.
  const double value = typedDouble(digitize.Grain).value_or(0.0);
  // Rounded, then clamped into the int16_t range so the cast cannot overflow: text "40000" gives
  // 32767 and "-1e6" gives -32768.
  return static_cast<int16_t>(std::clamp(roundHalfEven(value), -32768.0, 32767.0));
}

void DigitizeIncrementGrain(DigitizeModel& digitize) {
  // Arithmetic is done in int and capped at 32767, so the largest grain stays put; blank or
  // non-numeric text reads 0 and becomes 1.
  digitize.Grain = plainForm(std::min<int>(digitizeGrainNumber(digitize) + 1, 32767));
}

void DigitizeLoadFiducialSetupNumber(DigitizeModel& digitize) {
  const PositionState& state = positionState();
  // The label joins the fiducial set, the sample setup number, the file setup name with its
  // number, and the list of multiple setups, each part reading NONE when absent; setups {2, 5} end
  // the label with "Multiple Setups: 2, 5".
  QString text = QStringLiteral("Referenced To Fiducial Set:") + sb(digitize.FiducialSet) +
                 QStringLiteral(", Setup Number: ") + plainForm(state.CurrentSampleSetupNumber);
  if (!state.CurrentFileSetupName.isEmpty()) {
    text += QStringLiteral(" and File Setup: ") + state.CurrentFileSetupName +
            QStringLiteral(" (") + plainForm(state.CurrentFileSetupNumber) + QStringLiteral(")");
  } else {
    text += QStringLiteral(" and File Setup: NONE");
  }
  if (!state.CurrentMultipleSetups.empty()) {
    QStringList numbers;
    for (int16_t n : state.CurrentMultipleSetups) numbers << plainForm(n);
    text += QStringLiteral(" and Multiple Setups: ") + numbers.join(QStringLiteral(", "));
  } else {
    text += QStringLiteral(" and Multiple Setups: NONE");
  }
  digitize.LabelFiducialSetup = text;
}

// Always returns true. For a standard it enables the standard list, disables Create and switches
// the automate window. Only when a standard was already selected does the selection move to the
// last entry of the list, whose name and description are copied.
bool DigitizeChooseType(int16_t type, DigitizeModel& digitize, SampleWindowModel& automate) {
  digitize.Type = type;
  if (type == SampleTypeStandard) {
    digitize.StandardListEnabled = true;
    digitize.CreateEnabled = false;
    PositionUpdateOption(SampleTypeStandard, automate);
    if (digitize.SelectedStandard >= 0 && !digitize.Standards.empty()) {
      digitize.SelectedStandard = static_cast<int>(digitize.Standards.size()) - 1;
      if (const StandardEntry* standard = selectedStandard(digitize)) {
        digitize.SampleName = standard->Name;
        digitize.SampleDescription = standard->Description;
      }
      DigitizeLoadFiducialSetupNumber(digitize);
    }
    return true;
  }
  // Unknown and wavescan types get a default name by type and an empty description.
  digitize.StandardListEnabled = false;
  digitize.CreateEnabled = true;
  DigitizeLoadFiducialSetupNumber(digitize);
  digitize.SampleName = type == SampleTypeWavescan ? QStringLiteral("wavescan sample")
                                                   : QStringLiteral("unknown sample");
  digitize.SampleDescription.clear();
  PositionUpdateOption(type, automate);
  return true;
}

bool DigitizeLoad(DigitizeModel& digitize, SampleWindowModel& automate, PositionSample& sample) {
  const int16_t shown = automate.Option;
  // Any option other than unknown or wavescan is treated as a standard.
  const int16_t type =
      shown == SampleTypeUnknown || shown == SampleTypeWavescan ? shown : SampleTypeStandard;
  // Clearing the list and setting SelectedStandard to -1 before choosing the type makes the
  // standard branch of DigitizeChooseType skip picking a standard on load.
  digitize.Standards.clear();
  digitize.SelectedStandard = -1;
  if (!DigitizeChooseType(type, digitize, automate)) return false;

  digitize.Standards = StandardRunList();
  // Sorted case-insensitively; the stable sort keeps run order among entries with equal text.
  std::stable_sort(digitize.Standards.begin(), digitize.Standards.end(),
                   [](const StandardListEntry& a, const StandardListEntry& b) {
                     return QString::compare(a.Text, b.Text, Qt::CaseInsensitive) < 0;
                   });

  const SampleListModel& list = automate.List;
  // The current row counts only when it is also selected; otherwise the lowest selected index is
  // used. Selected {4, 2} with Current 7 gives 2.
  int selected = -1;
  if (validIndex(list, list.Current) &&
      std::find(list.Selected.begin(), list.Selected.end(), list.Current) != list.Selected.end())
    selected = list.Current;
  else if (!list.Selected.empty())
    selected = *std::min_element(list.Selected.begin(), list.Selected.end());
  if (validIndex(list, selected)) {
    const int16_t row = list.Entries[static_cast<size_t>(selected)].Data;
    if (!PositionGetSampleData(ShowMode::Always, row, sample, automate)) return false;
    DigitizeLoadFiducialSetupNumber(digitize);
    digitize.SampleName = sample.Name;
    digitize.SampleDescription = sample.Description;
    takeLastPoint(automate, digitize);
  }

  const MotorLayout layout = MotorLayout::current();
  // The polygon grid needs at least three stage axes.
  digitize.PolygonGridEnabled = layout.Stage >= 3;
  digitize.AutoFocusEnabled = settings().AutoFocusPresent;
  return true;
}

bool DigitizeNewSample(DigitizeModel& digitize, SampleWindowModel& automate, PositionSample& sample,
                       StagePoint& point) {
  const QString title = QStringLiteral("DigitizeNewSample");
  sample = PositionCurrentSample(digitize.Type);

  // All positions and the magnification are read before anything is stored, so a failed read
  // leaves the position data untouched; the magnification also becomes the default.
  if (!RealTimeGetAllPositions()) return false;
  float magnification = 0.0f;
  if (!RealTimeGetMagnification(magnification)) return false;
  instrumentState().DefaultMagnification = magnification;
  const MotorLayout layout = MotorLayout::current();
  const auto& motor = instrumentState().MotorPosition;
  point = StagePoint{};
  float* axes[MaxStageAxes] = {&point.X, &point.Y, &point.Z, &point.W};
  // Axes beyond layout.Stage keep their StagePoint{} values. BeamCenter copies every axis, present
  // or not.
  for (int i = 0; i < MaxStageAxes; ++i) {
    if (i < layout.Stage) *axes[i] = motor[static_cast<size_t>(layout.stageMotorAt(i))];
    sample.BeamCenter[static_cast<size_t>(i)] = *axes[i];
  }
  sample.Magnification = magnification;

  // A standard needs a selected standard. When DigitizeNewStandard finds a sample of that number
  // (a non-zero row), that sample is returned instead of a second one being created.
  if (sample.Type == SampleTypeStandard) {
    const StandardEntry* standard = selectedStandard(digitize);
    if (!standard)
      return failWarning(QStringLiteral("No standard was selected, please select a standard "
                                        "from the standard list and try again"),
                         title);
    sample.Number = standard->Number;
    sample.Name = standard->Name;
    sample.Description = standard->Description;
    DigitizeLoadFiducialSetupNumber(digitize);
    digitize.SampleName = sample.Name;
    digitize.SampleDescription = sample.Description;

    PositionSample existing;
    const std::optional<int16_t> found =
        DigitizeNewStandard(sample.Number, digitize, automate, existing);
    if (!found) return false;
    if (*found != 0) {
      sample = std::move(existing);
      return true;
    }
  } else {
    // The highest numbers are those of the file now, whatever list is shown.
    SampleWindowModel scratch;
    if (!PositionLoadList(sample.Type, ListMode::NumbersOnly, scratch)) return false;
    // The next free number of this type is taken from the file just loaded into scratch.
    const std::optional<int16_t> number = PositionNextSampleNumber(sample.Type, title);
    if (!number) return false;
    sample.Number = *number;
    sample.Name = digitize.SampleName;
    sample.Description = digitize.SampleDescription;
  }

  // A new row is allocated, and the sample is stored there with the window's fiducial set; the
  // grain restarts at 1 for the new sample.
  const std::optional<int16_t> row = PositionGetNewRow();
  if (!row) return false;
  sample.Row = *row;
  sample.FiducialSet = digitize.FiducialSet;
  if (!PositionAddSample(*row, sample)) return false;
  digitize.Grain = QStringLiteral("1");

  // A new standard is shown and selected by calling DigitizeNewStandard again with its number.
  if (sample.Type == SampleTypeStandard) {
    PositionSample shown;
    if (!DigitizeNewStandard(sample.Number, digitize, automate, shown)) return false;
  } else {
    PositionUpdateOption(sample.Type, automate);
    // The new sample is the one to digitize into, wherever the list sorts it.
    if (automate.SampleRow != *row && selectOnly(*row, automate.List)) {
      PositionSample shown;
      if (!PositionGetSampleData(ShowMode::Always, *row, shown, automate)) return false;
    }
  }
  // Flags the position window for a refresh.
  positionState().PositionWindowRefresh = true;
  return true;
}

std::optional<int16_t> DigitizeNewStandard(int16_t number, DigitizeModel& digitize,
                                           SampleWindowModel& automate, PositionSample& sample) {
  // Returns nullopt on failure and 0 when no sample has this standard number, with the grain reset
  // to 1. Otherwise it shows that sample, selects only its row (or clears the selection when the
  // list lacks it), sets the grain from its last point and returns the row.
  PositionUpdateOption(SampleTypeStandard, automate);
  const std::optional<StandardCheck> check = PositionCheckStandard(number);
  if (!check) return std::nullopt;
  if (check->Row == 0) {
    digitize.Grain = QStringLiteral("1");
    return int16_t{0};
  }
  if (!PositionGetSampleData(ShowMode::Always, check->Row, sample, automate)) return std::nullopt;
  if (!selectOnly(check->Row, automate.List)) {
    automate.List.Selected.clear();
    automate.List.Current = -1;
  }
  const auto& rows = automate.Grid.Rows;
  digitize.Grain = plainForm(rows.empty() ? int16_t{1} : rows.back().Point.GrainNumber);
  return check->Row;
}

std::optional<int16_t> DigitizeSelectedSample(const SampleListModel& list, int16_t type) {
  const QString title = QStringLiteral("DigitizeCheckSample");
  // The current row wins if it is selected. Otherwise the lowest valid selected index is used, and
  // out-of-range indexes are skipped.
  if (validIndex(list, list.Current) &&
      std::find(list.Selected.begin(), list.Selected.end(), list.Current) != list.Selected.end())
    return list.Entries[static_cast<size_t>(list.Current)].Data;
  int first = -1;
  for (int index : list.Selected)
    if (validIndex(list, index) && (first < 0 || index < first)) first = index;
  if (first >= 0) return list.Entries[static_cast<size_t>(first)].Data;

  // The warning depends on whether the list has entries and, if it is empty, on the type; every
  // path here returns nullopt.
  if (!list.Entries.empty()) {
    (void)failWarning(QStringLiteral("No position sample selected yet. Please select a sample to "
                                     "digitize or create a new standard, unknown or wavescan "
                                     "sample."),
                      title);
  } else if (type == SampleTypeStandard) {
    (void)failWarning(
        QStringLiteral("No position samples exist yet. Please click a standard from the "
                       "standard list. ") +
            QStringLiteral("If no standards are listed, click the Standard | Add Standards To "
                           "Run menu to add standards to the run."),
        title);
  } else {
    (void)failWarning(QStringLiteral("No position samples exist yet. Please click the New "
                                     "Unknown or Wavescan button to create a new unknown or "
                                     "wavescan sample."),
                      title);
  }
  return std::nullopt;
}

std::optional<int16_t> DigitizeCheckSample(const DigitizeModel& digitize,
                                           const SampleWindowModel& automate) {
  return DigitizeSelectedSample(automate.List, digitize.Type);
}

std::optional<int16_t> DigitizeCheckPositions(const DigitizeModel& digitize,
                                              const SampleWindowModel& automate) {
  const std::optional<int16_t> row = DigitizeCheckSample(digitize, automate);
  if (!row) return std::nullopt;
  // With stored points the operator is asked before appending; No is the default button, and only
  // No cancels.
  const std::optional<int> count = PositionGetNumberOfRows(*row);
  if (!count) return std::nullopt;
  if (*count > 0) {
    const int answer = theOperator().msgBox(
        QStringLiteral("The currently selected position sample already contains position data. ") +
            QStringLiteral("Are you sure that you want to append new position data to the "
                           "current position sample?"),
        Mb::YesNo | Mb::Question | Mb::DefaultButton2, QStringLiteral("DigitizeCheckPositions"));
    if (answer == Answer::No) return std::nullopt;
  }
  return row;
}

bool DigitizeRandomPosition(DigitizeModel& digitize, SampleWindowModel& automate) {
  const std::optional<int16_t> row = DigitizeCheckSample(digitize, automate);
  if (!row) return false;
  const MotorLayout layout = MotorLayout::current();
  StagePoint point;
  if (!readAxis(layout, Axis::X, point.X) || !readAxis(layout, Axis::Y, point.Y) ||
      !readAxis(layout, Axis::Z, point.Z) || !readAxis(layout, Axis::W, point.W))
    return false;
  point.GrainNumber = digitizeGrainNumber(digitize);
  // Autofocus is stored as -1 when on and 0 when off.
  point.AutoFocus = digitize.AutoFocus ? int16_t{-1} : int16_t{0};
  // The beam centre is recomputed only after the point is stored, so the new point is inside the
  // extent it uses.
  if (!DigitizeAddPosition(point, *row, automate)) return false;
  return DigitizeUpdateForBeamDeflection(*row, automate);
}

std::optional<int16_t> DigitizeAddPosition(const StagePoint& point, int16_t row,
                                           SampleWindowModel& automate) {
  // Numbered after the stored points, whatever the grid shows.
  const std::optional<SamplePoints> stored = PositionGetSampleDataOnly(row);
  if (!stored) return std::nullopt;
  int16_t last = 0;
  // The next number is one above the highest stored number, so stored numbers {1, 4, 2} give 5,
  // and a sample without points gives 1.
  for (int16_t n : stored->Numbers) last = std::max(last, n);
  // Stops at 32767 so last + 1 cannot overflow int16_t.
  if (last >= 32767) {
    (void)failWarning(QStringLiteral("No more point numbers are available for this sample"),
                      QStringLiteral("DigitizeAddPosition"));
    return std::nullopt;
  }
  const auto number = static_cast<int16_t>(last + 1);

  // Stored first: a refused point never shows as a row.
  if (!PositionAddPosition(row, number, point)) return std::nullopt;
  // When the sample is the one shown, the row is appended to the grid directly. Otherwise the
  // whole sample is loaded through PositionGetSampleData.
  if (automate.SampleRow == row) {
    StagePoint shown = point;
    shown.W = roundHalfUp(point.W);  // as stored
    DigitizeLoadPosition(number, shown, automate.Grid);
  } else {
    PositionSample sample;
    if (!PositionGetSampleData(ShowMode::Always, row, sample, automate)) return std::nullopt;
  }
  return number;
}

void DigitizeLoadPosition(int16_t number, const StagePoint& point, PointGridModel& grid) {
  grid.Rows.push_back({number, point});
  // Selection and current row are set to the first row only when none is set yet.
  if (grid.SelectedRow < 0) grid.SelectedRow = 0;
  if (grid.CurrentRow < 0) grid.CurrentRow = 0;
  // With the header, 13 rows or more scroll so that the last 12 stay in view.
  const int rows = static_cast<int>(grid.Rows.size()) + 1;
  // 14 points make 15 rows with the header, giving TopRow 2; 11 points make 12 rows, giving -1 (no
  // scroll).
  grid.TopRow = rows >= 13 ? rows - 12 - 1 : -1;
}

bool DigitizeUpdateForBeamDeflection(int16_t row, SampleWindowModel& automate) {
  PositionSample sample;
  // The sample is re-read and its magnification refreshed. It is written back even without points,
  // so the magnification update always lands.
  if (!PositionGetSample(row, sample)) return false;
  float magnification = 0.0f;
  if (!RealTimeGetMagnification(magnification)) return false;
  sample.Magnification = magnification;

  const std::optional<PointExtent> extent = PositionGetMinMax(row);
  if (!extent) return false;
  // Without points the extents are the sentinels: the centre stays put.
  if (extent->MinX <= extent->MaxX && extent->MinY <= extent->MaxY) {
    const MotorLayout layout = MotorLayout::current();
    float z = 0.0f, w = 0.0f;
    if (!readAxis(layout, Axis::Z, z) || !readAxis(layout, Axis::W, w)) return false;
    // X and Y become the midpoints of the points' extent, e.g. MinX 10 and MaxX 30 give 20; Z and
    // W come from the current stage.
    sample.BeamCenter = {extent->MinX + (extent->MaxX - extent->MinX) / 2.0f,
                         extent->MinY + (extent->MaxY - extent->MinY) / 2.0f, z, w};
  }
  if (!PositionEditSample(row, sample)) return false;
  // The automate window's beam centre is updated only when it shows this sample.
  if (automate.SampleRow == row) automate.BeamCenter = sample.BeamCenter;
  return true;
}

}  // namespace zalto
