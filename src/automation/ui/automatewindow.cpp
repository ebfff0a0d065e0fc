/*
 * Runs the non-modal Automate window: the sample list with its type options, the point grid of the
 * sample shown, the run options and the commands that act on them. Data moves in one direction at
 * a time: selection handlers copy the widgets' selections into m_model, each command works on
 * m_model, and render() copies m_model and m_options back into the widgets. While render() runs,
 * m_rendering stays set so that the signals its own setChecked and setText calls raise are
 * ignored. Only one window exists at a time; showAutomateWindow reuses it and reloads it, and
 * setEnables locks the controls while a run is active.
 */
#include "automation/ui/automatewindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "automation/positionimportexport.h"
#include "base/filedialogs.h"
#include "base/numberforms.h"
#include "base/operator.h"
#include "base/runflags.h"
#include "base/seams.h"
#include "base/ui/setupfilenamedialog.h"
#include "base/ui/windowhelpers.h"
#include "digitize/ui/digitizewindow.h"
#include "digitize/ui/positionplotwindow.h"
#include "fiducial/ui/fiducialwindows.h"
#include "motion/ui/movewindow.h"
#include "positiondb/sampleform.h"
#include "positiondb/ui/positionwindow.h"
#include "positiondb/ui/samplelistviews.h"

