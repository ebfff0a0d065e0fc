/*
 * The Grid Minerals window: a non-modal dialog holding the phase hot-key lists, the mode and grid
 * options, the grid corners with their distances, the results and interval tables and a fraction
 * chart. It fills itself from gridMineralsState() through load() and hands the boxes back as text
 * through form() when a run starts; the GridMinerals* functions do the work, and the view methods
 * here only set controls. It registers itself with setGridMineralsView so those functions have a
 * view, and clears that on destruction. During a run an application-wide event filter turns the
 * phases' hot keys into GridMineralsKeyDown and GridMineralsKeyUp calls, with a short timer
 * merging the release and press pairs of a held key. One window exists at a time, reached through
 * openWindow().
 */
#include "automation/ui/gridmineralswindow.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHorizontalBarSeries>
#include <QKeyEvent>
#include <QLabel>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>
#include <cmath>

#include "automation/confirmrun.h"
#include "automation/gridmineralsrun.h"
#include "base/failure.h"
#include "base/filedialogs.h"
#include "base/log.h"
#include "base/numberforms.h"
#include "base/operator.h"
#include "base/runflags.h"
#include "base/seams.h"
#include "base/settingvalues.h"
#include "base/ui/windowhelpers.h"
#include "motion/moveengine.h"

namespace zalto {

namespace {

// The chart's least height, and what its title, legend, percent axis and
// margins take beside the rows of the phases.
constexpr int ChartMinimumHeight = 200;
// Added to a row height per phase in renderChart to give the chart view's least height.
constexpr int ChartFrameHeight = 140;

// The one open window; the QPointer turns null once the window deletes itself on close
// (WA_DeleteOnClose), so showGridMineralsWindow then builds a new one.
QPointer<GridMineralsWindow>& openWindow() {
  static QPointer<GridMineralsWindow> window;
  return window;
}

// Columns of the results table; renderResults writes no more cells than this from any row of the
// grid cells.
constexpr int kResultColumns = 6;
// A held key repeats as a release and a press with no time between them; a
// press within this of a release continues the same hold.
constexpr int kRepeatGapMs = 30;

QString boxText(float value) { return plainForm(value); }

QString intervalText(const std::optional<FractionInterval>& i) {
  if (!i) return {};
  return formatPicture(100.0 * i->low, u"0.00") + QStringLiteral(" - ") +
         formatPicture(100.0 * i->high, u"0.00");
}

}  // namespace

// Non-modal so the operator can work the stage and the main window beside it, and deleted on
// close, so every reopening builds fresh controls.
GridMineralsWindow::GridMineralsWindow(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormGRIDMIN"));
  setProperty("helpKey", QStringLiteral("FormGRIDMIN"));
  setWindowTitle(QStringLiteral("Grid Minerals"));
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);

  // autoDefault is off so no button becomes the dialog's default and takes Enter typed in a box.
  const auto button = [](QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
  };
  // Every text box gets the window's filter, whose FocusIn branch selects the box's whole text.
  const auto lineEdit = [this](QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->installEventFilter(this);
    return e;
  };

  // ---- the hot keys ----
  auto* keysFrame = new QGroupBox(QStringLiteral("Mineral Identification \"Hot Keys\""), this);
  keysFrame->setObjectName(QStringLiteral("FrameHotKeys"));
  auto* instruction =
      new QLabel(QStringLiteral("Enter the mineral or phase names and a keyboard hot key for each"),
                 keysFrame);
  instruction->setWordWrap(true);
  m_mineral = lineEdit(keysFrame, "TextMineral");
  m_hotKey = new QComboBox(keysFrame);
  m_hotKey->setObjectName(QStringLiteral("ComboHotKey"));
  m_hotKey->setEditable(true);
  // The offered hot keys are the letters a to z; the box stays editable for another key, held to
  // one character.
  for (char c = 'a'; c <= 'z'; ++c) m_hotKey->addItem(QString(QLatin1Char(c)));
  m_hotKey->lineEdit()->setMaxLength(1);
  QPushButton* add =
      button(keysFrame, "CommandAddMineral", QStringLiteral("Add Mineral or Phase >>"));
  m_minerals = new QListWidget(keysFrame);
  m_minerals->setObjectName(QStringLiteral("ListMinerals"));
  m_hotKeys = new QListWidget(keysFrame);
  m_hotKeys->setObjectName(QStringLiteral("ListHotKeys"));
  m_hotKeys->setMaximumWidth(80);
  QPushButton* remove = button(keysFrame, "CommandRemoveMineral", QStringLiteral("Remove"));
  QPushButton* clearAll = button(keysFrame, "CommandClearAll", QStringLiteral("Clear All"));
  QPushButton* loadKeys = button(keysFrame, "CommandLoadHotKeys", QStringLiteral("Load Hot Keys"));
  QPushButton* saveKeys = button(keysFrame, "CommandSaveHotKeys", QStringLiteral("Save Hot Keys"));
  auto* keysLayout = new QGridLayout(keysFrame);
  keysLayout->addWidget(instruction, 0, 0, 1, 3);
  keysLayout->addWidget(new QLabel(QStringLiteral("Mineral or Phase"), keysFrame), 1, 0);
  keysLayout->addWidget(new QLabel(QStringLiteral("Hot Key"), keysFrame), 1, 1);
  keysLayout->addWidget(m_mineral, 2, 0);
  keysLayout->addWidget(m_hotKey, 2, 1);
  keysLayout->addWidget(add, 3, 0, 1, 2);
  auto* lists = new QHBoxLayout;
  lists->addWidget(m_minerals, 1);
  lists->addWidget(m_hotKeys);
  keysLayout->addLayout(lists, 4, 0, 1, 3);
  auto* keyButtons = new QHBoxLayout;
  for (QPushButton* b : {remove, clearAll, loadKeys, saveKeys}) keyButtons->addWidget(b);
  keysLayout->addLayout(keyButtons, 5, 0, 1, 3);
  // These are disabled as one group by setEnables while a run is in progress; the two lists
  // themselves stay usable.
  m_hotKeyControls = {add, remove, clearAll, loadKeys, m_mineral, m_hotKey};

