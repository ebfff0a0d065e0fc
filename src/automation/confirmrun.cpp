// The confirmation run: its start checks, the three steps of each position,
// the choice of the next position, the corrections and the stop.

#include "automation/confirmrun.h"

#include <algorithm>
#include <cmath>

#include "automation/confirmhooks.h"
#include "automation/gridminerals.h"
#include "automation/gridmineralsrun.h"
#include "base/failure.h"
#include "base/log.h"
#include "base/numberforms.h"
#include "base/operator.h"
#include "base/processstate.h"
#include "base/runflags.h"
#include "base/seams.h"
#include "base/tickguard.h"
#include "config/motorlayout.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "instrument/image.h"
#include "instrument/realtime.h"
#include "motion/motorelementfiles.h"
#include "motion/moveengine.h"
#include "positiondb/correctionjournal.h"
#include "positiondb/positions.h"
#include "positiondb/standards.h"

namespace zalto {

namespace {

const QString kConfirmSelected = QStringLiteral("StagFormConfirmSelected");
const QString kDoAutomateNext = QStringLiteral("StagFormDoAutomateNext");
const QString kCrLf = QStringLiteral("\r\n");

ConfirmRunState& state() {
  static ConfirmRunState s;
  return s;
}

bool isStandard(int16_t type) { return type == SampleTypeStandard; }

// How many positions of a sample with count stored points a run visits.
int positionsToVisit(int16_t type, int count, bool every, int standardPoints) {
  if (count < 1) return 0;
  if (!every) return 1;
  if (!isStandard(type)) return count;
  // Missing positions of a standard are added up to StandardPointsToAcquire.
  return std::min(standardPoints, MaxStandardPositionsVisited);
}

ConfirmRunOptions captureOptions() {
  const Settings& s = settings();
  const AutomateRunChoices& c = automateRunChoices();
  ConfirmRunOptions o;
  o.ConfirmAllPositions = c.ConfirmAllPositions;
  o.UseBeamDeflection = c.UseBeamDeflection && s.ImageInterfacePresent;
  o.UseAutoFocus = c.UseAutoFocus && s.AutoFocusPresent;
  o.AutoFocusStyle = s.AutoFocusStyle;
  o.AutoFocusInterval = s.AutoFocusInterval;
  o.StageBacklash = s.SampleTypeStageBacklash;
  o.StandardPointsToAcquire = s.StandardPointsToAcquire;
  o.IncrementXForAdditionalPoints = s.IncrementXForAdditionalPoints;
  const int x = MotorLayout::current().stageMotor(Axis::X);
  o.XMicronsPerUnit = x <= MaxMotors ? tables().MotMicronsPerUnit[x] : 1.0f;
  return o;
}

NextPositionMode runMode() {
  return state().Options.ConfirmAllPositions ? NextPositionMode::Every
                                             : NextPositionMode::FirstOnly;
}

// The row cursor is 2 right after the first position of a sample was taken.
bool firstOfSample() { return state().RowCursor == 2; }

// Where the run stands: sample i (1-based) and position j of that sample.
int sampleIndex() { return state().SampleCursor; }
int positionIndex() { return runMode() == NextPositionMode::Every ? state().RowCursor - 1 : 1; }

void showProgress() { statusProgress(AutomateProgressText()); }

void followInWindow() {
  ConfirmRunState& r = state();
  if (r.View && r.LoadedRow != 0) r.View->showRunSample(r.LoadedRow, r.SampleModel);
}

int typeIndex(int16_t type) { return std::clamp(static_cast<int>(type), 1, 3) - 1; }

// Stores a position the run added to a standard as a new point of it: the
// added values shifted by the operator's correction. The sample is read
// again, so the point is shown as stored.
bool storeAddedPosition() {
  ConfirmRunState& r = state();
  SampleWindowModel& m = r.SampleModel;
  const PointGridRow added = m.Grid.Rows[static_cast<size_t>(r.VisitedRow)];
  const StagePoint& p = added.Point;
  const std::array<float, 4> reference =
      r.Options.UseBeamDeflection ? m.BeamCenter : std::array<float, 4>{p.X, p.Y, p.Z, p.W};
  // Axes the stage does not have keep their reference, so they do not move.
  std::array<float, 4> current = reference;
  if (!MoveLoadStageArray(current)) return false;
  const auto shifted = [&](float value, int k) {
    return static_cast<float>(static_cast<double>(value) + static_cast<double>(current[k]) -
                              static_cast<double>(reference[k]));
  };
  StagePoint corrected = p;
  corrected.X = shifted(p.X, 0);
  corrected.Y = shifted(p.Y, 1);
  corrected.Z = shifted(p.Z, 2);
  corrected.W = shifted(p.W, 3);
  if (!PositionAddPosition(r.LoadedRow, added.Number, corrected)) return false;
  if (!PositionGetSampleData(ShowMode::Always, r.LoadedRow, r.Sample, m)) return false;
  r.StoredRows = static_cast<int>(m.Grid.Rows.size());
  if (r.VisitedRow < r.StoredRows) {
    m.Grid.SelectedRow = m.Grid.CurrentRow = r.VisitedRow;
    r.Position = m.Grid.Rows[static_cast<size_t>(r.VisitedRow)].Point;
  }
  return true;
}

// Beam deflection: the stage goes to the sample's beam centre and the beam
// is pointed from there to the position.
bool loadBeamDeflection() {
  ConfirmRunState& r = state();
  const std::array<float, 4>& centre = r.SampleModel.BeamCenter;
  if (!MoveCheckStoredStage(centre, kDoAutomateNext)) return false;
  MoveLoadStage(centre);
  r.BeamDeflected = true;
  r.LastBeamCentre = {centre[0], centre[1]};
  return RealTimeImageBeamDeflection(1, centre[0], centre[1], r.Position.X, r.Position.Y);
}

bool stepMoveToPosition(bool& done) {
  ConfirmRunState& r = state();
  if (!AutomateGetNextPosition(runMode(), done)) return false;
  if (done) return true;
  const StagePoint& p = r.Position;
  const std::array<float, 4> target{p.X, p.Y, p.Z, p.W};
  if (!MoveCheckStoredStage(target, kDoAutomateNext)) return false;
  if (!MoveLoadCurrent()) return false;
  if (r.Options.UseBeamDeflection) {
    if (!loadBeamDeflection()) return false;
  } else {
    MoveLoadStage(target);
  }
  // With beam deflection the stage moves only to the first position of a
  // sample; the later ones are reached by the beam alone.
  if (!r.Options.UseBeamDeflection || firstOfSample()) {
    if (!MoveStartMove(false)) return false;
  }
  r.AutomateStep = static_cast<int16_t>(AutomateStepKind::BacklashAndFocus);
  return true;
}

bool focusDue() {
  ConfirmRunState& r = state();
  const ConfirmRunOptions& o = r.Options;
  ++r.FocusCounter;
  switch (static_cast<AutoFocusStyleKind>(o.AutoFocusStyle)) {
    case AutoFocusStyleKind::NewSample:
      return firstOfSample();
    case AutoFocusStyleKind::EveryPoint:
      return true;
    case AutoFocusStyleKind::Digitized:
      return r.Position.AutoFocus != 0;
    case AutoFocusStyleKind::Interval:
      if (r.FocusCounter != o.AutoFocusInterval) return false;
      r.FocusCounter = 0;
      return true;
  }
  return false;
}

bool stepBacklashAndFocus() {
  ConfirmRunState& r = state();
  const ConfirmRunOptions& o = r.Options;
  // The later positions of a sample under beam deflection have no stage
  // move of their own, so nothing to take up and nothing to focus.
  if (!o.UseBeamDeflection || firstOfSample()) {
    // The backlash is taken up at the stage target: under beam deflection
    // that is the beam centre, where the stage must stay for the deflection
    // to reach the position.
    const StagePoint& p = r.Position;
    const std::array<float, 4> target =
        o.UseBeamDeflection ? r.SampleModel.BeamCenter : std::array<float, 4>{p.X, p.Y, p.Z, p.W};
    if (o.StageBacklash[static_cast<size_t>(typeIndex(r.Sample.Type))] &&
        !RealTimeBacklashSpecStage(3, target[0], target[1], target[2], target[3]))
      return false;
    if (o.UseAutoFocus && focusDue()) {
      if (!RealTimeAutoFocus()) return false;
      if (!AutomateUpdatePositionSample()) return false;
    }
  }
  r.AutomateStep = static_cast<int16_t>(AutomateStepKind::Confirm);
  return true;
}

bool stepConfirm() {
  ConfirmRunState& r = state();
  if (firstOfSample() || r.Options.ConfirmAllPositions) {
    const ConfirmOutcome outcome = confirmPosition(AutomateLoadConfirm(r.Sample));
    // A Cancel in the dialog, or in the status window while it was open:
    // the correction is not stored and the run ends.
    if (outcome == ConfirmOutcome::Cancel || runFlags().CancelFlag) {
      runFlags().CancelFlag = true;
      return false;
    }
  }
  if (!AutomateUpdatePositionSample()) return false;
  ++r.Confirmed;
  showProgress();
  r.AutomateStep = static_cast<int16_t>(AutomateStepKind::MoveToPosition);
  return true;
}

}  // namespace

ConfirmRunState& confirmRun() { return state(); }

void resetConfirmRun(bool all) {
  ConfirmRunState& r = state();
  ConfirmRunView* view = r.View;
  r = ConfirmRunState{};
  if (!all) r.View = view;
}
const ProcessStateEntry g_processStateEntry{"ConfirmRunState", [] { resetConfirmRun(); }};

void setConfirmRunView(ConfirmRunView* view) { state().View = view; }

// ---- starting ----

bool StagFormSaveForm(const AutomateOptions& options, const QString& intervalText) {
  Settings& s = settings();
  AutomateRunChoices& c = automateRunChoices();
  if (s.AutoFocusPresent) {
    const std::optional<float> interval = typedNumber(intervalText);
    if (!interval || *interval < 1.0f || *interval > 1000.0f || std::floor(*interval) != *interval)
      return failWarning(QStringLiteral("Auto focus interval out of range (1 to 1000)"),
                         QStringLiteral("StagFormSaveForm"));
    c.UseAutoFocus = options.UseAutoFocus;
    s.AutoFocusStyle = std::clamp<int16_t>(options.AutoFocusStyle, 1, 4);
    s.AutoFocusInterval = static_cast<int16_t>(*interval);
  }
  if (s.ImageInterfacePresent) c.UseBeamDeflection = options.UseBeamDeflection;
  c.ConfirmAllPositions = options.ConfirmAllPositions;
  return true;
}

std::optional<std::vector<ConfirmRunEntry>> StagFormConfirmSelected(const SampleListModel& list) {
  if (list.Entries.empty()) {
    (void)failWarning(QStringLiteral("No position samples are listed"), kConfirmSelected);
    return std::nullopt;
  }
  AddStandardsModel standards;
  if (!AddStdLoad(standards)) return std::nullopt;

  std::vector<int> selected;
  for (int index : list.Selected)
    if (index >= 0 && index < static_cast<int>(list.Entries.size())) selected.push_back(index);
  std::sort(selected.begin(), selected.end());
  selected.erase(std::unique(selected.begin(), selected.end()), selected.end());

  const int16_t standardPoints = settings().StandardPointsToAcquire;
  const bool every = automateRunChoices().ConfirmAllPositions;
  std::vector<ConfirmRunEntry> entries;
  int counts[3] = {0, 0, 0};
  for (int index : selected) {
    const SampleListEntry& e = list.Entries[static_cast<size_t>(index)];
    PositionSample sample;
    if (!PositionGetSample(e.Data, sample)) return std::nullopt;
    if (isStandard(sample.Type) && !StandardIsInRun(sample.Number) && !AddStdSaveStd(sample.Number))
      return std::nullopt;
    // No position of a standard is visited with StandardPointsToAcquire 0:
    // such a standard is not counted and not part of the run.
    if (isStandard(sample.Type) && standardPoints < 1) {
      IOWriteLog(QStringLiteral("Standard ") + e.Text.trimmed() +
                 QStringLiteral(" is left out of the confirmation run: StandardPointsToAcquire "
                                "is 0, so no position of a standard is visited"));
      continue;
    }
    if (sample.Type < SampleTypeStandard || sample.Type > SampleTypeWavescan) continue;
    const std::optional<int> count = PositionGetNumberOfRows(e.Data);
    if (!count) return std::nullopt;
    ++counts[sample.Type - 1];
    entries.push_back({index, e.Data, sample.Type, e.Text,
                       positionsToVisit(sample.Type, *count, every, standardPoints)});
  }
  if (entries.empty()) {
    (void)failWarning(QStringLiteral("No position samples in the Digitize List have been selected "
                                     "that correspond to the selected"),
                      kConfirmSelected);
    return std::nullopt;
  }
  const QString question =
      QStringLiteral("Number of Standard Sample Positions: ") + signBlank(counts[0]) + kCrLf +
      QStringLiteral("Number of Unknown Sample Positions: ") + signBlank(counts[1]) + kCrLf +
      QStringLiteral("Number of Wavescan Sample Positions: ") + signBlank(counts[2]) + kCrLf +
      kCrLf + QStringLiteral("Are you sure you want to confirm these digitized samples?");
  if (theOperator().msgBox(question, Mb::YesNo | Mb::Question, kConfirmSelected) != Answer::Yes)
    return std::nullopt;
  return entries;
}

bool StagFormStartAutomate(const SampleListModel& list) {
  std::optional<std::vector<ConfirmRunEntry>> entries = StagFormConfirmSelected(list);
  if (!entries) return false;
  resetConfirmRun(false);
  ConfirmRunState& r = state();
  r.Options = captureOptions();
  r.Entries = std::move(*entries);
  // Primed so that the first position is focused under the interval style.
  r.FocusCounter = static_cast<int16_t>(r.Options.AutoFocusInterval - 1);
  r.StartedAt = thePump().now();
  if (!JournalBeginRun(static_cast<int>(r.Entries.size()))) return false;

  RunFlags& f = runFlags();
  f.CancelFlag = false;
  f.AutomateInProgress = true;
  statusShow(QString());
  statusProgress(QString());
  if (!RealtimeProcessFlagsSet(2, 1)) {
    (void)StagFormStop(false);
    return false;
  }
  return true;
}

bool AutomateConfirm(const SampleListModel& list, const AutomateOptions& options,
                     const QString& intervalText) {
  if (!StagFormSaveForm(options, intervalText)) return false;
  if (!StagFormStartAutomate(list)) return false;
  StagFormUpdateForm();
  return true;
}

// ---- stepping ----

bool StagFormDoAutomate() {
  ConfirmRunState& r = state();
  // A tick reached while a step runs (the confirm dialog is modal and keeps
  // the event loop going) does nothing.
  const TickGuard guard(r.InStep);
  if (!guard) return true;
  const RunFlags& f = runFlags();
  // After a cancel nothing new starts; the tick stops the run.
  if (!f.AutomateInProgress || f.CancelFlag) return true;
  bool done = false;
  if (!StagFormDoAutomateNext(done)) return false;
  if (!done) return true;
  (void)IOPlayWavFile(settings().UseWavFileAfterAutomationString);
  const QString completed = QStringLiteral("Confirm Digitized Positions is Completed");
  IOWriteLog(completed);
  statusShow(completed);
  (void)StagFormStop(true);
  theOperator().beep();
  return true;
}

bool StagFormDoAutomateNext(bool& done) {
  done = false;
  switch (static_cast<AutomateStepKind>(state().AutomateStep)) {
    case AutomateStepKind::MoveToPosition:
      return stepMoveToPosition(done);
    case AutomateStepKind::BacklashAndFocus:
      return stepBacklashAndFocus();
    case AutomateStepKind::Confirm:
      return stepConfirm();
  }
  return failWarning(QStringLiteral("Invalid automation step") + signBlank(state().AutomateStep),
                     kDoAutomateNext);
}

bool AutomateGetNextPosition(NextPositionMode mode, bool& done) {
  ConfirmRunState& r = state();
  const ConfirmRunOptions& o = r.Options;
  done = true;
  const int n = static_cast<int>(r.Entries.size());
  if (r.SampleCursor > n) {
    r.SampleCursor = 1;
    return true;
  }
  for (int i = std::max(r.SampleCursor - 1, 0);; ++i) {
    if (i >= n) {
      r.SampleCursor = 1;
      return true;
    }
    const ConfirmRunEntry& entry = r.Entries[static_cast<size_t>(i)];
    // Each sample is read once; its corrections keep the model current.
    if (r.LoadedRow != entry.Row) {
      if (!PositionGetSampleData(ShowMode::Always, entry.Row, r.Sample, r.SampleModel))
        return false;
      r.LoadedRow = entry.Row;
      r.StoredRows = static_cast<int>(r.SampleModel.Grid.Rows.size());
      if (r.StoredRows == 0)
        IOWriteLog(QStringLiteral("WARNING: No position data found for ") + entry.Text);
    }
    std::vector<PointGridRow>& rows = r.SampleModel.Grid.Rows;
    const bool standard = isStandard(r.Sample.Type);
    if (mode == NextPositionMode::Every && standard && !rows.empty() &&
        static_cast<int>(rows.size()) < o.StandardPointsToAcquire)
      AutomateAddPositionRow(r.RowCursor, r.SampleModel);
    r.SampleCursor = static_cast<int16_t>(i + 1);

    const int cursor = r.RowCursor;
    const bool take = (mode == NextPositionMode::Every || cursor <= 1) &&
                      cursor <= static_cast<int>(rows.size()) &&
                      (!standard || (cursor <= o.StandardPointsToAcquire &&
                                     cursor <= MaxStandardPositionsVisited));
    if (take) {
      done = false;
      r.VisitedRow = cursor - 1;
      r.SampleModel.Grid.SelectedRow = r.SampleModel.Grid.CurrentRow = r.VisitedRow;
      r.Position = rows[static_cast<size_t>(r.VisitedRow)].Point;
      ++r.RowCursor;
      followInWindow();
      showProgress();
      return true;
    }
    r.RowCursor = 1;
  }
}

void AutomateAddPositionRow(int row, SampleWindowModel& sample) {
  const ConfirmRunOptions& o = state().Options;
  std::vector<PointGridRow>& rows = sample.Grid.Rows;
  const int n = static_cast<int>(rows.size());
  if (n == 0 || row < n + 1 || row > o.StandardPointsToAcquire) return;
  const PointGridRow last = rows.back();
  const double step = o.XMicronsPerUnit != 0.0f
                          ? static_cast<double>(o.IncrementXForAdditionalPoints) /
                                static_cast<double>(o.XMicronsPerUnit)
                          : 0.0;
  for (int k = n + 1; k <= row; ++k) {
    PointGridRow added = last;
    added.Number = static_cast<int16_t>(last.Number + (k - n));
    added.Point.X = static_cast<float>(static_cast<double>(last.Point.X) + (k - n) * step);
    rows.push_back(added);
  }
}

QString AutomateLoadConfirm(const PositionSample& sample) {
  return sampleTypeAbbreviation(sample.Type) + QLatin1Char(' ') +
         formatText(QString::number(sample.Number), u"@@@@") + QLatin1Char(' ') + sample.Name;
}

bool AutomateUpdatePositionSample() {
  ConfirmRunState& r = state();
  SampleWindowModel& m = r.SampleModel;
  if (r.VisitedRow < 0 || r.VisitedRow >= static_cast<int>(m.Grid.Rows.size()))
    return failWarning(QStringLiteral("No position is being visited (this error should not occur)"),
                       QStringLiteral("AutomateUpdatePositionSample"));
  JournalSetProgress(sampleIndex(), positionIndex());
  if (r.VisitedRow >= r.StoredRows) {
    if (!storeAddedPosition()) return false;
  } else {
    m.Grid.SelectedRow = r.VisitedRow;
    const bool useBeamCenter = r.Options.UseBeamDeflection;
    StagePoint point = r.Position;
    const bool updated = r.Options.ConfirmAllPositions
                             ? PositionUpdatePosition(false, useBeamCenter, r.Sample, point, m)
                             : PositionUpdatePositions(false, useBeamCenter, r.Sample, point, m);
    if (!updated) return false;
    // The sample was read again: only its stored points are in the model.
    r.StoredRows = static_cast<int>(m.Grid.Rows.size());
    if (r.VisitedRow < r.StoredRows)
      r.Position = m.Grid.Rows[static_cast<size_t>(r.VisitedRow)].Point;
  }
  followInWindow();
  return true;
}

// ---- ending ----

bool StagFormStop(bool normalEnd) {
  RunFlags& f = runFlags();
  ConfirmRunState& r = state();
  const bool automate = f.AutomateInProgress;
  const bool gridMinerals = f.GridMineralsInProgress;

  // Only a run that ended normally is reported as completed: a failure has
  // shown its own message and a cancel needs none.
  if (normalEnd && (automate || gridMinerals))
    theOperator().msgBox(QStringLiteral("Automation Completed"), Mb::OkOnly | Mb::Information,
                         QStringLiteral("StagFormStop"));
  statusProgress(QString());
  statusHide();
  f.CancelFlag = false;
  bool ok = !gridMinerals || GridMineralsStopping(normalEnd);

  f.AutomateInProgress = false;
  f.GridMineralsInProgress = false;
  f.MoveInProgress = false;
  f.SkipFaradayOnMove = false;

  // Every step runs whatever an earlier one returned: the windows, the
  // grid-minerals controls and the suite's motion flag must come back even
  // when the instrument has just failed.
  ok = RealTimeStopAllMotors() && ok;
  ok = RealTimeStopAllCounters() && ok;
  ok = MoveSetFaradayDefault(FaradayDefaultMode::WithoutAsking) && ok;
  if (r.BeamDeflected) {
    const auto [x, y] = r.LastBeamCentre;
    ok = RealTimeImageBeamDeflection(0, x, y, x, y) && ok;
    r.BeamDeflected = false;
  }
  ok = RealTimeGetAllPositions() && ok;
  ok = RecalbGetSetCrystalMotorPositions(2) && ok;
  StagFormUpdateForm();
  GridMineralsEnable();
  if (automate) JournalEndRun(normalEnd);
  ok = RealtimeProcessFlagsSet(2, 0) && ok;
  r.AutomateStep = static_cast<int16_t>(AutomateStepKind::MoveToPosition);
  return ok;
}

void StagFormUpdateForm() { notifyRunStateViews(); }

// ---- progress ----

QString AutomateTimeLeftText(Duration left) {
  using std::chrono::duration_cast;
  using std::chrono::seconds;
  const long long s = std::max<long long>(0, duration_cast<seconds>(left).count());
  if (s < 60) return QString::number(s) + QStringLiteral(" s");
  const long long minutes = (s + 30) / 60;
  if (minutes < 60) return QString::number(minutes) + QStringLiteral(" min");
  return QString::number(minutes / 60) + QStringLiteral(" h ") + QString::number(minutes % 60) +
         QStringLiteral(" min");
}

QString AutomateProgressText() {
  const ConfirmRunState& r = state();
  const int n = static_cast<int>(r.Entries.size());
  const int i = r.SampleCursor;
  if (n == 0 || i < 1 || i > n || r.VisitedRow < 0) return {};
  const int j = positionIndex();
  const int m = std::max(r.Entries[static_cast<size_t>(i - 1)].Positions, j);
  QString text = QStringLiteral("sample %1 of %2, position %3 of %4").arg(i).arg(n).arg(j).arg(m);
  if (r.Confirmed > 0) {
    int total = 0;
    for (const ConfirmRunEntry& e : r.Entries) total += e.Positions;
    const int remaining = std::max(total - r.Confirmed, 0);
    const Duration elapsed = thePump().now() - r.StartedAt;
    const Duration left = elapsed / r.Confirmed * remaining;
    text += QStringLiteral(", about ") + AutomateTimeLeftText(left) + QStringLiteral(" left");
  }
  return text;
}

}  // namespace zalto
