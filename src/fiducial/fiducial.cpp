/*
 * Runs the fiducial set workflows. The Select Fiducial Set window's commands read a set from the
 * position store into a shared working state and show it in the Modify Fiducial Positions window
 * through the registered FiducialWindows. They then write, replace, transform or delete the set
 * and refresh the window's list. Verification drives the stage to each mark, lets the operator
 * center it, and stores the reached position as the new point. After a plane check, the old and
 * new points give the transform applied with the set's samples. FiducialLoad follows the same path
 * for an imported file's marks.
 */
#include "fiducial/fiducial.h"

#include <algorithm>

#include "base/failure.h"
#include "base/misc.h"
#include "base/numberforms.h"
#include "base/operator.h"
#include "base/processstate.h"
#include "base/runflags.h"
#include "base/seams.h"
#include "config/motorlayout.h"
#include "config/settingsreader.h"
#include "instrument/instrumentstate.h"
#include "instrument/lookups.h"
#include "instrument/realtime.h"
#include "motion/moveengine.h"
#include "positiondb/positionstore.h"
#include "transform/planefit.h"

namespace zalto {

namespace {

// Not owned; null until setFiducialWindows, and each use checks it.
FiducialWindows* g_windows = nullptr;

const QString kNewSetDescription = QStringLiteral("New Fiducial Coordinate Set");

int stageMotorCount() { return MotorLayout::current().Stage; }

// The motor number of stage axis a (0 X .. 3 W).
int stageMotor(int axis) { return MotorLayout::current().stageMotorAt(axis); }

// The stage X, Y, Z, W of the last position read. Axes the stage does not
// have read as 0.
std::array<float, 4> currentStage() {
  // Zero-filled; axes with a motor number outside 1..MaxMotors keep 0.
  std::array<float, 4> stage{};
  for (int a = 0; a < stageMotorCount(); ++a) {
    const int motor = stageMotor(a);
    if (motor >= 1 && motor <= MaxMotors) stage[a] = instrumentState().MotorPosition[motor];
  }
  return stage;
}

// The selected entry's set, made current; nullopt after "No fiducial set is
// selected" (title title).
std::optional<int16_t> takeSelection(const QString& title) {
  FiducialWindows* w = fiducialWindows();
  const std::optional<int16_t> set = w ? w->selectedSet() : std::nullopt;
  if (!set) {
    (void)failWarning(QStringLiteral("No fiducial set is selected"), title);
    return std::nullopt;
  }
  // The set is made current before it is read, so it stays current even if the read then fails.
  fiducialState().CurrentFiducialSet = *set;
  return set;
}

// Reads the set into the working state (new points); false after the table's
// own message.
bool readWorkingSet(int16_t set) {
  // OldPoints is left alone; only FiducialInitializeFiducials sets it.
  const std::optional<FiducialSetData> data = PositionFiducialRead(set);
  if (!data) return false;
  FiducialState& st = fiducialState();
  st.WorkingSet = set;
  st.WorkingDescription = data->Description;
  st.NewPoints = data->Points;
  return true;
}

// The Modify Fiducial Positions window on the working state.
bool runModifyWindow(bool editable, const QString& title) {
  FiducialWindows* w = fiducialWindows();
  if (!w) return failError(QStringLiteral("The fiducial windows are not available"), title);
  // The form is built from the working state, so WorkingSet, WorkingDescription and NewPoints must
  // be set before this call.
  FiducialForm form = FiducialConfirmFiducials(editable);
  return w->confirmFiducials(form);
}

// Whether the request that just ended reached every target: a cancel or a
// failure ends it (and clears CancelFlag) with some motor still short of its
// last step.
bool moveArrived() {
  const int motors = MotorLayout::current().motorCount();
  // Motors are numbered from 1; a MoveState at or below MoveStepWaitMoveMotor means that motor had
  // not finished.
  for (int m = 1; m <= motors; ++m)
    if (moveRequest().MoveState[m] <= MoveStepWaitMoveMotor) return false;
  return true;
}

}  // namespace

FiducialState& fiducialState() {
  static FiducialState state;
  return state;
}

void resetFiducialState() { fiducialState() = FiducialState{}; }
// Registered under this name so a process reset returns the state to its defaults.
const ProcessStateEntry g_processStateEntry{"FiducialState", &resetFiducialState};

void setFiducialWindows(FiducialWindows* windows) { g_windows = windows; }
FiducialWindows* fiducialWindows() { return g_windows; }

bool fiducialAxisEditable(const FiducialForm& form, int axis) {
  // X and Y are editable whenever the form is; Z needs three stage motors and W needs four.
  if (!form.Editable) return false;
  if (axis == 2) return stageMotorCount() >= 3;
  if (axis == 3) return stageMotorCount() >= 4;
  return true;
}

// ---- the Modify Fiducial Positions window ----

FiducialForm FiducialConfirmFiducials(bool editable) {
  const FiducialState& st = fiducialState();
  FiducialForm form;
  form.Editable = editable;
  form.Caption =
      (editable ? QStringLiteral("Enter Approximate Fiducial Positions For Fiducial Set ")
                : QStringLiteral("Fiducial Positions For Fiducial Set ")) +
      signBlank(st.WorkingSet);
  form.Description = st.WorkingDescription;
  for (int i = 0; i < 3; ++i)
    for (int a = 0; a < 4; ++a) form.Rows[i][a] = storedValueText(st.NewPoints[i][a]);
  return form;
}

bool FiducialUpdate(FiducialForm& form, int row) {
  // Only rows 0-2 are valid. Positions are read fresh, and only the stage's axes are overwritten,
  // so a missing W keeps its text.
  if (row < 0 || row > 2) return false;
  if (!RealTimeGetAllPositions()) return false;
  const std::array<float, 4> stage = currentStage();
  for (int a = 0; a < stageMotorCount(); ++a) form.Rows[row][a] = plainForm(stage[a]);
  return true;
}

bool FiducialSaveConfirm(const FiducialForm& form) {
  const QString title = QStringLiteral("FiducialSaveConfirm");
  FiducialPoints points{};
  for (int i = 0; i < 3; ++i) {
    for (int a = 0; a < 4; ++a) {
      // The first field that does not parse stops the save and is named by its trimmed text;
      // nothing is stored.
      const std::optional<float> value = typedNumber(form.Rows[i][a]);
      if (!value) {
        return failWarning(QStringLiteral("Fiducial position ") + form.Rows[i][a].trimmed() +
                               QStringLiteral(" is not a valid number"),
                           title);
      }
      points[i][a] = *value;
    }
  }
  const int axes = stageMotorCount();
  // With a W axis all three marks must share one rotation: 10, 10, 12 is refused.
  if (axes == 4 && (points[0][3] != points[1][3] || points[1][3] != points[2][3]))
    return failWarning(QStringLiteral("All W motor positions must be the same for a fiducial set"),
                       title);

  // Only X and Y always; Z and W where the stage has them.
  const int checked = std::max(axes, 2);
  // Bounds are checked only after every value parsed; the first point outside stops the save.
  for (int i = 0; i < 3; ++i) {
    for (int a = 0; a < checked; ++a) {
      if (!MiscMotorInBounds(stageMotor(a), points[i][a]))
        return failWarning(QStringLiteral("Fiducials position is out of stage limits"), title);
    }
  }

  // The working state changes only when every check passed.
  FiducialState& st = fiducialState();
  st.WorkingDescription = form.Description;
  st.NewPoints = points;
  return true;
}

// ---- supporting steps ----

bool FiducialInitializeFiducials(const FiducialPoints& points) {
  FiducialState& st = fiducialState();
  // Both copies start equal. Verification overwrites NewPoints, so OldPoints keeps the positions
  // the transform starts from.
  st.NewPoints = points;
  st.OldPoints = points;
  // One nonzero coordinate is enough; all zero is refused.
  for (const auto& p : points)
    for (float v : p)
      if (v != 0.0f) return true;
  return failWarning(
      QStringLiteral("Fiducials positions are all zero, unable to use these coordinates"),
      QStringLiteral("FiducialInitializeFiducials"));
}

bool FiducialVerifyFiducials(bool announce) {
  FiducialState& st = fiducialState();
  // Every mark is checked before any move, so a bad one stops the run before the stage moves.
  for (const auto& point : st.NewPoints)
    if (!MoveCheckStoredStage(point, QStringLiteral("FiducialVerifyFiducials"))) return false;
  for (int i = 0; i < 3; ++i) {
    if (!MoveLoadCurrent()) return false;
    MoveLoadStage(st.NewPoints[i]);
    if (!MoveStartMove(!announce)) return false;

    // The position timer drives the move; the wait keeps it running.
    const double interval = std::max(0.001, double(settings().RealTimeInterval));
    while (runFlags().MoveInProgress) {
      if (runFlags().CancelFlag) return false;
      if (!MiscDelay(interval, thePump().now())) return false;
    }
    // A move that ended short of its targets counts as failure, and the operator is not prompted.
    if (runFlags().CancelFlag || !moveArrived()) return false;

    const QString text = QStringLiteral("Please adjust the stage position for fiducial #") +
                         signBlank(i + 1) +
                         QStringLiteral(
                             " to the exact center of the alignment mark. Click OK or <enter> "
                             "when ready or click Cancel or <esc> to quit.");
    if (theOperator().stagePrompt(text, Mb::OkCancel, QStringLiteral("FiducialVerifyFiducial")) ==
        Answer::Cancel)
      return false;

    // The operator's centered position overwrites only the axes the stage has.
    if (!RealTimeGetAllPositions()) return false;
    const std::array<float, 4> stage = currentStage();
    for (int a = 0; a < stageMotorCount(); ++a) st.NewPoints[i][a] = stage[a];
  }

  // Three marks found on one line (or one spot) cannot carry a mount: the
  // fit refuses them before anything is transformed.
  std::array<float, 3> x{}, y{}, z{};
  for (int i = 0; i < 3; ++i) {
    x[i] = st.NewPoints[i][0];
    y[i] = st.NewPoints[i][1];
    z[i] = st.NewPoints[i][2];
  }
  const std::optional<PlaneFit> fit = Plan3dCalculate(x, y, z);
  if (!fit) return false;
  // The plane's c coefficient decides the tilt text.
  const QString tilt = Plan3dCalculateTilt(fit->c);
  // A tilted mount is reported, never refused.
  if (!tilt.isEmpty())
    theOperator().msgBox(tilt, Mb::Information, QStringLiteral("FiducialVerifyFiducials"));
  return true;
}

// ---- the Select Fiducial Set window's workflows ----

bool FiducialUpdateSets() {
  const std::optional<std::vector<FiducialSetEntry>> list = PositionFiducialSets();
  if (!list) return false;
  // The selected row is the index whose set matches the current set, or -1 when none does. The
  // window updates only when one is registered.
  int selected = -1;
  for (std::size_t i = 0; i < list->size(); ++i)
    if ((*list)[i].Set == fiducialState().CurrentFiducialSet) selected = static_cast<int>(i);
  if (FiducialWindows* w = fiducialWindows()) w->setSetList(*list, selected);
  return true;
}

bool FiducialMakeNewSet() {
  const QString title = QStringLiteral("FiducialMakeNewSet");
  const std::optional<int16_t> set = PositionGetNewSet();
  if (!set) return false;
  if (!RealTimeGetAllPositions()) return false;
  FiducialState& st = fiducialState();
  // A new set starts with all three marks at the current stage position, for the operator to edit.
  const std::array<float, 4> stage = currentStage();
  st.WorkingSet = *set;
  st.WorkingDescription = kNewSetDescription;
  st.NewPoints = {stage, stage, stage};
  if (!runModifyWindow(true, title)) return false;
  // Written only if the window confirmed; the set becomes current only after the write succeeds.
  if (!PositionFiducialWrite(*set, st.WorkingDescription, st.NewPoints)) return false;
  st.CurrentFiducialSet = *set;
  return FiducialUpdateSets();
}

bool FiducialView() {
  const QString title = QStringLiteral("FiducialView");
  const std::optional<int16_t> set = takeSelection(title);
  if (!set || !readWorkingSet(*set)) return false;
  (void)runModifyWindow(false, title);
  return true;
}

bool FiducialConfirm() {
  const QString title = QStringLiteral("FiducialConfirm");
  const std::optional<int16_t> set = takeSelection(title);
  if (!set || !readWorkingSet(*set)) return false;
  if (!runModifyWindow(true, title)) return false;
  const FiducialState& st = fiducialState();
  // The stored samples stay where they are: only the marks are corrected.
  if (!PositionFiducialReplace(*set, st.WorkingDescription, st.NewPoints)) return false;
  return FiducialUpdateSets();
}

bool FiducialVerify() {
  const QString title = QStringLiteral("FiducialVerify");
  const std::optional<int16_t> set = takeSelection(title);
  if (!set || !readWorkingSet(*set)) return false;
  FiducialState& st = fiducialState();
  // Sets OldPoints to the stored marks before the operator edits them and the stage finds them.
  if (!FiducialInitializeFiducials(st.NewPoints)) return false;
  // The stored marks serve as the approximate positions the stage drives to.
  if (!runModifyWindow(true, title)) return false;
  if (!FiducialVerifyFiducials(false)) return false;
  const std::optional<Trans3dTransform> t =
      Trans3dCalculateMatrixVector(st.OldPoints, st.NewPoints);
  if (!t) return false;
  // The found marks and every coordinate of the set's samples change together.
  if (!PositionFiducialTransform(*set, st.WorkingDescription, st.NewPoints, *t)) return false;
  return FiducialUpdateSets();
}

bool FiducialDelete() {
  const QString title = QStringLiteral("FiducialDelete");
  FiducialWindows* w = fiducialWindows();
  // Unlike takeSelection, the selected set is not made current before deletion.
  const std::optional<int16_t> set = w ? w->selectedSet() : std::nullopt;
  if (!set) return failWarning(QStringLiteral("No fiducial set is selected"), title);
  const std::optional<bool> referenced = PositionFiducialReferenced(*set);
  if (!referenced) return false;
  if (*referenced) {
    return failWarning(
        QStringLiteral("Fiducial set ") + signBlank(*set) +
            QStringLiteral(" is referenced by position samples in the position database. "
                           "Delete all samples referenced by this fiducial set before trying "
                           "to delete this fiducial set."),
        title);
  }
  if (!PositionFiducialDelete(*set)) return false;
  // New samples must not go on referencing marks that are gone.
  if (fiducialState().CurrentFiducialSet == *set) fiducialState().CurrentFiducialSet = 0;
  return FiducialUpdateSets();
}

bool FiducialSaveSelect(bool announce) {
  FiducialWindows* w = fiducialWindows();
  // No window or no selection gives 0, which means no fiducial set.
  const int16_t set = (w ? w->selectedSet() : std::nullopt).value_or(int16_t{0});
  fiducialState().CurrentFiducialSet = set;
  if (!announce) return true;
  const QString text = set != 0
                           ? QStringLiteral(
                                 "Subsequent manual and digitized sample positions will be "
                                 "referenced to fiducial set number ") +
                                 signBlank(set)
                           : QStringLiteral(
                                 "Subsequent manual and digitized sample positions will not be "
                                 "referenced to a fiducial set");
  theOperator().msgBox(text, Mb::Information, QStringLiteral("FiducialSaveSelect"));
  return true;
}

bool FiducialDeleteUnreferenced() {
  const QString title = QStringLiteral("FiducialDeleteUnreferenced");
  // Refreshes the list first, then reads it again for the loop.
  if (!FiducialUpdateSets()) return false;
  const std::optional<std::vector<FiducialSetEntry>> list = PositionFiducialSets();
  if (!list) return false;
  for (const FiducialSetEntry& entry : *list) {
    // Set numbers 0 or below are never offered.
    if (entry.Set <= 0) continue;
    const std::optional<bool> referenced = PositionFiducialReferenced(entry.Set);
    if (!referenced) return false;
    if (*referenced) continue;
    // No is the default button. No keeps the set and moves on; Cancel stops the pass, and
    // deletions already made stay done.
    const int answer = theOperator().msgBox(
        QStringLiteral("Fiducial set ") + signBlank(entry.Set) +
            QStringLiteral(" is not referenced by any position samples in the position database. "
                           "Do you want to delete this fiducial set?"),
        Mb::YesNoCancel | Mb::DefaultButton2, title);
    if (answer == Answer::Cancel) return false;
    if (answer == Answer::Yes) {
      if (!PositionFiducialDelete(entry.Set)) return false;
      if (fiducialState().CurrentFiducialSet == entry.Set) fiducialState().CurrentFiducialSet = 0;
    }
  }
  return FiducialUpdateSets();
}

// ---- position-file import ----

std::optional<Trans3dTransform> FiducialLoad(PositionSample& sample, FiducialPoints& points) {
  const QString title = QStringLiteral("FiducialLoad");
  const int answer = theOperator().msgBox(
      QStringLiteral("Do you want to transform the sample positions using sample fiducials for "
                     "position matrix transformation?"),
      Mb::YesNoCancel | Mb::DefaultButton2, title);
  if (answer == Answer::Cancel) return std::nullopt;
  // Any answer but Yes or Cancel keeps the file's coordinates: the sample references no set and
  // the identity transform is returned.
  if (answer != Answer::Yes) {
    sample.FiducialSet = 0;
    return trans3dIdentity();
  }

  // The file's marks become both old and new points, and a fresh set number is taken for them.
  if (!FiducialInitializeFiducials(points)) return std::nullopt;
  const std::optional<int16_t> set = PositionGetNewSet();
  if (!set) return std::nullopt;
  FiducialState& st = fiducialState();
  st.WorkingSet = *set;
  st.WorkingDescription = sample.FiducialSetDescription;
  if (!runModifyWindow(true, title)) return std::nullopt;
  if (!FiducialVerifyFiducials(true)) return std::nullopt;
  const std::optional<Trans3dTransform> t =
      Trans3dCalculateMatrixVector(st.OldPoints, st.NewPoints);
  if (!t) return std::nullopt;
  // The sample and the caller's points change only after a transform was found.
  sample.FiducialSet = st.WorkingSet;
  sample.FiducialSetDescription = st.WorkingDescription;
  points = st.NewPoints;
  return t;
}

}  // namespace zalto