  // ---- mode and grid options ----
  m_gridMatrix = new QRadioButton(QStringLiteral("Use X and Y Grid Matrix"), this);
  m_gridMatrix->setObjectName(QStringLiteral("OptionGridMatrix"));
  m_scanMatrix = new QRadioButton(QStringLiteral("Use X or Y Scan Matrix"), this);
  m_scanMatrix->setObjectName(QStringLiteral("OptionScanMatrix"));

  auto* optionsFrame = new QGroupBox(QStringLiteral("Grid Options"), this);
  optionsFrame->setObjectName(QStringLiteral("FrameGridOptions"));
  m_scanX = new QRadioButton(QStringLiteral("Scan in X Direction"), optionsFrame);
  m_scanX->setObjectName(QStringLiteral("OptionScanX"));
  m_scanY = new QRadioButton(QStringLiteral("Scan in Y Direction"), optionsFrame);
  m_scanY->setObjectName(QStringLiteral("OptionScanY"));
  m_speed = lineEdit(optionsFrame, "TextSpeed");
  m_speedUp = new QToolButton(optionsFrame);
  m_speedUp->setObjectName(QStringLiteral("UpDownSpeedUp"));
  m_speedUp->setArrowType(Qt::UpArrow);
  m_speedDown = new QToolButton(optionsFrame);
  m_speedDown->setObjectName(QStringLiteral("UpDownSpeedDown"));
  m_speedDown->setArrowType(Qt::DownArrow);
  m_lines = lineEdit(optionsFrame, "TextScanLines");
  m_points = lineEdit(optionsFrame, "TextScanPoints");
  m_serpentine = new QCheckBox(QStringLiteral("Serpentine Motion"), optionsFrame);
  m_serpentine->setObjectName(QStringLiteral("CheckSerpentine"));
  m_useConfirm = new QCheckBox(QStringLiteral("Use Confirm"), optionsFrame);
  m_useConfirm->setObjectName(QStringLiteral("CheckUseConfirm"));
  m_useBeamBlank = new QCheckBox(QStringLiteral("Use Beam Blank"), optionsFrame);
  m_useBeamBlank->setObjectName(QStringLiteral("CheckUseBeamBlank"));
  auto* optionsLayout = new QGridLayout(optionsFrame);
  optionsLayout->addWidget(m_scanX, 0, 0, 1, 2);
  optionsLayout->addWidget(m_scanY, 0, 2, 1, 2);
  optionsLayout->addWidget(new QLabel(QStringLiteral("Motor Speed Percent"), optionsFrame), 1, 0);
  optionsLayout->addWidget(m_speed, 1, 1);
  auto* spins = new QVBoxLayout;
  spins->setSpacing(0);
  spins->addWidget(m_speedUp);
  spins->addWidget(m_speedDown);
  optionsLayout->addLayout(spins, 1, 2);
  optionsLayout->addWidget(new QLabel(QStringLiteral("Number of Scan Lines"), optionsFrame), 2, 0);
  optionsLayout->addWidget(m_lines, 2, 1);
  optionsLayout->addWidget(new QLabel(QStringLiteral("Number of Scan Points"), optionsFrame), 3, 0);
  optionsLayout->addWidget(m_points, 3, 1);
  optionsLayout->addWidget(m_serpentine, 1, 3);
  optionsLayout->addWidget(m_useConfirm, 2, 3);
  optionsLayout->addWidget(m_useBeamBlank, 3, 3);

