/*
 * Builds and drives the Position Database window. The constructor lays out the type options, the
 * sample list with its order arrows, the point grid, the setup labels and the command buttons, and
 * wires each signal to a handler. Each handler passes m_model to a position operation such as
 * PositionLoad, PositionGetSampleData or PositionUpdatePositions, then calls render, which redraws
 * every control from the model. The widgets' selections reach the model only through
 * listSelectionChanged and gridSelectionChanged, and m_rendering silences both while render runs.
 * One window is kept in a function-local QPointer, so showPositionWindow reuses it and
 * positionWindow returns nullptr once it has deleted itself.
 */
#include "positiondb/ui/positionwindow.h"

#include <QEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "base/operator.h"
#include "base/runflags.h"
#include "base/seams.h"
#include "base/ui/windowhelpers.h"
#include "base/underway.h"
#include "config/settingsreader.h"
#include "positiondb/ui/editsampledialog.h"
#include "positiondb/ui/samplelistviews.h"

namespace zalto {

namespace {

// At most one window: the QPointer turns null when the WA_DeleteOnClose window is destroyed, so
// the next showPositionWindow builds a fresh one.
QPointer<PositionWindow>& openWindow() {
  static QPointer<PositionWindow> window;
  return window;
}

// The option buttons by the type they show; 0 is "All Samples".
constexpr int kOptionCount = 4;

}  // namespace

PositionWindow::PositionWindow(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormPOSITION"));
  setProperty("helpKey", QStringLiteral("FormPOSITION"));
  setWindowTitle(QStringLiteral("Position Database"));
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);