namespace zalto {

namespace {

// The single open window. The QPointer turns null once the window is deleted on close, so the next
// showAutomateWindow builds a fresh one.
QPointer<AutomateWindow>& openWindow() {
  static QPointer<AutomateWindow> window;
  return window;
}

// The index of each type button is the option value itself: chooseOption receives it, and render
// compares it with m_model.Option.
constexpr int kTypeCount = 4;

// The setup-file dialog, then the setup of that file to take.
std::optional<FileSetupChoice> pickFileSetup(QWidget* parent) {
  // The current file setup name is offered as the proposal; a cancelled dialog or a blank name
  // ends with nullopt.
  const std::optional<QString> file =
      askSetupFileName(positionState().CurrentFileSetupName, parent);
  if (!file || file->trimmed().isEmpty()) return std::nullopt;
  const std::optional<std::vector<SetupEntry>> setups = PositionEditGetSetupNumbers(*file);
  if (!setups) return std::nullopt;
  FileSetupChoice choice{file->trimmed(), 0};
  // A file without setups is still taken, with setup number 0.
  if (setups->empty()) return choice;
  QStringList items;
  for (const SetupEntry& e : *setups) items << e.Text;
  bool ok = false;
  const QString picked =
      QInputDialog::getItem(parent, QStringLiteral("StagFormGetFileSetup"),
                            QStringLiteral("Setup File (Sample) Number"), items, 0, false, &ok);
  if (!ok) return std::nullopt;
  // items was built in the same order as *setups, so the index found for the picked text also
  // indexes the entry; when two entries share a text, indexOf returns the first of them.
  const qsizetype index = items.indexOf(picked);
  if (index < 0) return std::nullopt;
  choice.Number = (*setups)[static_cast<size_t>(index)].Data;
  return choice;
}

}  // namespace

AutomateWindow::AutomateWindow(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormAUTOMATE"));
  setProperty("helpKey", QStringLiteral("FormAUTOMATE"));
  setWindowTitle(QStringLiteral("Digitize!"));
  // Closing deletes the window, which clears the pointer kept by openWindow and the digitize
  // window it owns.
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  // Stored so that fileSetups can hand StagFormGetFileSetup a picker whose dialogs are parented to
  // this window.
  m_pickFileSetup = [this] { return pickFileSetup(this); };

  // Auto-default is off for every button so that Enter does not press whichever button has focus;
  // only Digitize is the default, set below.
  const auto button = [](QWidget* parent, const QString& name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
  };

  // The sample list with its type options and list commands.
  auto* listFrame = new QGroupBox(
      QStringLiteral("Position List (multi-select) (double-click to see data)"), this);
  listFrame->setObjectName(QStringLiteral("FramePositionList"));
  static const char* const typeNames[kTypeCount] = {"OptionAllSamples", "OptionStandard",
                                                    "OptionUnknown", "OptionWavescan"};
  static const char* const typeCaptions[kTypeCount] = {"All Samples", "Standards", "Unknowns",
                                                       "Wavescans"};
  for (int type = 0; type < kTypeCount; ++type) {
    m_types[type] = new QRadioButton(QLatin1String(typeCaptions[type]), listFrame);
    m_types[type]->setObjectName(QLatin1String(typeNames[type]));
    // Connected to clicked rather than toggled: render's setChecked does not emit clicked, so
    // redrawing never calls chooseOption again.
    connect(m_types[type], &QRadioButton::clicked, this,
            [this, type] { chooseOption(static_cast<int16_t>(type)); });
  }
  auto* typeRow = new QHBoxLayout;
  // The buttons are shown in the order Standards, Unknowns, Wavescans, All Samples, while their
  // indices keep their option values.
  for (int type : {1, 2, 3, 0}) typeRow->addWidget(m_types[type]);
  m_spinUp = new QToolButton(listFrame);
  m_spinUp->setObjectName(QStringLiteral("UpDownOrderUp"));
  m_spinUp->setArrowType(Qt::UpArrow);
  m_spinDown = new QToolButton(listFrame);
  m_spinDown->setObjectName(QStringLiteral("UpDownOrderDown"));
  m_spinDown->setArrowType(Qt::DownArrow);
  typeRow->addWidget(m_spinUp);
  typeRow->addWidget(m_spinDown);

  QPushButton* selectStds =
      button(listFrame, QStringLiteral("CommandSelectStandards"), QStringLiteral("Select Stds"));
  QPushButton* selectAllButton =
      button(listFrame, QStringLiteral("CommandSelectAll"), QStringLiteral("Select All"));
  QPushButton* deleteAllButton =
      button(listFrame, QStringLiteral("CommandDeleteAll"), QStringLiteral("Delete All"));
  auto* listButtons = new QHBoxLayout;
  for (QPushButton* b : {selectStds, selectAllButton, deleteAllButton}) listButtons->addWidget(b);

  m_list = makeSampleList(listFrame, QAbstractItemView::ExtendedSelection);

  auto* listLayout = new QVBoxLayout(listFrame);
  listLayout->addLayout(typeRow);
  listLayout->addLayout(listButtons);
  listLayout->addWidget(m_list, 1);

  QPushButton* deleteSelectedButton = button(this, QStringLiteral("CommandDeleteSelected"),
                                             QStringLiteral("Delete Selected Samples"));
  QPushButton* importButton =
      button(this, QStringLiteral("CommandImport"), QStringLiteral("Import from ASCII File"));
  QPushButton* deletePositionsButton = button(this, QStringLiteral("CommandDeletePositions"),
                                              QStringLiteral("Delete Selected Positions"));
  QPushButton* exportButton =
      button(this, QStringLiteral("CommandExport"), QStringLiteral("Export Selected Samples"));
  auto* underList = new QGridLayout;
  underList->addWidget(deleteSelectedButton, 0, 0);
  underList->addWidget(importButton, 0, 1);
  underList->addWidget(deletePositionsButton, 1, 0);
  underList->addWidget(exportButton, 1, 1);

  auto* leftColumn = new QVBoxLayout;
  leftColumn->addWidget(listFrame, 1);
  leftColumn->addLayout(underList);

  // The commands on the right with the run options.
  QPushButton* moveButton = button(this, QStringLiteral("CommandMove"), QStringLiteral("Move"));
  QPushButton* digitizeButton =
      button(this, QStringLiteral("CommandDigitize"), QStringLiteral("Digitize"));
  QPushButton* plotButton = button(this, QStringLiteral("CommandPlot"), QStringLiteral("Plot"));
  QPushButton* fiducialsButton =
      button(this, QStringLiteral("CommandFiducials"), QStringLiteral("Fiducials"));
  QPushButton* sampleSetupsButton =
      button(this, QStringLiteral("CommandSampleSetups"), QStringLiteral("Sample Setups"));
  QPushButton* fileSetupsButton =
      button(this, QStringLiteral("CommandFileSetups"), QStringLiteral("File Setups"));
  QPushButton* confirmButton =
      button(this, QStringLiteral("CommandConfirm"), QStringLiteral("Confirm"));
  QPushButton* undoButton =
      button(this, QStringLiteral("CommandUndoLastRun"), QStringLiteral("Undo Last Run"));
  digitizeButton->setDefault(true);

  m_beamDeflection = new QCheckBox(QStringLiteral("Use Beam Deflection"), this);
  m_beamDeflection->setObjectName(QStringLiteral("CheckBeamDeflection"));
  m_confirmAll = new QCheckBox(QStringLiteral("Confirm All Positions"), this);
  m_confirmAll->setObjectName(QStringLiteral("CheckConfirmAllPositions"));
  m_autoFocus = new QCheckBox(QStringLiteral("Auto Focus"), this);
  m_autoFocus->setObjectName(QStringLiteral("CheckAutoFocus"));
  static const char* const styleCaptions[4] = {"New Sample", "Every Point", "Digitized",
                                               "Interval"};
  auto* focusFrame = new QWidget(this);
  auto* focusLayout = new QVBoxLayout(focusFrame);
  focusLayout->setContentsMargins(16, 0, 0, 0);
  for (int i = 0; i < 4; ++i) {
    m_focusStyles[i] = new QRadioButton(QLatin1String(styleCaptions[i]), focusFrame);
    m_focusStyles[i]->setObjectName(QStringLiteral("OptionAutoFocus") + QString::number(i + 1));
    focusLayout->addWidget(m_focusStyles[i]);
    // The style stored is the button index plus one (1 to 4). The button being unchecked also
    // emits toggled, with on false, and that call is ignored.
    connect(m_focusStyles[i], &QRadioButton::toggled, this, [this, i](bool on) {
      if (!m_rendering && on) m_options.AutoFocusStyle = static_cast<int16_t>(i + 1);
    });
  }
  m_interval = new QLineEdit(focusFrame);
  m_interval->setObjectName(QStringLiteral("TextAutoFocusInterval"));
  m_interval->setMaximumWidth(60);
  focusLayout->addWidget(m_interval);

  auto* rightColumn = new QVBoxLayout;
  for (QPushButton* b : {moveButton, digitizeButton, plotButton, fiducialsButton,
                         sampleSetupsButton, fileSetupsButton, confirmButton, undoButton})
    rightColumn->addWidget(b);
  rightColumn->addWidget(m_beamDeflection);
  rightColumn->addWidget(m_confirmAll);
  rightColumn->addWidget(m_autoFocus);
  rightColumn->addWidget(focusFrame);
  rightColumn->addStretch();

  // The points of the sample shown, and its setups.
  m_grid = makePointGrid(this, QAbstractItemView::ExtendedSelection);
  m_grid->setMinimumHeight(160);

  m_labels = makeSampleLabels(this);

  auto* upper = new QHBoxLayout;
  upper->addLayout(leftColumn, 1);
  upper->addLayout(rightColumn);
  auto* top = new QVBoxLayout(this);
  top->addLayout(upper, 1);
  top->addWidget(m_grid, 1);
  for (QLabel* l : m_labels) top->addWidget(l);

  // Both signals read the selection, so moving the current row with the keyboard is caught as well
  // as a change of selection.
  connect(m_list, &QListWidget::itemSelectionChanged, this, &AutomateWindow::listSelectionChanged);
  connect(m_list, &QListWidget::currentRowChanged, this, &AutomateWindow::listSelectionChanged);
  connect(m_list, &QListWidget::itemDoubleClicked, this, &AutomateWindow::listDoubleClicked);
  connect(m_grid, &QTableWidget::itemSelectionChanged, this, &AutomateWindow::gridSelectionChanged);
  connect(m_grid, &QTableWidget::currentCellChanged, this, &AutomateWindow::gridSelectionChanged);
  connect(m_grid, &QTableWidget::cellDoubleClicked, this, &AutomateWindow::gridDoubleClicked);
  connect(m_spinUp, &QToolButton::clicked, this, [this] { spin(OrderDirection::Up); });
  connect(m_spinDown, &QToolButton::clicked, this, [this] { spin(OrderDirection::Down); });
  connect(selectStds, &QPushButton::clicked, this, &AutomateWindow::selectStandards);
  connect(selectAllButton, &QPushButton::clicked, this, &AutomateWindow::selectAll);
  connect(deleteAllButton, &QPushButton::clicked, this, &AutomateWindow::deleteAll);
  connect(deleteSelectedButton, &QPushButton::clicked, this, &AutomateWindow::deleteSelected);
  connect(deletePositionsButton, &QPushButton::clicked, this, &AutomateWindow::deletePositions);
  connect(moveButton, &QPushButton::clicked, this, [this] { showMoveWindow(parentWidget()); });
  connect(plotButton, &QPushButton::clicked, this, &AutomateWindow::plot);
  connect(fiducialsButton, &QPushButton::clicked, this, &AutomateWindow::fiducials);
  connect(sampleSetupsButton, &QPushButton::clicked, this, &AutomateWindow::sampleSetups);
  connect(fileSetupsButton, &QPushButton::clicked, this, &AutomateWindow::fileSetups);
  connect(digitizeButton, &QPushButton::clicked, this, &AutomateWindow::digitize);
  connect(confirmButton, &QPushButton::clicked, this, &AutomateWindow::confirm);
  connect(undoButton, &QPushButton::clicked, this,
          [this] { command([this] { return AutomateUndoLastRun(m_model); }); });
  // The file dialogs of Import and Export come with the standard position
  // file names beside them.
  const FilePicker pickBesideNames = [this](int mode, const QString& type) {
    QPointer<QDialog> names = showStdPosFileNamesWindow(this);
    const std::optional<QString> path = PositionFileDialog(mode, type);
    if (names) names->close();
    return path;
  };
  // The inner lambda captures by reference; this is sound because command runs it before the slot
  // returns.
  connect(importButton, &QPushButton::clicked, this, [this, pickBesideNames] {
    command([&] { return AutomateImportFile(m_model, pickBesideNames); });
  });
  connect(exportButton, &QPushButton::clicked, this, [this, pickBesideNames] {
    command([&] { return AutomateExportFile(m_model, pickBesideNames); });
  });
  // The guard matters here: render unchecks a disabled box, and without the guard that would
  // overwrite the stored choice with false. Each change also goes into automateRunChoices.
  connect(m_beamDeflection, &QCheckBox::toggled, this, [this](bool on) {
    if (m_rendering) return;
    m_options.UseBeamDeflection = on;
    automateRunChoices().UseBeamDeflection = on;
  });
  connect(m_confirmAll, &QCheckBox::toggled, this, [this](bool on) {
    if (m_rendering) return;
    m_options.ConfirmAllPositions = on;
    automateRunChoices().ConfirmAllPositions = on;
  });
  connect(m_autoFocus, &QCheckBox::toggled, this, [this](bool on) {
    if (m_rendering) return;
    m_options.UseAutoFocus = on;
    automateRunChoices().UseAutoFocus = on;
  });
  // Only a whole number from -32768 to 32767 is taken. Any other text leaves the stored interval
  // as it is, and the next render puts that value back into the box.
  connect(m_interval, &QLineEdit::editingFinished, this, [this] {
    if (const std::optional<long long> value = typedWholeNumber(m_interval->text(), -32768, 32767))
      m_options.AutoFocusInterval = static_cast<int16_t>(*value);
  });

  // The options are loaded before the first render, which copies them into the check boxes and the
  // interval box.
  m_options = AutomateLoadOptions();
  render();
  MiscCenterForm(*this);
  // Registers this window as the confirm-run view; the destructor hands the view back only if it
  // has not been taken since.
  setConfirmRunView(this);
}

AutomateWindow::~AutomateWindow() {
  // Another window may have become the view in the meantime, so the view is cleared only while it
  // is still this window.
  if (confirmRun().View == this) setConfirmRunView(nullptr);
}

// ---- loading ----

void AutomateWindow::load() {
  (void)StagFormLoadForm(m_model, m_options);
  render();
  setEnables();
}

void AutomateWindow::activate() {
  // Redraws only when AutomateActivate reports a change; the enables are refreshed either way,
  // since a run may have started or ended meanwhile.
  if (AutomateActivate(m_model)) render();
  setEnables();
}

void AutomateWindow::chooseOption(int16_t type) {
  PositionUpdateOption(type, m_model);
  render();
}

void AutomateWindow::setEnables() {
  const bool running = runActive();
  for (QRadioButton* r : m_types) r->setEnabled(!running);
  // Every button of the window, whoever added it (not those of the windows
  // it owns, such as the digitize window).
  for (QPushButton* b : findChildren<QPushButton*>())
    if (b->window() == this) b->setEnabled(!running);
  // The order arrows work only on unknown or wavescan lists, and like everything else they are
  // locked while a run is active.
  const bool ordered = m_model.Option == SampleTypeUnknown || m_model.Option == SampleTypeWavescan;
  m_spinUp->setEnabled(!running && ordered);
  m_spinDown->setEnabled(!running && ordered);
}

void AutomateWindow::runStateChanged(bool /*running*/) { setEnables(); }

void AutomateWindow::confirm() {
  // The widget selection is read into the model before the other windows are closed and pending
  // events are processed, so that the run's snapshot sees the final selection with those windows
  // gone.
  listSelectionChanged();
  if (PositionWindow* positions = positionWindow()) positions->close();
  if (MoveWindow* move = moveWindow()) move->close();
  if (m_digitize) m_digitize->close();
  thePump().processEvents();
  // The run takes its snapshot of the list now; later selections do not
  // change it.
  (void)AutomateConfirm(m_model.List, m_options, m_interval->text());
  setEnables();
}

void AutomateWindow::showRunSample(int16_t sampleRow, const SampleWindowModel& sample) {
  SampleListModel& list = m_model.List;
  int index = -1;
  // When the row is listed more than once, the last matching index wins. A row that is not listed
  // leaves the selection alone, but its grid and labels are still shown.
  for (size_t i = 0; i < list.Entries.size(); ++i)
    if (list.Entries[i].Data == sampleRow) index = static_cast<int>(i);
  if (index >= 0) {
    // The index is added only if it is missing, and the list is then sorted, so Selected stays
    // sorted and free of duplicates.
    if (std::find(list.Selected.begin(), list.Selected.end(), index) == list.Selected.end()) {
      list.Selected.push_back(index);
      std::sort(list.Selected.begin(), list.Selected.end());
    }
    list.Current = index;
  }
  m_model.Grid = sample.Grid;
  m_model.SampleRow = sample.SampleRow;
  m_model.BeamCenter = sample.BeamCenter;
  m_model.LabelConditions = sample.LabelConditions;
  m_model.LabelSetups = sample.LabelSetups;
  m_model.LabelFileSetups = sample.LabelFileSetups;
  m_model.LabelMultipleSetups = sample.LabelMultipleSetups;
  render();
  if (index >= 0)
    if (QListWidgetItem* item = m_list->item(index))
      m_list->scrollToItem(item, QAbstractItemView::PositionAtTop);
}

void AutomateWindow::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // Reacts only to gaining activation; losing it also sends ActivationChange.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) activate();
}

