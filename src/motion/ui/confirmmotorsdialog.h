#pragma once
// The Confirm Motors and Crystal Positions dialog, shown once at start-up:
// the operator confirms or corrects where every motor is and which crystal
// each tunable spectrometer holds before the program trusts them.
//
// Controls (object names): FrameStage with LabelStage0..3 and
// TextStage0..3 (X, Y, Z, W); FrameSpectrometer with LabelSpectrometer0..5,
// ComboCrystal0..5 and TextSpectrometer0..5 (spectrometers 1 to 6);
// CommandOK (default) and CommandCancel.
//
// The reading and checking of the values is kept apart from the widgets so
// it can be tested on its own: confirmMotorsLoad gathers what the dialog
// shows, confirmMotorsSave checks and applies what the operator confirmed.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

#include "config/tables.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace zalto {

inline constexpr int ConfirmStageBoxes = 4;
inline constexpr int ConfirmSpectrometerColumns = 6;

// What the dialog shows and what the operator confirms. Index = motor number
// (1 to T+S) for the positions, tunable spectrometer number (1 to T) for the
// crystals.
struct ConfirmMotorsValues {
  std::array<QString, MaxMotors + 1> positionText{};
  std::array<QString, MaxMotors + 1> label{};
  // The crystal list of each tunable spectrometer and its selected entry
  // (-1 when the list is empty).
  std::array<QStringList, MaxMotors + 1> crystals{};
  std::array<int, MaxMotors + 1> selectedCrystal{};
};

// The motor's position as the confirm and move windows show it: the rotation
// motor as a whole number, every other motor in the auto format.
QString confirmMotorsPositionText(int motor, float position);

// The warnings of the save, exact.
QString confirmMotorsOutOfRangeText(int motor, float value);
QString confirmMotorsNotANumberText(int motor, const QString& text);

// MoveLoad without the widgets: the crystals of the motor-position file, then
// each spectrometer's crystal from the instrument; the labels, positions and
// crystal lists to show. nullopt after the failing step's own message.
[[nodiscard]] std::optional<ConfirmMotorsValues> confirmMotorsLoad();

// MoveSave without the widgets. positionText per motor 1 to T+S, crystal per
// tunable spectrometer 1 to T (empty: the spectrometer keeps its crystal).
// A box that is not a number is refused before anything changes; otherwise
// each motor in turn is checked against its limits and redefined, stopping
// at the first value out of range (earlier motors stay redefined); then the
// crystals are taken and the motor-position file is written. A box still
// showing shownText (what the load wrote) keeps the motor's exact position,
// so confirming does not round it to the shown digits. false after the
// warning or the failing step's own message.
[[nodiscard]] bool confirmMotorsSave(const std::array<QString, MaxMotors + 1>& positionText,
                                     const std::array<QString, MaxMotors + 1>& crystal,
                                     const std::array<QString, MaxMotors + 1>& shownText = {});

class ConfirmMotorsDialog : public QDialog {
  Q_OBJECT
 public:
  explicit ConfirmMotorsDialog(QWidget* parent = nullptr);

  // Fills the dialog from the current positions and crystals; false after
  // the failing step's own message.
  [[nodiscard]] bool MoveLoad();
  // Checks and applies the boxes; false (the dialog stays open) after the
  // warning or the failing step's own message.
  [[nodiscard]] bool MoveSave();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void crystalChosen(int column);
  void okClicked();

  std::array<QLabel*, ConfirmStageBoxes> m_stageLabels{};
  std::array<QLineEdit*, ConfirmStageBoxes> m_stageBoxes{};
  std::array<QLabel*, ConfirmSpectrometerColumns> m_specLabels{};
  std::array<QComboBox*, ConfirmSpectrometerColumns> m_crystals{};
  std::array<QLineEdit*, ConfirmSpectrometerColumns> m_specBoxes{};
  // Set while MoveLoad fills the crystal lists, which is no operator's choice.
  bool m_loading = false;
  // The position texts as loaded, per motor.
  std::array<QString, MaxMotors + 1> m_shown{};
};

// RecalbConfirmCrystalMotorPositions' window: loads the dialog and shows it
// modally. true on OK; false on Cancel (no message) or after a failed load.
[[nodiscard]] bool showConfirmMotorsDialog(QWidget* parent = nullptr);

}  // namespace zalto