  // Every command button is built with autoDefault off, so focusing one does not make it the
  // default and Enter stays with Go, made default below.
  const auto button = [this](const QString& name, const QString& caption) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
  };

  // The sample list with its type options.
  auto* samplesFrame =
      new QGroupBox(QStringLiteral("Position Samples (double-click to see data)"), this);
  samplesFrame->setObjectName(QStringLiteral("FrameSamples"));
  static const char* const optionNames[kOptionCount] = {"OptionAllSamples", "OptionStandard",
                                                        "OptionUnknown", "OptionWavescan"};
  static const char* const optionCaptions[kOptionCount] = {"All Samples", "Standards", "Unknowns",
                                                           "Wavescans"};
  // Each array index doubles as the sample type that chooseOption receives and that render
  // compares with m_model.Option.
  for (int type = 0; type < kOptionCount; ++type) {
    m_options[type] = new QRadioButton(QLatin1String(optionCaptions[type]), samplesFrame);
    m_options[type]->setObjectName(QLatin1String(optionNames[type]));
    connect(m_options[type], &QRadioButton::clicked, this,
            [this, type] { chooseOption(static_cast<int16_t>(type)); });
  }
  // Laid out two by two with All Samples at bottom right; the array index, not the grid cell,
  // decides which type a button selects.
  auto* optionGrid = new QGridLayout;
  optionGrid->addWidget(m_options[1], 0, 0);
  optionGrid->addWidget(m_options[2], 0, 1);
  optionGrid->addWidget(m_options[3], 1, 0);
  optionGrid->addWidget(m_options[0], 1, 1);

  m_list = makeSampleList(samplesFrame, QAbstractItemView::SingleSelection);
  m_spinUp = new QToolButton(samplesFrame);
  m_spinUp->setObjectName(QStringLiteral("UpDownOrderUp"));
  m_spinUp->setArrowType(Qt::UpArrow);
  m_spinDown = new QToolButton(samplesFrame);
  m_spinDown->setObjectName(QStringLiteral("UpDownOrderDown"));
  m_spinDown->setArrowType(Qt::DownArrow);
  auto* spinColumn = new QVBoxLayout;
  spinColumn->addStretch();
  spinColumn->addWidget(m_spinUp);
  spinColumn->addWidget(m_spinDown);
  spinColumn->addStretch();
  auto* listRow = new QHBoxLayout;
  listRow->addWidget(m_list, 1);
  listRow->addLayout(spinColumn);

  m_count = new QLineEdit(samplesFrame);
  m_count->setObjectName(QStringLiteral("TextNumberOfPositions"));
  m_count->setReadOnly(true);
  auto* countRow = new QHBoxLayout;
  countRow->addWidget(new QLabel(QStringLiteral("Number of Positions"), samplesFrame));
  countRow->addWidget(m_count);

  auto* samplesLayout = new QVBoxLayout(samplesFrame);
  samplesLayout->addLayout(optionGrid);
  samplesLayout->addLayout(listRow, 1);
  samplesLayout->addLayout(countRow);

  // The point grid and the setups of the sample shown.
  m_grid = makePointGrid(this, QAbstractItemView::SingleSelection);
  m_grid->setMinimumWidth(560);

  m_labels = makeSampleLabels(this);

  m_go = button(QStringLiteral("CommandGo"), QStringLiteral("Go"));
  m_update = button(QStringLiteral("CommandUpdate"), QStringLiteral("Update"));
  m_edit = button(QStringLiteral("CommandEdit"), QStringLiteral("Edit"));
  m_reload = button(QStringLiteral("CommandReLoad"), QStringLiteral("Re-Load"));
  m_stage = button(QStringLiteral("CommandStage"), QStringLiteral("Stage"));
  m_close = button(QStringLiteral("CommandClose"), QStringLiteral("Close"));
  m_go->setDefault(true);

  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : {m_go, m_update, m_edit, m_reload, m_stage, m_close}) buttons->addWidget(b);
  buttons->addStretch();

  auto* gridColumn = new QVBoxLayout;
  gridColumn->addWidget(m_grid, 1);
  for (QLabel* l : m_labels) gridColumn->addWidget(l);

  auto* top = new QHBoxLayout(this);
  top->addWidget(samplesFrame);
  top->addLayout(gridColumn, 1);
  top->addLayout(buttons);

  // A click only records the selection in the model; it takes a double-click, through showEntry,
  // to load a sample's points.
  connect(m_list, &QListWidget::itemSelectionChanged, this, &PositionWindow::listSelectionChanged);
  connect(m_list, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { showEntry(m_list->row(item)); });
  connect(m_grid, &QTableWidget::itemSelectionChanged, this, &PositionWindow::gridSelectionChanged);
  // The current cell is tracked as well as the selection, because readPointGridSelection stores
  // both and keyboard moves can change one without the other.
  connect(m_grid, &QTableWidget::currentCellChanged, this, &PositionWindow::gridSelectionChanged);
  connect(m_grid, &QTableWidget::cellDoubleClicked, this, &PositionWindow::gridDoubleClicked);
  connect(m_spinUp, &QToolButton::clicked, this, [this] { spin(OrderDirection::Up); });
  connect(m_spinDown, &QToolButton::clicked, this, [this] { spin(OrderDirection::Down); });
  connect(m_go, &QPushButton::clicked, this, &PositionWindow::go);
  connect(m_update, &QPushButton::clicked, this, &PositionWindow::update);
  connect(m_edit, &QPushButton::clicked, this, &PositionWindow::edit);
  connect(m_reload, &QPushButton::clicked, this, &PositionWindow::load);
  // reject also deletes the window, as WA_DeleteOnClose is set.
  connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
  // Stage does nothing until an opener has been installed in stageMapOpener.
  connect(m_stage, &QPushButton::clicked, this, [this] {
    if (stageMapOpener()) stageMapOpener()(this);
  });

  // Drawn once from the empty model before any load; the run state is applied last, so a window
  // opened during a run starts disabled.
  render();
  MiscCenterForm(*this);
  runStateChanged(runActive());
}

// A function-local static, so the opener can be installed before any window exists and every
// window shares it.
std::function<void(QWidget*)>& PositionWindow::stageMapOpener() {
  static std::function<void(QWidget*)> open;
  return open;
}

// Disabling the dialog greys every child at once, on top of the per-button rules in setEnables.
void PositionWindow::runStateChanged(bool running) { setEnabled(!running); }

// ---- loading ----

void PositionWindow::load() {
  (void)PositionLoad(m_model);
  // The result of PositionLoad is ignored: the model is redrawn either way, so a failed load shows
  // whatever it left in the model.
  render();
  setEnables();
}

