#pragma once
// The Add Standards to Run window (FormADDSTD): the standards of the standard
// database on the left, the run's standards and the ones added here on the
// right. The window renders an AddStandardsModel; its buttons run the model's
// operations, and what the lists show is never read back as data.

#include <QDialog>

#include "positiondb/standards.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace zalto {

class AddStandardsDialog final : public QDialog {
  Q_OBJECT
 public:
  explicit AddStandardsDialog(QWidget* parent = nullptr);

  AddStandardsModel& model() { return m_model; }
  // Redraws both lists from the model.
  void render();

  // The buttons.
  void add();
  void remove();
  void save();

  // Whether the window closed after a failure (a Cancel that could not
  // restore the run).
  bool failed() const { return m_failed; }

  // Escape and Cancel: the window closes, then the run is restored.
  void reject() override;

 private:
  void availableSelectionChanged();
  void currentSelectionChanged();

  AddStandardsModel m_model;
  bool m_rendering = false;
  bool m_failed = false;

  QListWidget* m_available = nullptr;
  QListWidget* m_current = nullptr;
  QPushButton* m_add = nullptr;
  QPushButton* m_remove = nullptr;
  QPushButton* m_ok = nullptr;
  QPushButton* m_cancel = nullptr;
};

// StagFormAddStandards' window: shows the model AddStdLoad has filled, modal,
// and leaves the window's lists in it. True when it closed without a failure
// (OK or Cancel); false when Cancel could not restore the run.
[[nodiscard]] bool showAddStandardsWindow(QWidget* parent, AddStandardsModel& loaded);

}  // namespace zalto