  // ---- the grid area ----
  auto* areaFrame = new QGroupBox(QStringLiteral("Grid Area"), this);
  areaFrame->setObjectName(QStringLiteral("FrameGridArea"));
  static const char* const cornerNames[4] = {"TextStartX", "TextStartY", "TextStopX", "TextStopY"};
  static const char* const cornerCaptions[4] = {"X Start Position", "Y Start Position",
                                                "X Stop Position", "Y Stop Position"};
  auto* areaLayout = new QGridLayout(areaFrame);
  // Index i is StartX, StartY, StopX, StopY in that order, the order form(), updatePosition and
  // updateDistances rely on: row i % 2 and column pair (i / 2) * 2 give StartX at row 0 column 0,
  // StartY row 1 column 0, StopX row 0 column 2, StopY row 1 column 2.
  for (int i = 0; i < 4; ++i) {
    m_corner[i] = lineEdit(areaFrame, cornerNames[i]);
    const int row = i % 2;
    const int column = (i / 2) * 2;
    areaLayout->addWidget(new QLabel(QLatin1String(cornerCaptions[i]), areaFrame), row, column);
    areaLayout->addWidget(m_corner[i], row, column + 1);
    // Each corner edit recomputes both distance rows; load() suppresses these calls while it fills
    // the boxes.
    connect(m_corner[i], &QLineEdit::textChanged, this, [this] { updateDistances(); });
  }
  m_updateStart = button(areaFrame, "CommandUpdateStart", QStringLiteral("Update Start"));
  m_updateStop = button(areaFrame, "CommandUpdateStop", QStringLiteral("Update Stop"));
  areaLayout->addWidget(m_updateStart, 2, 1);
  areaLayout->addWidget(m_updateStop, 2, 3);
  static const char* const totalNames[2] = {"TextTotalX", "TextTotalY"};
  static const char* const micronNames[2] = {"TextMicronsX", "TextMicronsY"};
  static const char* const totalCaptions[2] = {"X Total Distance", "Y Total Distance"};
  // Index 0 is the X axis and 1 the Y axis; the read-only boxes are written only by
  // updateDistances.
  for (int i = 0; i < 2; ++i) {
    m_total[i] = lineEdit(areaFrame, totalNames[i]);
    m_total[i]->setReadOnly(true);
    m_microns[i] = lineEdit(areaFrame, micronNames[i]);
    m_microns[i]->setReadOnly(true);
    areaLayout->addWidget(new QLabel(QLatin1String(totalCaptions[i]), areaFrame), 3 + i, 0);
    areaLayout->addWidget(m_total[i], 3 + i, 1);
    areaLayout->addWidget(new QLabel(QStringLiteral("Distance in Microns"), areaFrame), 3 + i, 2);
    areaLayout->addWidget(m_microns[i], 3 + i, 3);
  }

  // ---- status and results ----
  m_ready = new QLabel(QStringLiteral("Ready"), this);
  m_ready->setObjectName(QStringLiteral("LabelReady"));
  QFont big = m_ready->font();
  big.setPointSize(20);
  big.setBold(true);
  m_ready->setFont(big);
  QPalette red = m_ready->palette();
  // Red while enabled; greyed like any disabled label until a run starts.
  red.setColor(QPalette::Active, QPalette::WindowText, Qt::red);
  red.setColor(QPalette::Inactive, QPalette::WindowText, Qt::red);
  m_ready->setPalette(red);
  m_ready->setAlignment(Qt::AlignCenter);
  m_status = new QLabel(this);
  m_status->setObjectName(QStringLiteral("LabelStatus"));

  // Rows are set by renderResults from the grid cells, whose first row becomes the headings.
  m_results = new QTableWidget(0, kResultColumns, this);
  m_results->setObjectName(QStringLiteral("GridResults"));
  m_results->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Shown only: during a run it holds the keyboard for the hot keys, and a
  // selection there only hid the figures.
  m_results->setSelectionMode(QAbstractItemView::NoSelection);
  m_results->verticalHeader()->setVisible(false);
  m_results->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  m_results->installEventFilter(this);
  QPushButton* copy = button(this, "CommandCopy", QStringLiteral("Copy"));
  QPushButton* saveResultsButton =
      button(this, "CommandSaveResults", QStringLiteral("Save Results"));

  m_intervals = new QTableWidget(0, 3, this);
  m_intervals->setObjectName(QStringLiteral("GridIntervals"));
  m_intervals->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_intervals->verticalHeader()->setVisible(false);
  m_intervals->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  m_intervals->setHorizontalHeaderLabels({QStringLiteral("Mineral"),
                                          QStringLiteral("Points % (95 % interval)"),
                                          QStringLiteral("Length % (95 % interval)")});
  m_intervals->installEventFilter(this);

