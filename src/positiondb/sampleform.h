#pragma once
// The Edit Position Sample window's model: its controls as typed, filled from
// a sample, checked in the window's order and saved.

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "positiondb/positionstore.h"

namespace zalto {

// One entry of the "Sample Setup Number" list: "12 description", Data 12.
struct SetupEntry {
  QString Text;
  int16_t Data = 0;
};
// The setups of an acquisition data file (kind "QUORVINA", table SamSetup).
[[nodiscard]] std::optional<std::vector<SetupEntry>> PositionEditGetSetupNumbers(
    const QString& file);

// The controls of the Edit Position Sample window as text, as typed.
struct EditSampleForm {
  int16_t FiducialSet = 0;  // the selected set's data; 0 none
  QString KiloVolts, TakeOff, BeamCurrent, BeamSize;
  bool UseColumnConditionString = false;
  QString ColumnConditionString;
  std::optional<int16_t> SelectedSetup;  // the selected list entry's data
  QString SetupNumberText;               // the typed number otherwise
  QString FileSetupName;
  QString FileSetupNumber;
  QString Magnification;
  std::array<QString, 4> BeamCenter;  // X, Y, Z, W
  QString Name;
  QString Description;
};
// Fills form from sample.
EditSampleForm PositionEditLoad(const PositionSample& sample);
// Checks form in the window's order (first failure shown and returned), then
// writes sample with PositionEditSample and sets the automate refresh flag.
[[nodiscard]] bool PositionEditSave(const EditSampleForm& form, PositionSample& sample);

}  // namespace zalto