void AutomateWindow::closeEvent(QCloseEvent* event) {
  // While AutomateCanClose refuses, the close is ignored and the child windows stay open.
  if (!AutomateCanClose()) {
    event->ignore();
    return;
  }
  if (MoveWindow* move = moveWindow()) move->close();
  if (m_digitize) m_digitize->close();
  QDialog::closeEvent(event);
}

void AutomateWindow::reject() {
  // Escape closes the window as its close box does, under the same rule.
  if (!AutomateCanClose()) return;
  if (MoveWindow* move = moveWindow()) move->close();
  if (m_digitize) m_digitize->close();
  QDialog::reject();
}

// ---- rendering ----

void AutomateWindow::render() {
  // Set for the whole redraw so that selection, toggle and text signals raised by it do not write
  // back into m_model or m_options; setEnables runs afterwards because the Option shown may have
  // changed.
  m_rendering = true;
  for (int type = 0; type < kTypeCount; ++type) m_types[type]->setChecked(type == m_model.Option);
  renderList();
  renderGrid();
  renderSampleLabels(m_labels, m_model);
  renderOptions();
  m_rendering = false;
  setEnables();
}

void AutomateWindow::renderOptions() {
  const AutomateOptions& o = m_options;
  m_autoFocus->setEnabled(o.AutoFocusEnabled);
  // Shown unchecked while disabled, but UseAutoFocus in m_options keeps the stored choice.
  m_autoFocus->setChecked(o.AutoFocusEnabled && o.UseAutoFocus);
  for (int i = 0; i < 4; ++i) {
    m_focusStyles[i]->setEnabled(o.AutoFocusEnabled);
    m_focusStyles[i]->setChecked(o.AutoFocusEnabled && o.AutoFocusStyle == i + 1);
  }
  m_interval->setEnabled(o.AutoFocusEnabled);
  // The interval box is blank while auto focus is unavailable.
  m_interval->setText(o.AutoFocusEnabled ? QString::number(o.AutoFocusInterval) : QString());
  m_beamDeflection->setEnabled(o.BeamDeflectionEnabled);
  m_beamDeflection->setChecked(o.BeamDeflectionEnabled && o.UseBeamDeflection);
  m_confirmAll->setChecked(o.ConfirmAllPositions);
}

