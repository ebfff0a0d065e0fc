#pragma once
// The two countdown confirm dialogs ("Confirm Positions"): the confirmation
// run's (FormCONFIRM), with the sample line and a process timer of its own,
// and the grid-minerals run's (FormCONFIRM2), without either. The operator
// adjusts the stage while "Time remaining" counts down; OK, Enter or the
// countdown's end accepts the position, Cancel or Escape ends the run.
//
// Controls (object names): LabelSample (FormCONFIRM only), LabelMessage,
// LabelTimeRemaining ("Time remaining"), LabelCountdown, CommandFaraday,
// CommandPause, CommandCancel (cancel key), CommandOK (default).
//
// The dialog is modal and is shown from inside a position-timer tick; its
// own timers run in the dialog's event loop, while the position tick is held
// by its guard until the dialog has closed.

#include <QDialog>
#include <QTimer>

#include "automation/confirmhooks.h"
#include "automation/countdown.h"

class QLabel;
class QPushButton;

namespace zalto {

class ConfirmDialog final : public QDialog {
  Q_OBJECT
 public:
  enum class Kind { Position, GridPosition };
  explicit ConfirmDialog(Kind kind, QWidget* parent = nullptr);

  // AutomateLoadConfirm's line ("Un    3 name"); FormCONFIRM only.
  void setSampleLine(const QString& line);

  // Centred and modal until OK, Cancel or the countdown's end.
  ConfirmOutcome run();

  const Countdown& countdown() const { return m_countdown; }
  QTimer* countdownTimer() { return &m_countdownTimer; }
  // nullptr for FormCONFIRM2.
  QTimer* processTimer() { return m_kind == Kind::Position ? &m_processTimer : nullptr; }

  // The timers' ticks, callable from tests. The countdown holds while a help
  // window opened over the dialog (F1) is shown.
  void countdownTick();
  void processTick();
  // Pause/Continue (AutomateToggleDelayTimer).
  void togglePause();

  // Cancel, Escape and the close box: CancelFlag is set.
  void reject() override;
  void done(int result) override;

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void activated();
  void faradayClicked();
  bool helpOpen() const;

  Kind m_kind;
  Countdown m_countdown;
  QTimer m_countdownTimer;
  QTimer m_processTimer;
  bool m_started = false;
  bool m_inProcessTick = false;
  QLabel* m_sample = nullptr;
  QLabel* m_countdownLabel = nullptr;
  QPushButton* m_faraday = nullptr;
  QPushButton* m_pause = nullptr;
  QPushButton* m_cancel = nullptr;
  QPushButton* m_ok = nullptr;
};

// Shows the dialog of kind over the active window, which may go while the
// dialog waits (and takes the dialog with it): that ends the dialog as Cancel
// does. Cancel also sets CancelFlag. The program's wiring installs it into
// confirmHooks().
ConfirmOutcome showConfirmDialog(ConfirmDialog::Kind kind, const QString& sampleLine);

}  // namespace zalto
