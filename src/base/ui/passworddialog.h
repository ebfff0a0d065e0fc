#pragma once
// The "Password Required" dialog: a text, a box that shows "*" for each
// character, OK and Cancel.

#include <QDialog>
#include <optional>

class QLineEdit;

namespace zalto {

class PasswordDialog : public QDialog {
  Q_OBJECT
 public:
  PasswordDialog(const QString& text, const QString& title, QWidget* parent = nullptr);
  QString password() const;

 private:
  QLineEdit* m_box = nullptr;
};

// Shows the dialog modally; the typed text on OK, nullopt on Cancel.
std::optional<QString> askPassword(const QString& text, const QString& title,
                                   QWidget* parent = nullptr);

}  // namespace zalto