  // The chart's least height starts at ChartMinimumHeight and is raised by renderChart as phases
  // are added.
  m_chart = new QChartView(this);
  m_chart->setObjectName(QStringLiteral("ChartFractions"));
  m_chart->setRenderHint(QPainter::Antialiasing);
  m_chart->setMinimumHeight(ChartMinimumHeight);
  m_chart->installEventFilter(this);
  // The chart grows with the number of phases so every name keeps its row;
  // past the room the window has, it scrolls.
  auto* chartScroll = new QScrollArea(this);
  chartScroll->setObjectName(QStringLiteral("ScrollChart"));
  chartScroll->setWidgetResizable(true);
  chartScroll->setFrameShape(QFrame::NoFrame);
  chartScroll->setFocusPolicy(Qt::NoFocus);
  chartScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  chartScroll->setMinimumHeight(ChartMinimumHeight);
  chartScroll->setWidget(m_chart);

  m_run = button(this, "CommandRun", QStringLiteral("Run"));
  m_cancel = button(this, "CommandCancel", QStringLiteral("Cancel"));
  m_close = button(this, "CommandClose", QStringLiteral("Close"));

  // ---- layout ----
  auto* left = new QVBoxLayout;
  left->addWidget(keysFrame, 1);
  auto* modes = new QHBoxLayout;
  modes->addWidget(m_gridMatrix);
  modes->addWidget(m_scanMatrix);
  left->addLayout(modes);
  left->addWidget(optionsFrame);
  left->addWidget(areaFrame);

  auto* right = new QVBoxLayout;
  auto* statusRow = new QHBoxLayout;
  statusRow->addWidget(m_ready);
  statusRow->addWidget(m_status, 1);
  right->addLayout(statusRow);
  right->addWidget(m_results, 1);
  auto* resultButtons = new QHBoxLayout;
  resultButtons->addWidget(copy);
  resultButtons->addWidget(saveResultsButton);
  resultButtons->addStretch(1);
  right->addLayout(resultButtons);
  right->addWidget(m_intervals, 1);
  right->addWidget(chartScroll, 2);
  auto* runRow = new QHBoxLayout;
  runRow->addStretch(1);
  for (QPushButton* b : {m_run, m_cancel, m_close}) runRow->addWidget(b);
  right->addLayout(runRow);

  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left, 1);
  layout->addLayout(right, 1);
  // Starting size; the layouts' stretch factors split it evenly between the left and right
  // columns.
  resize(1180, 740);

  // ---- wiring ----
  connect(add, &QPushButton::clicked, this, [this] { addMineral(); });
  // currentRow() is -1 when no mineral is current; the index is passed on as it is.
  connect(remove, &QPushButton::clicked, this,
          [this] { (void)GridMineralsRemoveMineralPhase(m_minerals->currentRow()); });
  connect(clearAll, &QPushButton::clicked, this, [] { (void)GridMineralsClear(); });
  connect(loadKeys, &QPushButton::clicked, this, [this] { loadHotKeys(); });
  connect(saveKeys, &QPushButton::clicked, this, [this] { saveHotKeys(); });
  // Entry i of one list belongs to entry i of the other.
  connect(m_minerals, &QListWidget::currentRowChanged, m_hotKeys,
          [this](int row) { m_hotKeys->setCurrentRow(row); });
  connect(m_hotKeys, &QListWidget::currentRowChanged, m_minerals,
          [this](int row) { m_minerals->setCurrentRow(row); });
  connect(m_minerals->verticalScrollBar(), &QScrollBar::valueChanged,
          m_hotKeys->verticalScrollBar(), &QScrollBar::setValue);
  connect(m_hotKeys->verticalScrollBar(), &QScrollBar::valueChanged,
          m_minerals->verticalScrollBar(), &QScrollBar::setValue);
  // clicked, not toggled, so the setChecked calls in load() do not reach chooseMode.
  connect(m_gridMatrix, &QRadioButton::clicked, this, [this] { chooseMode(false); });
  connect(m_scanMatrix, &QRadioButton::clicked, this, [this] { chooseMode(true); });
  connect(m_speedUp, &QToolButton::clicked, this, [this] { spinSpeed(SpeedSpin::Up); });
  connect(m_speedDown, &QToolButton::clicked, this, [this] { spinSpeed(SpeedSpin::Down); });
  connect(m_updateStart, &QPushButton::clicked, this, [this] { updatePosition(true); });
  connect(m_updateStop, &QPushButton::clicked, this, [this] { updatePosition(false); });
  connect(copy, &QPushButton::clicked, this, [this] { copyResults(); });
  connect(saveResultsButton, &QPushButton::clicked, this, [this] { saveResults(); });
  connect(m_run, &QPushButton::clicked, this, [this] { run(); });
  connect(m_cancel, &QPushButton::clicked, this, [this] { cancel(); });
  connect(m_close, &QPushButton::clicked, this, [this] { close(); });

  // Single-shot: a pending release is reported when no press of its key comes within kRepeatGapMs.
  m_releaseTimer = new QTimer(this);
  m_releaseTimer->setSingleShot(true);
  m_releaseTimer->setInterval(kRepeatGapMs);
  connect(m_releaseTimer, &QTimer::timeout, this, [this] { flushRelease(); });

  // The keys of a run reach the window whichever of its controls has the
  // keyboard.
  qApp->installEventFilter(this);
  setGridMineralsView(this);
}