void PositionWindow::chooseOption(int16_t type) {
  // Clears the labels, lists the type, shows its last sample and counts its
  // points; a failure has shown its own box.
  PositionUpdateOption(type, m_model);
  render();
}

void PositionWindow::activate() {
  // The current option is relisted only when the shared refresh flag is set; otherwise activation
  // just reapplies the enables.
  if (positionState().PositionWindowRefresh) {
    // Cleared first: a box shown while reloading activates the window again.
    positionState().PositionWindowRefresh = false;
    chooseOption(m_model.Option);
  }
  setEnables();
}

void PositionWindow::setEnables() {
  // Recomputed on every activation rather than tracked, so a move that ended while another window
  // was active is picked up here.
  const bool running = moveControlsHeld();
  m_go->setEnabled(!running);
  m_update->setEnabled(!running);
  // The stage map has nothing to show without a stage picture.
  m_stage->setEnabled(settings().StageBitMapCount > 0);
}

void PositionWindow::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // Losing focus also raises ActivationChange; isActiveWindow keeps only the gain of focus.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) activate();
}

// ---- rendering ----

void PositionWindow::render() {
  // Held for the whole redraw: clearing and refilling the list and grid fires itemSelectionChanged
  // and currentCellChanged, and those must not copy the half-drawn widgets' selection over the
  // model's.
  m_rendering = true;
  // The checked button always comes from the model; an Option outside 0 to 3 leaves all four
  // unchecked.
  for (int type = 0; type < kOptionCount; ++type)
    m_options[type]->setChecked(type == m_model.Option);
  renderList();
  renderGrid();
  renderSampleLabels(m_labels, m_model);
  m_count->setText(QString::number(m_model.NumberOfPositions));
  // Only unknowns and wavescans keep an order of their own.
  const bool ordered = m_model.Option == SampleTypeUnknown || m_model.Option == SampleTypeWavescan;
  m_spinUp->setEnabled(ordered);
  m_spinDown->setEnabled(ordered);
  m_rendering = false;
}

void PositionWindow::renderList() { renderSampleList(m_list, m_model.List); }

void PositionWindow::renderGrid() { renderPointGrid(m_grid, m_model.Grid); }

// ---- the operator's selections ----

void PositionWindow::listSelectionChanged() {
  if (!m_rendering) readSampleListSelection(m_list, m_model.List);
}

void PositionWindow::gridSelectionChanged() {
  if (!m_rendering) readPointGridSelection(m_grid, m_model.Grid);
}

int16_t PositionWindow::selectedSampleRow() const {
  const SampleListModel& list = m_model.List;
  // Each entry carries its database row in Data. Only the first selected index counts, and no
  // selection or an index past the list gives 0, which callers treat as no sample.
  if (list.Selected.empty()) return 0;
  const int index = list.Selected.front();
  if (index < 0 || index >= static_cast<int>(list.Entries.size())) return 0;
  return list.Entries[index].Data;
}

void PositionWindow::showEntry(int index) {
  SampleListModel& list = m_model.List;
  if (index < 0 || index >= static_cast<int>(list.Entries.size())) return;
  // The double-clicked entry becomes the only selected and current entry, whatever was selected
  // before.
  list.Selected = {index};
  list.Current = index;
  PositionSample sample;
  (void)PositionGetSampleData(ShowMode::Always, list.Entries[index].Data, sample, m_model);
  render();
}

// ---- commands ----

void PositionWindow::go() {
  // Go visits a point of the selected sample. The grid shows the points of
  // the sample last shown (a double-click shows one, a click only selects),
  // and its point numbers belong to that sample: a selection that moved on
  // since is refused rather than sending the stage to another sample's point.
  const int16_t selected = selectedSampleRow();
  // Without a selection Go does nothing and shows no message.
  if (selected == 0) return;
  if (selected != m_model.SampleRow) {
    theOperator().msgBox(
        QStringLiteral("The positions shown are not those of the selected sample. Double-click "
                       "the selected sample to show its positions, select a position and click "
                       "Go again."),
        Mb::Exclamation, QStringLiteral("PositionGotoPosition"));
    return;
  }
  (void)PositionGotoPosition(selected, m_model);
}