void AutomateWindow::renderList() { renderSampleList(m_list, m_model.List); }

void AutomateWindow::renderGrid() { renderPointGrid(m_grid, m_model.Grid); }

// ---- the operator's selections ----

void AutomateWindow::listSelectionChanged() {
  // Rebuilding the list during render emits selection signals; ignoring them keeps the model as
  // the source of the selection.
  if (!m_rendering) readSampleListSelection(m_list, m_model.List);
}

void AutomateWindow::gridSelectionChanged() {
  if (!m_rendering) readPointGridSelection(m_grid, m_model.Grid);
}

std::vector<int> AutomateWindow::selectedGridRows() const {
  return zalto::selectedGridRows(m_grid);
}

// ---- commands ----

template <typename Body>
void AutomateWindow::command(Body&& body) {
  // Both selections are read before the body runs, and the window is redrawn afterwards whatever
  // the body returns.
  listSelectionChanged();
  gridSelectionChanged();
  // A failure has shown its own box; the model says what is left.
  (void)body();
  render();
}

void AutomateWindow::listDoubleClicked() {
  command([this] { return AutomateDisplayData(m_model); });
}

void AutomateWindow::gridDoubleClicked() {
  // Only the grid selection is read, and nothing is redrawn after the move.
  gridSelectionChanged();
  (void)PositionGotoPosition2(m_model);
}