// Clears the registration only when it is still this window, so a newer registered view is left
// alone.
GridMineralsWindow::~GridMineralsWindow() {
  if (gridMineralsState().view == this) setGridMineralsView(nullptr);
}

// GridMineralsLoad runs first so the boxes show the loaded settings. m_rendering holds back
// updateDistances and the focus selection while the boxes are set; the distances are then computed
// once. The enables follow the run flag, so a window opened during a run comes up in its running
// state.
void GridMineralsWindow::load() {
  GridMineralsLoad();
  const GridMineralsSettings& s = gridMineralsState().settings;
  m_rendering = true;
  m_gridMatrix->setChecked(!s.UseScanMatrix);
  m_scanMatrix->setChecked(s.UseScanMatrix);
  m_scanX->setChecked(s.ScanInX);
  m_scanY->setChecked(!s.ScanInX);
  m_speed->setText(boxText(gridMineralsState().SpeedBox));
  m_lines->setText(plainForm(s.NumberOfScanLines));
  m_points->setText(plainForm(s.NumberOfScanPoints));
  m_serpentine->setChecked(s.Serpentine);
  m_useConfirm->setChecked(s.UseConfirm);
  m_useBeamBlank->setChecked(s.UseBeamBlank);
  const float corners[4] = {s.StartX, s.StartY, s.StopX, s.StopY};
  for (int i = 0; i < 4; ++i) m_corner[i]->setText(boxText(corners[i]));
  m_rendering = false;
  updateDistances();
  setReadyEnabled(runFlags().GridMineralsInProgress);
  setEnables(runFlags().GridMineralsInProgress);
  renderLists();
  renderResults();
}

// Hands back the boxes' raw text for GridMineralsSave to read; the Y direction and the grid mode
// are the unchecked states of the X and scan-matrix buttons.
GridMineralsForm GridMineralsWindow::form() const {
  GridMineralsForm f;
  f.UseScanMatrix = m_scanMatrix->isChecked();
  f.MotorSpeedPercent = m_speed->text();
  f.ScanInX = m_scanX->isChecked();
  f.Serpentine = m_serpentine->isChecked();
  f.UseConfirm = m_useConfirm->isChecked();
  f.UseBeamBlank = m_useBeamBlank->isChecked();
  f.StartX = m_corner[0]->text();
  f.StartY = m_corner[1]->text();
  f.StopX = m_corner[2]->text();
  f.StopY = m_corner[3]->text();
  f.NumberOfScanLines = m_lines->text();
  f.NumberOfScanPoints = m_points->text();
  return f;
}

// ---- the view ----

void GridMineralsWindow::setReady(const QString& text) { m_ready->setText(text); }

// Disabling also puts back "Ready", so text from a past run does not linger on the greyed label.
void GridMineralsWindow::setReadyEnabled(bool enabled) {
  m_ready->setEnabled(enabled);
  if (!enabled) m_ready->setText(QStringLiteral("Ready"));
}

void GridMineralsWindow::setStatus(const QString& text) { m_status->setText(text); }

void GridMineralsWindow::showSpeed(float percent) { m_speed->setText(boxText(percent)); }

void GridMineralsWindow::resultsChanged() {
  renderLists();
  renderResults();
}

// m_running is kept for applyModeEnables and chooseMode. Speed, its arrows, serpentine and scan
// points are absent from the list here because applyModeEnables sets them from the mode as well.
void GridMineralsWindow::setEnables(bool running) {
  m_running = running;
  for (QWidget* w : std::initializer_list<QWidget*>{
           m_scanX, m_scanY, m_useConfirm, m_corner[0], m_corner[1], m_corner[2], m_corner[3],
           m_lines, m_updateStart, m_updateStop, m_gridMatrix, m_scanMatrix, m_useBeamBlank})
    w->setEnabled(!running);
  for (QWidget* w : m_hotKeyControls) w->setEnabled(!running);
  m_run->setEnabled(!running);
  m_close->setEnabled(!running);
  m_cancel->setEnabled(running);
  applyModeEnables();
}

void GridMineralsWindow::focusResults() { m_results->setFocus(); }