void PositionWindow::update() {
  const int16_t row = selectedSampleRow();
  if (row == 0) return;
  // The list selection is saved here and put back after each position call, so refreshing the
  // positions leaves the operator's choice of sample as it was.
  const SampleListModel keptList = m_model.List;
  // The grid row to keep is the selected row, else the current one; SelectedRow -1 with CurrentRow
  // 3 gives 3, and both -1 gives -1.
  const int previous =
      m_model.Grid.SelectedRow >= 0 ? m_model.Grid.SelectedRow : m_model.Grid.CurrentRow;

  PositionSample sample;
  const bool shown = PositionGetSampleData(ShowMode::Always, row, sample, m_model);
  m_model.List.Selected = keptList.Selected;
  m_model.List.Current = keptList.Current;
  // If the sample cannot be shown, the list is still redrawn with the kept selection and no
  // positions are updated.
  if (!shown) {
    render();
    return;
  }
  // Reloading can change the grid's length, so the remembered row is clamped: previous 7 on a
  // 5-row grid picks row 4, previous -1 picks row 0, and an empty grid selects nothing and returns
  // -1.
  const auto reselect = [this, previous] {
    const int rows = static_cast<int>(m_model.Grid.Rows.size());
    if (rows == 0) return -1;
    const int r = std::clamp(previous, 0, rows - 1);
    m_model.Grid.SelectedRow = r;
    m_model.Grid.CurrentRow = r;
    return r;
  };
  const int r = reselect();
  render();
  StagePoint point;
  // With no rows, a default-constructed StagePoint is passed to the update instead.
  if (r >= 0) point = m_model.Grid.Rows[r].Point;
  (void)PositionUpdatePositions(true, false, sample, point, m_model);
  // Applied again after the update, so whatever it left in the model, the list selection and the
  // grid row come back as before.
  m_model.List.Selected = keptList.Selected;
  m_model.List.Current = keptList.Current;
  reselect();
  render();
}

void PositionWindow::edit() {
  const int16_t row = selectedSampleRow();
  if (row == 0) return;
  PositionSample sample;
  // A row that cannot be read ends Edit with nothing redrawn; otherwise the list is relisted after
  // the dialog whether or not it saved.
  if (!PositionGetSample(row, sample)) return;
  (void)editPositionSample(sample, this);

  // Name and number may have changed, and with them the entry's place.
  if (!PositionLoadList(m_model.Option, ListMode::RowsWithFiducial, m_model)) {
    render();
    return;
  }
  // The entry is found again by its database row rather than its old index, because a new name can
  // re-sort the list; if the row is no longer listed, nothing stays selected.
  SampleListModel& list = m_model.List;
  list.Selected.clear();
  list.Current = -1;
  for (int i = 0; i < static_cast<int>(list.Entries.size()); ++i) {
    if (list.Entries[i].Data != row) continue;
    list.Selected = {i};
    list.Current = i;
    break;
  }
  (void)PositionGetSampleData(ShowMode::Always, row, sample, m_model);
  render();
}

void PositionWindow::spin(OrderDirection direction) {
  (void)PositionChangeOrder(direction, m_model);
  render();
}

void PositionWindow::gridDoubleClicked() {
  // The double-clicked row is read into the model first, because PositionGotoPosition2 receives
  // only the model and not the clicked cell.
  gridSelectionChanged();
  (void)PositionGotoPosition2(m_model);
}

PositionWindow* showPositionWindow(QWidget* parent) {
  QPointer<PositionWindow>& window = openWindow();
  // An open window is reused, but load runs on every call, so the list is fresh each time the
  // window is brought up.
  if (!window) window = new PositionWindow(parent);
  window->load();
  window->show();
  window->raise();
  window->activateWindow();
  return window;
}

// Returns nullptr once the window has closed, since the QPointer clears itself on deletion.
PositionWindow* positionWindow() { return openWindow(); }

}  // namespace zalto