void AutomateWindow::selectStandards() {
  command([this] { return AutomateSelectStandards(m_model); });
}

void AutomateWindow::selectAll() {
  SampleListModel& list = m_model.List;
  // The whole selection is set in the model, indices 0 to n−1, and render then copies it into the
  // list.
  list.Selected.clear();
  for (int i = 0; i < static_cast<int>(list.Entries.size()); ++i) list.Selected.push_back(i);
  render();
}

void AutomateWindow::deleteAll() {
  command([this] { return AutomateDeleteAll(m_model); });
}

void AutomateWindow::deleteSelected() {
  command([this] { return AutomateDeleteSelected(m_model); });
}

void AutomateWindow::deletePositions() {
  listSelectionChanged();
  // The grid rows come straight from the widget, not from m_model.Grid.
  const std::vector<int> rows = selectedGridRows();
  (void)AutomateDeletePositions(m_model, rows);
  render();
}

void AutomateWindow::plot() {
  listSelectionChanged();
  const std::optional<int16_t> row = AutomateCheckSample(m_model);
  if (!row) return;
  std::optional<PositionPlotData> data;
  {
    // The busy pointer is scoped to computing the graph, so it is restored before the plot window
    // appears.
    BusyPointer busy(theOperator());
    data = AutomatePlotGraph(*row);
  }
  if (data) showPositionPlot(*data, this);
}

