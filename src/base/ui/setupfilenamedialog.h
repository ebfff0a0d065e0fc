#pragma once
// The Setup File Name dialog (FormSETUPRUNLoadFileSetup): the automation's
// file-setup command asks here for the analytical setup database.

#include <QDialog>
#include <optional>

class QLineEdit;

namespace zalto {

class SetupFileNameDialog : public QDialog {
  Q_OBJECT
 public:
  explicit SetupFileNameDialog(const QString& initial, QWidget* parent = nullptr);
  QString fileName() const;
  // Browse: the database dialog for an existing acquisition database.
  void browse();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* m_text = nullptr;
};

// Shows the dialog; the name on OK, nullopt on Cancel.
std::optional<QString> askSetupFileName(const QString& initial, QWidget* parent = nullptr);

}  // namespace zalto