// Scan mode while idle enables speed, its arrows and serpentine and disables scan points; grid
// mode does the reverse; during a run all five are disabled.
void GridMineralsWindow::applyModeEnables() {
  const bool scan = m_scanMatrix->isChecked();
  const bool idle = !m_running;
  for (QWidget* w : std::initializer_list<QWidget*>{m_speed, m_speedUp, m_speedDown, m_serpentine})
    w->setEnabled(idle && scan);
  m_points->setEnabled(idle && !scan);
}

// ---- the controls ----

void GridMineralsWindow::chooseMode(bool scan) {
  if (m_rendering || m_running) return;
  // The results' headings follow the mode at once.
  gridMineralsState().settings.UseScanMatrix = scan;
  applyModeEnables();
  renderResults();
}

// The name is cleared and focused again only when the phase was added, so a rejected entry stays
// in the box for correction.
void GridMineralsWindow::addMineral() {
  if (!GridMineralsAddMineralPhase(m_mineral->text(), m_hotKey->currentText())) return;
  m_mineral->clear();
  m_mineral->setFocus();
}

// A number typed in the box becomes the value the step starts from; text that is not a number
// leaves the previous SpeedBox in place.
void GridMineralsWindow::spinSpeed(SpeedSpin mode) {
  if (const std::optional<float> typed = typedNumber(m_speed->text()))
    gridMineralsState().SpeedBox = *typed;
  (void)GridMineralsChangeSpeed(mode);
}

// For each axis the start is corner axis and the stop corner axis + 2. Either missing number
// clears that axis's row. Start 1.5 and stop 0.25 give a total of 1.25, and at 1000 microns per
// unit a microns figure of 1250.00.
void GridMineralsWindow::updateDistances() {
  if (m_rendering) return;
  const float perUnit = GridMineralsMicronsPerUnit();
  for (int axis = 0; axis < 2; ++axis) {
    const std::optional<float> start = typedNumber(m_corner[axis]->text());
    const std::optional<float> stop = typedNumber(m_corner[axis + 2]->text());
    if (!start || !stop) {
      m_total[axis]->clear();
      m_microns[axis]->clear();
      continue;
    }
    const float distance = std::fabs(*stop - *start);
    m_total[axis]->setText(formatPicture(distance, u"0.00###"));
    m_microns[axis]->setText(formatPicture(distance * perUnit, u"0.00"));
  }
}

// Nothing changes when no position is returned. Start fills corners 0 and 1, stop corners 2 and 3;
// their textChanged then recomputes the distances.
void GridMineralsWindow::updatePosition(bool start) {
  const std::optional<std::array<float, 2>> here = GridMineralsUpdatePosition();
  if (!here) return;
  const int first = start ? 0 : 2;
  m_corner[first]->setText(boxText((*here)[0]));
  m_corner[first + 1]->setText(boxText((*here)[1]));
}

// Saving checks the form first, and an invalid form starts nothing.
void GridMineralsWindow::run() {
  if (!GridMineralsSave(form())) return;
  // The results go to the disk log too; a cancelled file dialog starts
  // nothing.
  if (!logState().DiskLogOn && !IOOpenOUTFile()) return;
  StagFormStartGridMinerals();
  StagFormUpdateForm();
  // Moves the keyboard off the text boxes once the run has been started.
  m_results->setFocus();
}

// The flag is set before the stop hook is called; the hook is called only when one is installed.
void GridMineralsWindow::cancel() {
  runFlags().CancelFlag = true;
  if (const auto& stop = moveHooks().StagFormStop) (void)stop();
}

// Copies the same cells the results table is built from.
void GridMineralsWindow::copyResults() { (void)MiscCopyGrid(1, GridMineralsUpdateGrid()); }

// A cancelled file dialog returns no path and saves nothing.
void GridMineralsWindow::saveResults() {
  if (const auto path = IOGetFileNameToReplace(QStringLiteral("CSV"), QString()))
    (void)GridMineralsSaveResults(*path);
}

void GridMineralsWindow::loadHotKeys() {
  if (const auto path = IOGetFileName(2, QStringLiteral("DAT"), GridMineralsDefaultHotKeyFile()))
    (void)GridMineralsLoadHotKeyFile(*path);
}

void GridMineralsWindow::saveHotKeys() {
  if (const auto path =
          IOGetFileNameToReplace(QStringLiteral("DAT"), GridMineralsDefaultHotKeyFile()))
    (void)GridMineralsSaveHotKeyFile(*path);
}

// ---- drawing ----

void GridMineralsWindow::renderLists() {
  const std::vector<GridPhase>& phases = gridMineralsState().phases;
  m_minerals->clear();
  m_hotKeys->clear();
  for (const GridPhase& p : phases) {
    m_minerals->addItem(p.Name);
    m_hotKeys->addItem(p.HotKey);
  }
}

