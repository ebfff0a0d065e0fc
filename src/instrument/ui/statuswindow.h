#pragma once
// The Automation Status window (FormSTATUSAUTO): a one-line status label,
// "Cancel" and "Pause"/"Continue". It never holds up the rest of the program;
// the instrument layer, the move engine and the automation write their
// progress into it through the StatusView they see.

#include <QPointer>
#include <QWidget>

#include "instrument/realtime.h"

class QLabel;
class QPushButton;

namespace zalto {

class StatusWindow : public QWidget, public StatusView {
  Q_OBJECT
 public:
  explicit StatusWindow(QWidget* parent = nullptr);
  ~StatusWindow() override;

  // StatusView
  void showStatus(const QString& text) override;
  void hideStatus() override;
  bool statusVisible() const override;
  void showProgress(const QString& text) override;

  QString text() const;
  QString progressText() const;
  QPushButton* cancelButton() const { return m_cancel; }
  QPushButton* pauseButton() const { return m_pause; }

  void cancel();
  void togglePause();

  // The window this one stays above while shown: the window that was active
  // when it was shown (past any question box in front of it), else the main
  // window. Null before the first showing.
  QWidget* owner() const;

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // During a run a stop is asked for first; true when it may go ahead.
  bool confirmCancel() const;
  // What a stop does here: PauseFlag cleared, CancelFlag set.
  void requestStop();
  // The Pause button's caption from PauseFlag.
  void showPauseState();
  // Takes the active window as the owner it stays above.
  void followOwner();

  QLabel* m_label = nullptr;
  QLabel* m_progress = nullptr;
  QPushButton* m_cancel = nullptr;
  QPushButton* m_pause = nullptr;
  bool m_centred = false;
  QPointer<QWidget> m_owner;
};

}  // namespace zalto