DigitizeWindow* AutomateWindow::digitizeWindow() const { return m_digitize.data(); }

void AutomateWindow::digitize() {
  listSelectionChanged();
  // The digitize window is created on first use over m_model, with a callback that redraws this
  // window, and is reused afterwards.
  if (!m_digitize) {
    m_digitize = new DigitizeWindow(
        m_model, [this] { render(); }, this);
    m_digitize->setPositionsAction([this] { showPositionWindow(parentWidget()); });
    m_digitize->load();
  }
  m_digitize->show();
  m_digitize->raise();
  m_digitize->activateWindow();
}

void AutomateWindow::fiducials() {
  // The digitize window, once there is one, is closed before the sets are
  // worked on; pending events go first so that nothing of it is left over.
  QApplication::processEvents();
  (void)showSelectFiducialSetWindow(this);
}

void AutomateWindow::sampleSetups() {
  command([this] { return StagFormGetSampleSetup(m_model); });
}

void AutomateWindow::fileSetups() {
  command([this] { return StagFormGetFileSetup(m_model, m_pickFileSetup); });
}

void AutomateWindow::spin(OrderDirection direction) {
  listSelectionChanged();
  (void)PositionChangeOrder(direction, m_model);
  render();
}

AutomateWindow* showAutomateWindow(QWidget* parent) {
  QPointer<AutomateWindow>& window = openWindow();
  // Reuses the open window, but load runs on every call, so each showing reloads the form.
  if (!window) window = new AutomateWindow(parent);
  window->load();
  window->show();
  window->raise();
  window->activateWindow();
  return window;
}