// Row 0 of the cells holds the headings, so the table has one row fewer than the cells.
void GridMineralsWindow::renderResults() {
  const GridCells cells = GridMineralsUpdateGrid();
  m_results->setRowCount(static_cast<int>(cells.rows.size()) - 1);
  m_results->setHorizontalHeaderLabels(cells.rows.front());
  for (size_t r = 1; r < cells.rows.size(); ++r) {
    const QStringList& row = cells.rows[r];
    for (int c = 0; c < kResultColumns && c < row.size(); ++c)
      m_results->setItem(static_cast<int>(r) - 1, c, new QTableWidgetItem(row[c]));
  }

  const std::vector<GridPhase>& phases = gridMineralsState().phases;
  const bool scan = gridMineralsState().settings.UseScanMatrix;
  m_intervals->setHorizontalHeaderItem(
      1, new QTableWidgetItem(scan ? QStringLiteral("Grains % (95 % interval)")
                                   : QStringLiteral("Points % (95 % interval)")));
  // Length intervals exist only for the scan mode, so their column is hidden in grid mode.
  m_intervals->setColumnHidden(2, !scan);
  m_intervals->setRowCount(static_cast<int>(phases.size()));
  for (size_t i = 0; i < phases.size(); ++i) {
    const int row = static_cast<int>(i);
    m_intervals->setItem(row, 0, new QTableWidgetItem(phases[i].Name));
    m_intervals->setItem(row, 1,
                         new QTableWidgetItem(intervalText(GridMineralsCountInterval(phases[i]))));
    m_intervals->setItem(row, 2,
                         new QTableWidgetItem(intervalText(GridMineralsLengthInterval(phases[i]))));
  }
  renderChart();
}

// Bars of each phase's fraction in percent, with a whisker over its 95 %
// interval; in scan mode the length fraction beside the grain fraction. The
// bars lie across, so each phase's name stands whole on the upright axis
// however long it is and however many phases there are.
void GridMineralsWindow::renderChart() {
  const std::vector<GridPhase>& phases = gridMineralsState().phases;
  const bool scan = gridMineralsState().settings.UseScanMatrix;
  auto* chart = new QChart;
  chart->setTitle(QStringLiteral("Phase fractions with 95 % intervals"));
  chart->legend()->setAlignment(Qt::AlignBottom);

  auto* bars = new QHorizontalBarSeries;
  auto* counts = new QBarSet(scan ? QStringLiteral("Grains %") : QStringLiteral("Points %"));
  QStringList names;
  for (const GridPhase& p : phases) {
    names << p.Name;
    *counts << p.PercentCount;
  }
  bars->append(counts);
  if (scan) {
    auto* lengths = new QBarSet(QStringLiteral("Length %"));
    for (const GridPhase& p : phases) *lengths << p.PercentLength;
    bars->append(lengths);
  }
  chart->addSeries(bars);

  auto* categories = new QBarCategoryAxis;
  // With no phases the axis is given one empty category, so the chart still has a category axis.
  categories->append(names.isEmpty() ? QStringList{QString()} : names);
  chart->addAxis(categories, Qt::AlignLeft);
  bars->attachAxis(categories);
  auto* percent = new QValueAxis;
  percent->setRange(0.0, 100.0);
  percent->setLabelFormat(QStringLiteral("%.0f"));
  chart->addAxis(percent, Qt::AlignBottom);
  bars->attachAxis(percent);

  // The whiskers on a hidden axis that puts category i at y = i.
  auto* position = new QValueAxis;
  // Category i of the bar axis is centred at i, so n phases span -0.5 to n - 0.5; with none, the
  // floor of 0.5 keeps the range -0.5 to 0.5 non-empty.
  position->setRange(-0.5, std::max<double>(0.5, double(phases.size()) - 0.5));
  position->setVisible(false);
  chart->addAxis(position, Qt::AlignLeft);
  const int sets = scan ? 2 : 1;
  // Each set takes an equal share of the category's bar width; the y below offsets set s from the
  // category centre by its share.
  const double barWidth = bars->barWidth() / sets;
  for (size_t i = 0; i < phases.size(); ++i) {
    const std::optional<FractionInterval> intervals[2] = {GridMineralsCountInterval(phases[i]),
                                                          GridMineralsLengthInterval(phases[i])};
    for (int s = 0; s < sets; ++s) {
      const std::optional<FractionInterval>& interval = intervals[s];
      if (!interval) continue;
      // With two sets and the default bar width of 0.5, each share is 0.25, so the whiskers lie at
      // i - 0.125 and i + 0.125; with one set at i.
      const double y = double(i) + (double(s) - double(sets - 1) / 2.0) * barWidth;
      auto* whisker = new QLineSeries;
      *whisker << QPointF(100.0 * interval->low, y) << QPointF(100.0 * interval->high, y);
      whisker->setPen(QPen(Qt::black, 2));
      chart->addSeries(whisker);
      whisker->attachAxis(position);
      whisker->attachAxis(percent);
    }
  }
  // Only the bar sets in the legend.
  for (QLegendMarker* marker : chart->legend()->markers())
    if (marker->series() != bars) marker->setVisible(false);

  // A row for each phase's name, with some air: never squeezed
  // into the elided "..." the axis draws when a name has too little room.
  const QFontMetrics metrics(categories->labelsFont());
  // Rows count at least 1 so the empty chart keeps the room of one row.
  const int rows = std::max<int>(1, int(phases.size()));
  // (The axis draws each name in a text box with margins round the line.)
  const int perRow = 2 * metrics.height() + 8 * (sets - 1);
  // With a font height of 16 and two sets, a row takes 40, so five phases want 140 + 200 = 340,
  // above the least height of 200.
  const int wanted = ChartFrameHeight + rows * perRow;
  m_chart->setMinimumHeight(std::max(ChartMinimumHeight, wanted));

  // The old chart is deleted only after the view has the new one.
  QChart* old = m_chart->chart();
  m_chart->setChart(chart);
  // The view does not delete a chart it is given a replacement for.
  delete old;
}

