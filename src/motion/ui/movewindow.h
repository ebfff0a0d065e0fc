#pragma once
// The Move Motors and Crystals window (FormMOVE): stage and spectrometer
// targets, crystals, element and X-ray line entry, arrows with an increment,
// the Faraday cup, Free/Clear and the jogs. The window only reads the
// engine's state and fills and starts its request; the moves themselves run
// in the position timer.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <optional>

#include "base/runflags.h"
#include "motion/moveengine.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace zalto {

inline constexpr int MoveWindowStageBoxes = 4;
inline constexpr int MoveWindowSpecColumns = 6;

// What the operator typed and chose, as the request is built from it.
struct MoveWindowEntries {
  std::array<QString, MoveWindowStageBoxes> stageTargets;  // X, Y, Z, W
  std::array<QString, MoveWindowSpecColumns> specTargets;
  // The selected crystal of each column; empty when its list has no entries.
  std::array<QString, MoveWindowSpecColumns> specCrystals;
};

// Builds the move request from the window's entries. A target that is not a
// number is refused with a warning naming the motor and leaves the request
// as it was: a typing slip must never send a motor to 0.
[[nodiscard]] bool MoveGetMotorCrystalText(const MoveWindowEntries& entries);

// The spectrometer position of an element's line on a crystal, for the
// spectrometer in column + 1; nullopt when element, line or crystal is
// unknown, the calculation fails, or the position lies outside the motor's
// limits.
std::optional<float> MoveXrayPosition(int column, const QString& element, const QString& line,
                                      const QString& crystal);

// The caption of a Faraday button (the move window's, the stage map's, the
// confirm dialog's) from BeamOn and FaradayCupPresent: "Insert Faraday" or
// "Blank Beam" while the beam is on, "Remove Faraday" or "UnBlank Beam" while
// it is off. Disabled when FaradayStagePresent; left alone during a quiet move.
void MoveUpdateFaraday(QPushButton& button);

// One click of the increment arrows.
float MoveIncrementStep(float increment, bool up);
QString MoveIncrementText(float increment);
// A motor position as the target boxes show it.
QString MovePositionText(int motor);

class MoveWindow final : public QWidget, public MoveView, public RunStateView {
  Q_OBJECT
 public:
  explicit MoveWindow(QWidget* parent = nullptr);
  ~MoveWindow() override;

  // The increment kept between openings of the window; 0 before the first.
  static float& increment();

  // Reads the positions (unless something is running) and refills the
  // window, as every activation does.
  void activate();
  // MoveLoadMove: refills crystals, elements, labels and positions.
  void loadMove();
  // MoveSetEnables.
  void setEnables() override;
  // MoveUpdateFaraday of this window.
  void updateFaradayButtons() override;
  void moveFinished() override;
  // RunStateView: the whole window waits while a run is active.
  void runStateChanged(bool running) override;

  // MoveElementUpdate and MoveXrayUpdate of a column.
  void elementUpdate(int column);
  void xrayUpdate(int column);

  MoveWindowEntries entries() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void go();
  void insertFaraday();
  void updatePositions();
  void freeClear();
  void jog(int mode);
  void arrow(int motor, bool up);
  void incrementArrow(bool up);
  void crystalChosen(int column);
  void updateForm();
  void showIncrement();

  QLabel* m_stageLabels[MoveWindowStageBoxes] = {};
  QLineEdit* m_stageTargets[MoveWindowStageBoxes] = {};
  QLabel* m_specLabels[MoveWindowSpecColumns] = {};
  QComboBox* m_crystals[MoveWindowSpecColumns] = {};
  QLineEdit* m_specTargets[MoveWindowSpecColumns] = {};
  QComboBox* m_elements[MoveWindowSpecColumns] = {};
  QComboBox* m_xrays[MoveWindowSpecColumns] = {};
  QToolButton* m_xUp = nullptr;
  QToolButton* m_xDown = nullptr;
  QToolButton* m_yUp = nullptr;
  QToolButton* m_yDown = nullptr;
  QLineEdit* m_increment = nullptr;
  QToolButton* m_incrementUp = nullptr;
  QToolButton* m_incrementDown = nullptr;
  QCheckBox* m_stageBacklash = nullptr;
  QCheckBox* m_specBacklash = nullptr;
  QPushButton* m_go = nullptr;
  QPushButton* m_faraday = nullptr;
  QPushButton* m_update = nullptr;
  QPushButton* m_freeClear = nullptr;
  QPushButton* m_jogStage = nullptr;
  QPushButton* m_jogSpecs = nullptr;
  QPushButton* m_positions = nullptr;
  QPushButton* m_stage = nullptr;
  QPushButton* m_close = nullptr;
  bool m_loading = false;
};

// Opens the window (modeless), creating it on first use; it deletes itself
// when closed.
MoveWindow* showMoveWindow(QWidget* parent);
// The open window, or nullptr.
MoveWindow* moveWindow();

}  // namespace zalto
