/*
 * Runs the modal confirmation shown during a run: the operator adjusts the stage and clicks OK, or
 * the countdown seeded from AutomateConfirmDelay accepts on its own. showConfirmDialog builds the
 * dialog over the active window, sets the sample line, runs it through exec and deletes it. Two
 * timers start on the first show: the countdown timer ticks Countdown, and for the Position kind
 * only the process timer drives the move engine and refreshes the Faraday button. done stops both
 * timers on every way out, and a Cancel outcome sets the run's CancelFlag.
 */
#include "automation/ui/confirmdialog.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "base/runflags.h"
#include "base/tickguard.h"
#include "base/ui/helpviewer.h"
#include "base/ui/windowhelpers.h"
#include "config/settingsreader.h"
#include "motion/moveengine.h"
#include "motion/ui/movewindow.h"

namespace zalto {

namespace {

const QString kPause = QStringLiteral("Pause");
const QString kContinue = QStringLiteral("Continue");
constexpr int kProcessMilliseconds = 1000;

}  // namespace

ConfirmDialog::ConfirmDialog(Kind kind, QWidget* parent)
    : QDialog(parent), m_kind(kind), m_countdown(settings().AutomateConfirmDelay) {
  // The Position kind is the only one with a sample label; the form name serves both as object
  // name and help key.
  const QString form =
      kind == Kind::Position ? QStringLiteral("FormCONFIRM") : QStringLiteral("FormCONFIRM2");
  setObjectName(form);
  setProperty("helpKey", form);
  setWindowTitle(QStringLiteral("Confirm Positions"));
  setModal(true);
  MiscLoadIcon(*this);

  if (kind == Kind::Position) {
    m_sample = new QLabel(this);
    m_sample->setObjectName(QStringLiteral("LabelSample"));
    m_sample->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_sample->setTextFormat(Qt::PlainText);
  }
  auto* message =
      new QLabel(QStringLiteral("Please adjust the sample stage position and click OK when "
                                "ready. If you need more time click the Pause button."),
                 this);
  message->setObjectName(QStringLiteral("LabelMessage"));
  // A fixed width gives the wrapped text one height, known before the first
  // show, so the dialog is centred at its final size.
  message->setWordWrap(true);
  message->setFixedWidth(380);
  auto* remaining = new QLabel(QStringLiteral("Time remaining"), this);
  remaining->setObjectName(QStringLiteral("LabelTimeRemaining"));
  remaining->setAlignment(Qt::AlignHCenter);
  m_countdownLabel = new QLabel(m_countdown.text(), this);
  m_countdownLabel->setObjectName(QStringLiteral("LabelCountdown"));
  QFont big = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  big.setPointSizeF(big.pointSizeF() * 1.5);
  big.setBold(true);
  m_countdownLabel->setFont(big);
  m_countdownLabel->setAlignment(Qt::AlignHCenter);
  m_countdownLabel->setTextFormat(Qt::PlainText);

  // Every button loses auto-default, so with OK as the only default Enter always accepts, even
  // with the focus on Pause.
  const auto button = [this](const QString& name, const QString& caption) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    // Enter is OK's whichever button has the focus (the focus rests on Pause).
    b->setAutoDefault(false);
    return b;
  };
  m_faraday = button(QStringLiteral("CommandFaraday"), QStringLiteral("Faraday Out"));
  m_pause = button(QStringLiteral("CommandPause"), kPause);
  m_cancel = button(QStringLiteral("CommandCancel"), QStringLiteral("Cancel"));
  m_ok = button(QStringLiteral("CommandOK"), QStringLiteral("OK"));
  m_ok->setDefault(true);
  connect(m_faraday, &QPushButton::clicked, this, &ConfirmDialog::faradayClicked);
  connect(m_pause, &QPushButton::clicked, this, &ConfirmDialog::togglePause);
  connect(m_cancel, &QPushButton::clicked, this, &ConfirmDialog::reject);
  connect(m_ok, &QPushButton::clicked, this, &ConfirmDialog::accept);

  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {m_faraday, m_pause, m_cancel, m_ok}) buttons->addWidget(b);
  auto* layout = new QVBoxLayout(this);
  if (m_sample) layout->addWidget(m_sample);
  layout->addWidget(message);
  layout->addSpacing(8);
  layout->addWidget(remaining);
  layout->addWidget(m_countdownLabel);
  layout->addSpacing(8);
  layout->addLayout(buttons);
  // SetFixedSize pins the dialog to the layout's size hint, so the operator cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  m_countdownTimer.setObjectName(QStringLiteral("TimerCountdown"));
  m_countdownTimer.setInterval(Countdown::TickMilliseconds);
  connect(&m_countdownTimer, &QTimer::timeout, this, &ConfirmDialog::countdownTick);
  m_processTimer.setObjectName(QStringLiteral("TimerProcess"));
  m_processTimer.setInterval(kProcessMilliseconds);
  connect(&m_processTimer, &QTimer::timeout, this, &ConfirmDialog::processTick);
}