// ---- events ----

bool GridMineralsWindow::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
    auto* widget = qobject_cast<QWidget*>(watched);
    const bool ours = widget && (widget == this || isAncestorOf(widget)) && isActiveWindow();
    const GridMineralsState& g = gridMineralsState();
    if (ours && runFlags().GridMineralsInProgress &&
        (g.WaitingForPhaseKey || g.KeyHeld || m_pendingRelease != 0)) {
      auto* key = static_cast<QKeyEvent*>(event);
      const int code = key->key();
      // Only the keys of the phases are taken; the rest go on.
      if (GridMineralsFindPhase(code) == 0) return false;
      if (key->isAutoRepeat()) return true;
      if (type == QEvent::KeyRelease) {
        // Not every window system marks a held key's repeats: a release
        // followed at once by a press of the same key is one of them. The
        // release counts only when no press follows.
        flushRelease();
        m_pendingRelease = code;
        m_releaseTimer->start();
      } else if (m_pendingRelease == code) {
        m_releaseTimer->stop();
        m_pendingRelease = 0;
      } else {
        // A different key first settles any pending release, so the KeyUp of the earlier key comes
        // before the KeyDown of the new one.
        flushRelease();
        GridMineralsKeyDown(code, false);
      }
      return true;
    }
    return false;
  }
  // Skipped while load() fills the boxes.
  if (type == QEvent::FocusIn && !m_rendering) {
    // Entering a text box selects its whole text.
    if (auto* edit = qobject_cast<QLineEdit*>(watched); edit && isAncestorOf(edit))
      QTimer::singleShot(0, edit, [edit] { MiscSelectText(edit); });
  }
  return QDialog::eventFilter(watched, event);
}

// The pending code is cleared before KeyUp is called, so a call made from inside it finds nothing
// pending; zero means no release is pending.
void GridMineralsWindow::flushRelease() {
  m_releaseTimer->stop();
  const int code = m_pendingRelease;
  m_pendingRelease = 0;
  if (code != 0) GridMineralsKeyUp(code, false);
}

// The pending release is sent at once rather than after the timer, ahead of GridMineralsFocusLost.
void GridMineralsWindow::changeEvent(QEvent* event) {
  // A key held while the window loses the keyboard would never see its
  // release: it is released now.
  if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
    flushRelease();
    GridMineralsFocusLost();
  }
  QDialog::changeEvent(event);
}

// While a run is in progress the close is refused with a message. Otherwise the application filter
// is removed before the window, deleted on close, goes.
void GridMineralsWindow::closeEvent(QCloseEvent* event) {
  if (runFlags().GridMineralsInProgress) {
    theOperator().msgBox(
        QStringLiteral("Please cancel the grid minerals before closing the Grid Minerals window"),
        Mb::Exclamation, QStringLiteral("GridMinerals"));
    event->ignore();
    return;
  }
  qApp->removeEventFilter(this);
  event->accept();
}

// Closing instead of QDialog's hide also runs closeEvent's refusal during a run and deletes the
// window.
void GridMineralsWindow::reject() {
  // Escape goes through the close rule.
  close();
}

// A live window is reused; every call reloads it from the settings, centres it and brings it to
// the front.
GridMineralsWindow* showGridMineralsWindow(QWidget* parent) {
  QPointer<GridMineralsWindow>& window = openWindow();
  if (!window) window = new GridMineralsWindow(parent);
  window->load();
  MiscCenterForm(*window);
  window->show();
  window->raise();
  window->activateWindow();
  return window;
}

// Null when no window is open.
GridMineralsWindow* gridMineralsWindow() { return openWindow(); }

}  // namespace zalto
