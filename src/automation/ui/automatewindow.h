#pragma once
// The Automate window (FormAUTOMATE, caption "Digitize!"): the sample list by
// type (several may be selected), the selected sample's points and setups,
// and the buttons that delete, select, set up, plot and start the work on
// them. It renders a SampleWindowModel and hands it to automation/automate.h;
// what it shows is never read back as data.
//
// Controls (object names).
//  FramePositionList with OptionStandard, OptionUnknown, OptionWavescan,
//  OptionAllSamples, UpDownOrderUp, UpDownOrderDown, CommandSelectStandards,
//  CommandSelectAll, CommandDeleteAll and ListDigitize; CommandDeleteSelected,
//  CommandImport, CommandDeletePositions, CommandExport; CommandMove,
//  CommandDigitize (default), CommandPlot, CommandFiducials,
//  CommandSampleSetups, CommandFileSetups, CommandConfirm, CommandUndoLastRun;
//  CheckBeamDeflection, CheckConfirmAllPositions, CheckAutoFocus,
//  OptionAutoFocus1..4 ("New Sample", "Every Point", "Digitized",
//  "Interval"), TextAutoFocusInterval;
//  GridDigitize; LabelConditions, LabelSetups, LabelFileSetups,
//  LabelMultipleSetups.

#include <QDialog>
#include <QPointer>
#include <vector>

#include "automation/automate.h"
#include "automation/confirmrun.h"
#include "base/runflags.h"
#include "positiondb/ui/samplelistviews.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QToolButton;

namespace zalto {

class DigitizeWindow;

class AutomateWindow final : public QDialog, public RunStateView, public ConfirmRunView {
  Q_OBJECT
 public:
  explicit AutomateWindow(QWidget* parent = nullptr);
  ~AutomateWindow() override;

  // StagFormLoadForm, then everything drawn from the model.
  void load();
  // What an activation does: a list gone stale since a sample was edited is
  // reloaded.
  void activate();

  // The operator's choice of a type option (0 all, 1, 2, 3).
  void chooseOption(int16_t type);

  // The grid rows selected (indices into the model's rows), ascending.
  std::vector<int> selectedGridRows() const;

  // The run state's enabling: while a run is active the type options and
  // every button of the window wait.
  void setEnables();
  // "Confirm": the digitize, move and position windows close, then the
  // confirmation run starts over the list as it stands.
  void confirm();

  // RunStateView
  void runStateChanged(bool running) override;
  // ConfirmRunView: the run's sample selected in the list (scrolled to the
  // top) and its points shown with the visited row selected.
  void showRunSample(int16_t sampleRow, const SampleWindowModel& sample) override;

  // How File Setups picks a file setup; the setup-file dialog by default.
  void setFileSetupPicker(FileSetupPicker pick) { m_pickFileSetup = std::move(pick); }

  SampleWindowModel& model() { return m_model; }
  // The Digitize Sample Positions window while it is open.
  DigitizeWindow* digitizeWindow() const;
  const AutomateOptions& options() const { return m_options; }
  // Redraws every control from the model.
  void render();

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void renderList();
  void renderGrid();
  void renderOptions();
  void listSelectionChanged();
  void gridSelectionChanged();
  void listDoubleClicked();
  void gridDoubleClicked();
  void selectStandards();
  void selectAll();
  void deleteAll();
  void deleteSelected();
  void deletePositions();
  void plot();
  void digitize();
  void fiducials();
  void sampleSetups();
  void fileSetups();
  void spin(OrderDirection direction);
  // Runs a command that changes the model, then redraws.
  template <typename Body>
  void command(Body&& body);

  SampleWindowModel m_model;
  AutomateOptions m_options;
  FileSetupPicker m_pickFileSetup;
  QPointer<DigitizeWindow> m_digitize;
  // While the controls are redrawn their signals say nothing to the model.
  bool m_rendering = false;

  QRadioButton* m_types[4] = {};  // All Samples, Standards, Unknowns, Wavescans
  QToolButton* m_spinUp = nullptr;
  QToolButton* m_spinDown = nullptr;
  QListWidget* m_list = nullptr;
  QTableWidget* m_grid = nullptr;
  SampleLabels m_labels{};
  QCheckBox* m_beamDeflection = nullptr;
  QCheckBox* m_confirmAll = nullptr;
  QCheckBox* m_autoFocus = nullptr;
  QRadioButton* m_focusStyles[4] = {};  // styles 1..4
  QLineEdit* m_interval = nullptr;
};

// Opens the window (modeless) after StagFormLoadForm, creating it on first
// use; it deletes itself when closed. The main window's "&Digitize
// Positions" opens it through this.
AutomateWindow* showAutomateWindow(QWidget* parent);
// The open window, or nullptr.
AutomateWindow* automateWindow();

// The "Standard Position File Name Strings" window shown beside the file
// dialog while position files are imported: the named standard position
// files (AutomateStdPosFileNames) in a read-only grey box that follows the
// window's size, in the screen's top-left corner, clear of the dialog.
// Modeless; it deletes itself when closed. nullptr, and no window, when no
// standard position file is named.
QDialog* showStdPosFileNamesWindow(QWidget* parent);

}  // namespace zalto
