/*
 * Builds the modal password dialog and reads back what was typed. askPassword runs the dialog on
 * the stack and takes the text from the line edit after exec returns, while the dialog still
 * exists.
 */
#include "base/ui/passworddialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/ui/windowhelpers.h"

namespace zalto {

PasswordDialog::PasswordDialog(const QString& text, const QString& title, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("FormPASSWORD"));
  setProperty("helpKey", QStringLiteral("FormPASSWORD"));
  setWindowTitle(title);
  setModal(true);
  auto* label = new QLabel(text, this);
  label->setObjectName(QStringLiteral("LabelText"));
  label->setWordWrap(true);
  m_box = new QLineEdit(this);
  m_box->setObjectName(QStringLiteral("TextPassword"));
  m_box->setEchoMode(QLineEdit::Password);
  // Nothing typed here may reach an input method's history or the clipboard.
  m_box->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
  const OkCancelRow buttons = makeOkCancelRow(*this);
  // OK accepts. Any other end, such as Escape, leaves exec short of Accepted, and askPassword then
  // returns nullopt.
  connect(buttons.ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(m_box);
  layout->addLayout(buttons.row);
  setMinimumWidth(420);
}

QString PasswordDialog::password() const { return m_box->text(); }

std::optional<QString> askPassword(const QString& text, const QString& title, QWidget* parent) {
  PasswordDialog dialog(text, title, parent);
  MiscCenterForm(dialog);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  // OK with an empty box returns an empty string, not nullopt.
  return dialog.password();
}

}  // namespace zalto
