#include "instrument/ui/statuswindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

#include "base/operator.h"
#include "base/runflags.h"
#include "base/seams.h"
#include "base/ui/windowhelpers.h"
#include "base/underway.h"
#include "config/settingsreader.h"
#include "instrument/instrumentstate.h"

namespace zalto {

namespace {

const QString kPause = QStringLiteral("Pause");
const QString kContinue = QStringLiteral("Continue");

}  // namespace

StatusWindow::StatusWindow(QWidget* parent) : QWidget(parent, Qt::Window | Qt::Tool) {
  setObjectName(QStringLiteral("FormSTATUSAUTO"));
  setProperty("helpKey", QStringLiteral("FormSTATUSAUTO"));
  setWindowTitle(QStringLiteral("Automation Status"));
  setWindowModality(Qt::NonModal);
  MiscLoadIcon(*this);

  m_label = new QLabel(this);
  m_label->setObjectName(QStringLiteral("LabelStatus"));
  m_label->setMinimumWidth(420);
  // A run's progress: which sample and position, and the time left.
  m_progress = new QLabel(this);
  m_progress->setObjectName(QStringLiteral("LabelProgress"));
  m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
  m_cancel->setObjectName(QStringLiteral("CommandCancel"));
  m_pause = new QPushButton(kPause, this);
  m_pause->setObjectName(QStringLiteral("CommandPause"));
  connect(m_cancel, &QPushButton::clicked, this, &StatusWindow::cancel);
  connect(m_pause, &QPushButton::clicked, this, &StatusWindow::togglePause);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(m_cancel);
  buttons->addWidget(m_pause);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_label);
  layout->addWidget(m_progress);
  layout->addLayout(buttons);
}

StatusWindow::~StatusWindow() {
  if (instrumentState().statusView == this) setStatusView(nullptr);
}

void StatusWindow::showStatus(const QString& text) {
  // The settings may ask for it to stay above the other windows; they are
  // known only after start-up has read them.
  const bool onTop = settings().StatusAlwaysOnTop;
  if (onTop != windowFlags().testFlag(Qt::WindowStaysOnTopHint))
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
  m_label->setText(text);
  if (!isVisible()) {
    followOwner();
    if (!m_centred) {
      adjustSize();
      MiscCenterForm(*this);
      m_centred = true;
    }
    show();
  }
}

void StatusWindow::followOwner() {
  // The work was started from the active window (the Automate, Digitize or
  // Grid Minerals window, ...); a question box in front of it stands for the
  // window it asks for. Kept as the window system's transient owner only:
  // the main window still owns this window, so an owner closing never takes
  // it along.
  QWidget* owner = QApplication::activeWindow();
  while (owner && owner != this && owner->windowModality() != Qt::NonModal && owner->parentWidget())
    owner = owner->parentWidget()->window();
  if (!owner || owner == this || owner->windowModality() != Qt::NonModal)
    owner = parentWidget() ? parentWidget()->window() : nullptr;
  m_owner = owner;
  if (!windowHandle()) create();
  if (QWindow* handle = windowHandle())
    handle->setTransientParent(owner && owner->windowHandle() ? owner->windowHandle() : nullptr);
}

QWidget* StatusWindow::owner() const { return m_owner; }

void StatusWindow::hideStatus() { hide(); }

bool StatusWindow::statusVisible() const { return isVisible(); }

QString StatusWindow::text() const { return m_label->text(); }

void StatusWindow::showProgress(const QString& text) { m_progress->setText(text); }

QString StatusWindow::progressText() const { return m_progress->text(); }

bool StatusWindow::confirmCancel() const {
  return theOperator().msgBox(
             QStringLiteral("Are you sure you want to cancel the current automation action?"),
             Mb::YesNo | Mb::DefaultButton2, QStringLiteral("StatusAuto")) == Answer::Yes;
}

void StatusWindow::cancel() {
  if (runActive() && !confirmCancel()) return;
  requestStop();
}

// InterfaceBusy stays as it is: only the driver call that set it clears it,
// and the stop request alone ends every wait. The pause goes with the stop,
// or the held position tick would never act on it.
void StatusWindow::requestStop() {
  runFlags().PauseFlag = false;
  runFlags().CancelFlag = true;
  m_pause->setText(kPause);
}

void StatusWindow::togglePause() {
  const bool pausing = m_pause->text() == kPause;
  m_pause->setText(pausing ? kContinue : kPause);
  runFlags().PauseFlag = pausing;
}

void StatusWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A stop asked for before this showing belongs to what came before. Only the
  // showing clears it, not every activation: a cancel asked for in another
  // window must not be lost by a click here before the next tick.
  runFlags().CancelFlag = false;
  showPauseState();
}

bool StatusWindow::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) showPauseState();
  return QWidget::event(event);
}

void StatusWindow::showPauseState() { m_pause->setText(runFlags().PauseFlag ? kContinue : kPause); }

void StatusWindow::closeEvent(QCloseEvent* event) {
  // Only the operator's own close is asked about; the program closing it is not.
  if (event->spontaneous() && moveOrRunActive()) {
    if (!confirmCancel()) {
      event->ignore();
      return;
    }
    requestStop();
  }
  event->accept();
}

void StatusWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    requestStop();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace zalto