AutomateWindow* automateWindow() { return openWindow(); }

QDialog* showStdPosFileNamesWindow(QWidget* parent) {
  // With no standard position file named there is nothing to show beside the
  // file dialog, and an empty window there only puzzles.
  const QString names = AutomateStdPosFileNames();
  // Returns null in this case, so callers must test the result before using it.
  if (names.isEmpty()) return nullptr;
  auto* window = new QDialog(parent);
  window->setObjectName(QStringLiteral("FormSTDPOSNAMES"));
  window->setWindowTitle(QStringLiteral("Standard Position File Name Strings"));
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setModal(false);
  auto* text = new QPlainTextEdit(window);
  text->setObjectName(QStringLiteral("TextStdPosNames"));
  text->setReadOnly(true);
  text->setLineWrapMode(QPlainTextEdit::NoWrap);
  QPalette grey = text->palette();
  // The base colour takes the window colour, so the read-only text reads as a panel rather than as
  // an input box.
  grey.setColor(QPalette::Base, grey.color(QPalette::Window));
  text->setPalette(grey);
  // The lines end in CR LF; the box shows them as lines.
  text->setPlainText(QString(names).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(text);
  window->resize(360, 240);
  // In the top-left corner of the screen: the file dialog opens in the
  // middle and would cover it there.
  if (const QScreen* screen = window->screen()) window->move(screen->availableGeometry().topLeft());
  window->show();
  return window;
}

}  // namespace zalto
