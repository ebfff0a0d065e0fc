#pragma once
// The Position Database window (FormPOSITION): a browser of the samples in the
// position database, their points and setups, from which the stage is sent to
// a stored point. The window renders a SampleWindowModel and hands it to the
// position operations; what it shows is never read back as data.

#include <QDialog>
#include <functional>

#include "base/runflags.h"
#include "positiondb/samplewindow.h"
#include "positiondb/ui/samplelistviews.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QToolButton;

namespace zalto {

class PositionWindow final : public QDialog, public RunStateView {
  Q_OBJECT
 public:
  explicit PositionWindow(QWidget* parent = nullptr);

  // What "Stage" does: the stage map window, which lives in a folder above
  // this one; installed at start (nothing happens without it).
  static std::function<void(QWidget*)>& stageMapOpener();

  // PositionLoad: creates or upgrades the file, selects the option of the
  // last sample added and lists its samples.
  void load();
  // What an activation does: a list gone stale since a sample was added is
  // reloaded, then the enabling rules apply.
  void activate();
  // Go and Update wait while the stage is moving or a run is under way;
  // Stage needs a stage bitmap.
  void setEnables();
  // RunStateView: the whole window waits while a run is active.
  void runStateChanged(bool running) override;

  // The operator's choice of a type option (0 all, 1, 2, 3).
  void chooseOption(int16_t type);
  // Shows the sample of list entry index, as a double-click on it does.
  void showEntry(int index);

  SampleWindowModel& model() { return m_model; }
  // Redraws every control from the model.
  void render();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void go();
  void update();
  void edit();
  void spin(OrderDirection direction);
  void gridDoubleClicked();
  void listSelectionChanged();
  void gridSelectionChanged();
  // The row of the selected list entry; 0 when nothing is selected.
  int16_t selectedSampleRow() const;
  void renderList();
  void renderGrid();

  SampleWindowModel m_model;
  // While the controls are redrawn their signals say nothing to the model.
  bool m_rendering = false;

  QRadioButton* m_options[4] = {};  // All Samples, Standards, Unknowns, Wavescans
  QListWidget* m_list = nullptr;
  QToolButton* m_spinUp = nullptr;
  QToolButton* m_spinDown = nullptr;
  QLineEdit* m_count = nullptr;
  QTableWidget* m_grid = nullptr;
  SampleLabels m_labels{};
  QPushButton* m_go = nullptr;
  QPushButton* m_update = nullptr;
  QPushButton* m_edit = nullptr;
  QPushButton* m_reload = nullptr;
  QPushButton* m_stage = nullptr;
  QPushButton* m_close = nullptr;
};

// Opens the window (modeless) after PositionLoad, creating it on first use; it
// deletes itself when closed. The Positions buttons of the move and digitize
// windows open it through this.
PositionWindow* showPositionWindow(QWidget* parent);
// The open window, or nullptr.
PositionWindow* positionWindow();

}  // namespace zalto
