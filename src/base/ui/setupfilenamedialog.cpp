/*
 * A modal dialog that asks for a setup file name, with a text box filled with the initial name and
 * a Browse button that can replace it. Focus on the text box selects its whole text, deferred
 * through the dialog's event filter. askSetupFileName builds the dialog, centres it, runs it, and
 * hands back the box's text only when the dialog is accepted.
 */
#include "base/ui/setupfilenamedialog.h"

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "base/filedialogs.h"
#include "base/ui/windowhelpers.h"

namespace zalto {

SetupFileNameDialog::SetupFileNameDialog(const QString& initial, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("FormSETUPRUNLoadFileSetup"));
  setProperty("helpKey", QStringLiteral("FormSETUPRUNLoadFileSetup"));
  setWindowTitle(QStringLiteral("Setup File Name"));
  setModal(true);

  auto* frame = new QGroupBox(QStringLiteral("Enter Analytical Setup File Name"), this);
  frame->setObjectName(QStringLiteral("Frame1"));
  auto* label = new QLabel(QStringLiteral("Setup File Name"), frame);
  label->setObjectName(QStringLiteral("Label1"));
  m_text = new QLineEdit(initial, frame);
  m_text->setObjectName(QStringLiteral("TextSetupFileName"));
  // The filter lets eventFilter see the box's focus-in events.
  m_text->installEventFilter(this);
  auto* browse = new QPushButton(QStringLiteral("Browse"), frame);
  browse->setObjectName(QStringLiteral("CommandBrowse"));
  connect(browse, &QPushButton::clicked, this, &SetupFileNameDialog::browse);
  auto* row = new QHBoxLayout;
  row->addWidget(m_text, 1);
  row->addWidget(browse);
  auto* frameLayout = new QVBoxLayout(frame);
  frameLayout->addWidget(label);
  frameLayout->addLayout(row);

  // The helper already makes OK the default button and wires Cancel to reject, so only OK is
  // connected here.
  const OkCancelRow buttons = makeOkCancelRow(*this);
  connect(buttons.ok, &QPushButton::clicked, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(frame);
  layout->addLayout(buttons.row);
  setMinimumWidth(460);
}

QString SetupFileNameDialog::fileName() const { return m_text->text(); }

void SetupFileNameDialog::browse() {
  const auto chosen = IOGetMDBFileName(2, m_text->text());
  // An empty result, as when the file dialog is cancelled, leaves the typed name as it was.
  if (chosen) m_text->setText(*chosen);
}

bool SetupFileNameDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_text && event->type() == QEvent::FocusIn) {
    // After the focus change settles, or the click would undo the selection.
    QTimer::singleShot(0, m_text, [this] { MiscSelectText(m_text); });
  }
  // The filter never consumes an event, so the box still takes the focus-in itself.
  return QDialog::eventFilter(watched, event);
}

std::optional<QString> askSetupFileName(const QString& initial, QWidget* parent) {
  SetupFileNameDialog dialog(initial, parent);
  MiscCenterForm(dialog);
  // Any result but Accepted, including closing the window, gives nullopt; an accepted name is
  // returned as typed, untrimmed and possibly empty.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.fileName();
}

}  // namespace zalto