void ConfirmDialog::setSampleLine(const QString& line) {
  if (m_sample) m_sample->setText(line);
}

// adjustSize runs before centring so MiscCenterForm works with the final size; any exec result but
// Accepted, a window close included, counts as Cancel.
ConfirmOutcome ConfirmDialog::run() {
  adjustSize();
  MiscCenterForm(*this);
  return exec() == QDialog::Accepted ? ConfirmOutcome::Ok : ConfirmOutcome::Cancel;
}

bool ConfirmDialog::helpOpen() const {
  // F1 opens the help over this dialog as a window of its own: the position
  // must not be taken while the operator reads it.
  const auto viewers = findChildren<HelpViewer*>();
  return std::any_of(viewers.begin(), viewers.end(),
                     [](const HelpViewer* v) { return v->isVisible(); });
}

// While a help viewer is visible each tick is dropped whole, so the remaining time stays put; a
// tick that ends the countdown accepts just as OK would.
void ConfirmDialog::countdownTick() {
  if (helpOpen()) return;
  if (m_countdown.tick() == Countdown::Tick::Close) {
    accept();
    return;
  }
  m_countdownLabel->setText(m_countdown.text());
}

// What the main window's process timer does, and this dialog's Faraday
// button with the others.
void ConfirmDialog::processTick() {
  // A tick that starts while an earlier one is still inside this method finds the guard false and
  // does nothing; when MoveProcessTick returns false the Faraday caption is left as it was.
  const TickGuard guard(m_inProcessTick);
  if (!guard) return;
  if (!MoveProcessTick()) return;
  MoveUpdateFaraday(*m_faraday);
}

void ConfirmDialog::togglePause() {
  // Pausing stops the timer, so the countdown holds its value; continuing restarts it from there,
  // and the caption swaps between Pause and Continue.
  const bool pausing = !m_countdown.paused();
  m_countdown.setPaused(pausing);
  if (pausing)
    m_countdownTimer.stop();
  else
    m_countdownTimer.start();
  m_pause->setText(pausing ? kContinue : kPause);
}

void ConfirmDialog::faradayClicked() {
  MoveFaradayButton();
  MoveUpdateFaraday(*m_faraday);
}

void ConfirmDialog::reject() {
  // The flag is set before the dialog closes, whether through Cancel, Escape or the close box.
  runFlags().CancelFlag = true;
  QDialog::reject();
}

// Accept and reject both end here, so stopping the timers here keeps any tick from reaching a
// finished dialog.
void ConfirmDialog::done(int result) {
  m_countdownTimer.stop();
  m_processTimer.stop();
  QDialog::done(result);
}

bool ConfirmDialog::event(QEvent* event) {
  // The base class handles the event first; activation work follows only afterwards.
  const bool handled = QDialog::event(event);
  if (event->type() == QEvent::WindowActivate) activated();
  return handled;
}

void ConfirmDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // m_started makes the start happen once: a later show neither resets the countdown nor restarts
  // the timers.
  if (!m_started) {
    // Loaded: the countdown starts, not paused, with the process timer.
    m_started = true;
    m_countdownLabel->setText(m_countdown.text());
    m_countdownTimer.start();
    if (m_kind == Kind::Position) m_processTimer.start();
  }
  // Activation is not reported everywhere (offscreen): the first show counts.
  activated();
}

void ConfirmDialog::activated() {
  MoveUpdateFaraday(*m_faraday);
  m_pause->setFocus(Qt::ActiveWindowFocusReason);
}

ConfirmOutcome showConfirmDialog(ConfirmDialog::Kind kind, const QString& sampleLine) {
  // The QPointer turns null if the dialog is destroyed while exec runs, and deleting a null
  // pointer does nothing.
  QPointer<ConfirmDialog> dialog = new ConfirmDialog(kind, QApplication::activeWindow());
  dialog->setSampleLine(sampleLine);
  const ConfirmOutcome outcome = dialog->run();
  delete dialog.data();
  // A countdown that closes accepts, so only an operator's cancel or close reaches here.
  if (outcome == ConfirmOutcome::Cancel) runFlags().CancelFlag = true;
  return outcome;
}

}  // namespace zalto
