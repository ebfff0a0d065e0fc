#pragma once
// Fiducial workflows: making, viewing, modifying, confirming and deleting
// fiducial sets, finding the marks on the stage, and the import path of
// position files that carry their own marks.
//
// The two windows are reached through FiducialWindows (the Select Fiducial Set
// window's list, and the modal Modify Fiducial Positions window); the windows
// register it, tests script it.

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "fiducial/fiducialtable.h"
#include "transform/trans3d.h"

namespace zalto {

struct PositionSample;

struct FiducialState {
  // The set every sample digitized from now on references; 0 none.
  int16_t CurrentFiducialSet = 0;
  // Scratch of the workflows: the set acted on and its marks.
  int16_t WorkingSet = 0;
  QString WorkingDescription;
  FiducialPoints OldPoints{};  // as stored
  FiducialPoints NewPoints{};  // as found now
};

FiducialState& fiducialState();
void resetFiducialState();

// What the Modify Fiducial Positions window edits: the description and the
// three rows as text.
struct FiducialForm {
  QString Caption;  // the frame caption
  QString Description;
  std::array<std::array<QString, 4>, 3> Rows;  // X, Y, Z, W of marks 1..3
  bool Editable = false;
};

// Whether the box of axis (0 X .. 3 W) may be edited: never in a read-only
// form; Z needs 3 stage motors and W 4.
bool fiducialAxisEditable(const FiducialForm& form, int axis);

class FiducialWindows {
 public:
  virtual ~FiducialWindows() = default;
  // Shows the Modify Fiducial Positions window modally on form; true when the
  // operator pressed OK and FiducialSaveConfirm accepted (form then holds the
  // accepted texts), false on Cancel. The window's OK calls
  // FiducialSaveConfirm and stays open while it refuses. A read-only form's
  // answer is not used.
  virtual bool confirmFiducials(FiducialForm& form) = 0;
  // The Select Fiducial Set window's list: entries, and the entry selected.
  virtual void setSetList(const std::vector<FiducialSetEntry>& entries, int selected) {
    (void)entries;
    (void)selected;
  }
  // The set of the selected list entry; nullopt when none is selected.
  virtual std::optional<int16_t> selectedSet() { return std::nullopt; }
};

// Not owned; nullptr unregisters. With none registered the workflows that
// need the Modify window fail with an error box.
void setFiducialWindows(FiducialWindows* windows);
FiducialWindows* fiducialWindows();

// ---- the Modify Fiducial Positions window ----
// Fills the form from the working set and the new points.
FiducialForm FiducialConfirmFiducials(bool editable);
// Row r (0..2) becomes the current stage X, Y, Z, W.
[[nodiscard]] bool FiducialUpdate(FiducialForm& form, int row);
// OK: the checks (equal W with 4 motors, stage limits), then the description
// and the rows into the working state. False after its warning.
[[nodiscard]] bool FiducialSaveConfirm(const FiducialForm& form);

// ---- supporting steps ----
[[nodiscard]] bool FiducialInitializeFiducials(const FiducialPoints& points);
// Drives to each new mark, waits for the operator to centre it, reads it
// back; then the plane fit's tilt report. announce false moves quietly.
[[nodiscard]] bool FiducialVerifyFiducials(bool announce);

// ---- the Select Fiducial Set window's workflows ----
[[nodiscard]] bool FiducialUpdateSets();
[[nodiscard]] bool FiducialMakeNewSet();
[[nodiscard]] bool FiducialView();     // "View"
[[nodiscard]] bool FiducialConfirm();  // "Modify"
[[nodiscard]] bool FiducialVerify();   // "Confirm"
[[nodiscard]] bool FiducialDelete();
[[nodiscard]] bool FiducialSaveSelect(bool announce);
[[nodiscard]] bool FiducialDeleteUnreferenced();

// ---- position-file import ----
// Asks whether to transform; on Yes finds the file's marks and returns the
// transformation (sample's set and description set, points replaced by the
// found marks). nullopt on Cancel or failure; identity with set 0 on No.
[[nodiscard]] std::optional<Trans3dTransform> FiducialLoad(PositionSample& sample,
                                                           FiducialPoints& points);

}  // namespace zalto
