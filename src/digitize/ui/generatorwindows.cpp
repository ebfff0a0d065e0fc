/*
 * Builds the modal parameter windows for the four point generators (rectangular grid, polygon
 * grid, linear traverse and cluster), plus a list window that loads a stored polygon boundary.
 * GeneratorWindow is their shared base. It makes number boxes that select their text on focus,
 * binds F1 to help, centres the window on its first show and adds the OK and Preview row. OK and
 * Preview both call the subclass's save() first; save() checks the boxes, writes them into
 * generatorState() and calls the matching Digitize save. Each window's load() fills its boxes from
 * generatorState() and the stage position, and recompute() redraws the readouts as the boxes
 * change. showGeneratorWindow creates the window for a Generator, loads it, runs it modally and
 * reports whether OK closed it.
 */
#include "digitize/ui/generatorwindows.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "base/failure.h"
#include "base/numberforms.h"
#include "base/operator.h"
#include "base/rounding.h"
#include "base/seams.h"
#include "base/settingvalues.h"
#include "base/ui/helpviewer.h"
#include "base/ui/windowhelpers.h"
#include "base/ui/windowplacement.h"
#include "config/motorlayout.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "digitize/ui/positionplotwindow.h"
#include "instrument/instrumentstate.h"
#include "instrument/realtime.h"

namespace zalto {

namespace {

// A box whose text does not parse as a number, including an empty box, reads as 0.
float boxValue(const QLineEdit* box) { return typedNumber(box->text()).value_or(0.0f); }

// A grid step box left by the operator: only that box is judged, since the
// other may not be filled in yet. editingFinished comes again when the
// warning takes the focus away; checking holds that second call off.
void checkStepLeft(QLineEdit* box, const QLineEdit* other, bool& checking) {
  // Leaving a box unchanged since its last check does nothing, and a call that arrives while a
  // warning is up returns at once.
  if (checking || !box->isModified()) return;
  checking = true;
  // The modified flag is cleared before the check, so the editingFinished sent when the warning
  // takes the focus finds the box unmodified. The other step is passed as this box's own value
  // when the other reads 0, and as 1 otherwise, so the other box's content is never what is
  // judged; the result is dropped because the warning is the only effect wanted.
  box->setModified(false);
  (void)DigitizeCheckGridSteps(boxValue(box), boxValue(other) == 0.0f ? boxValue(box) : 1.0f);
  checking = false;
}
// Rounds half to even, so 2.5 gives 2 and 3.5 gives 4.
int boxInteger(const QLineEdit* box) {
  const float v = boxValue(box);
  // A magnitude of 1e9 or more reads as 0, which keeps the cast inside the range of int.
  return std::fabs(v) < 1e9f ? static_cast<int>(roundHalfEven(v)) : 0;
}

// plainForm may pad the number, so the text is trimmed before it goes into a box or label.
QString shown(float value) { return plainForm(value).trimmed(); }

// A sunken, read-only panel used for the values the window works out, such as distances and point
// counts.
QLabel* readout(QWidget* parent, const QString& name) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setFrameShape(QFrame::Panel);
  label->setFrameShadow(QFrame::Sunken);
  label->setMinimumWidth(90);
  return label;
}

QPushButton* button(QWidget* parent, const QString& name, const QString& caption) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  // Without autoDefault, a focused button does not become the dialog's default, so Enter does not
  // press Update, Preview or Load.
  b->setAutoDefault(false);
  return b;
}

// Motor numbers run from 1 to MaxMotors; any other number, such as an axis the layout does not
// map, gives 0, and the micron readouts then show 0.
float micronsPerUnit(Axis axis) {
  const int motor = MotorLayout::current().stageMotor(axis);
  return motor >= 1 && motor <= MaxMotors ? tables().MotMicronsPerUnit[static_cast<size_t>(motor)]
                                          : 0.0f;
}

// The stage position X, Y, Z, W read from the instrument (0 for an axis the
// stage lacks); nullopt after the instrument's message.
std::optional<std::array<float, 4>> stagePosition() {
  // When the positions cannot be read, the caller leaves its boxes as they were.
  if (!RealTimeGetAllPositions()) return std::nullopt;
  const MotorLayout layout = MotorLayout::current();
  std::array<float, 4> at{};
  // Only the first layout.Stage axes are read; the remaining entries stay 0.
  for (int i = 0; i < MaxStageAxes; ++i)
    if (i < layout.Stage)
      at[static_cast<size_t>(i)] =
          instrumentState().MotorPosition[static_cast<size_t>(layout.stageMotorAt(i))];
  return at;
}

// Shows the help topic from a modal window, whose own child the viewer is.
void showHelpFrom(QWidget* window) {
  // Reuses a viewer that is already a child of the window, so pressing F1 again does not create a
  // second one.
  auto* viewer = window->findChild<HelpViewer*>();
  if (!viewer) viewer = new HelpViewer(window);
  // When the topic cannot be shown, a message appears and the viewer is not shown.
  if (!viewer->showTopic(helpFilePath(), helpKeyOf(window))) {
    theOperator().msgBox(
        QStringLiteral("The help file ") + helpFilePath() + QStringLiteral(" was not found"),
        Mb::Exclamation, QStringLiteral("Help"));
    return;
  }
  MiscPlaceChild(*viewer, window);
  viewer->show();
  viewer->raise();
}

void installHelp(QDialog& window) {
  auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), &window);
  // WindowShortcut limits F1 to this dialog while it is the active window.
  f1->setContext(Qt::WindowShortcut);
  QObject::connect(f1, &QShortcut::activated, &window, [&window] { showHelpFrom(&window); });
}

// The caption goes in the given column and the field in the column to its right.
void addRow(QGridLayout* grid, int row, int column, const QString& caption, QWidget* field) {
  grid->addWidget(new QLabel(caption), row, column);
  grid->addWidget(field, row, column + 1);
}

// "Update Start" or "Update Stop": a corner's X, Y and Z boxes from the
// stage, and the W the points will take.
void fillCorner(const std::array<QLineEdit*, 3>& boxes, float& w) {
  // A failed stage read leaves the boxes and w unchanged.
  const std::optional<std::array<float, 4>> at = stagePosition();
  if (!at) return;
  for (size_t i = 0; i < 3; ++i) boxes[i]->setText(shown((*at)[i]));
  // Both corners write the same w, so when both are filled from the stage, the later read decides
  // the W that every point takes.
  w = (*at)[3];
}

}  // namespace

// ---- shared ----

GeneratorWindow::GeneratorWindow(const QString& form, const QString& caption, int16_t row,
                                 QWidget* parent)
    : QDialog(parent), m_row(row) {
  setObjectName(form);
  // The form name is stored as the helpKey property as well as the object name, and F1 looks up
  // the topic from this window.
  setProperty("helpKey", form);
  setWindowTitle(caption);
  setModal(true);
  installHelp(*this);
}

QLineEdit* GeneratorWindow::textBox(const QString& name) {
  auto* box = new QLineEdit(this);
  box->setObjectName(name);
  box->setMaximumWidth(140);
  // The filter lets eventFilter select the box's whole text each time it gains focus.
  box->installEventFilter(this);
  return box;
}

// Lays out rows 0 to 2 with X, Y and Z start boxes in columns 0 and 1 and stop boxes in columns 2
// and 3, with the Update buttons on row 3. The lambdas capture start and w by reference, so the
// caller must pass members that live as long as the window.
void GeneratorWindow::addStartStopRows(QGridLayout* grid, std::array<QLineEdit*, 3>& start,
                                       std::array<QLineEdit*, 3>& stop, float& w,
                                       const std::function<void()>& recompute) {
  const char* const axes[3] = {"X", "Y", "Z"};
  for (size_t k = 0; k < 3; ++k) {
    const QString a = QString::fromLatin1(axes[k]);
    start[k] = textBox(QStringLiteral("Text%1Start").arg(a));
    stop[k] = textBox(QStringLiteral("Text%1Stop").arg(a));
    addRow(grid, int(k), 0, a + QStringLiteral(" Start Position"), start[k]);
    addRow(grid, int(k), 2, a + QStringLiteral(" Stop Position"), stop[k]);
    // Every change to a corner box, whether typed or filled from the stage, calls recompute.
    connect(start[k], &QLineEdit::textChanged, this, recompute);
    connect(stop[k], &QLineEdit::textChanged, this, recompute);
  }
  QPushButton* updateStart =
      button(this, QStringLiteral("CommandUpdateStart"), QStringLiteral("Update Start"));
  QPushButton* updateStop =
      button(this, QStringLiteral("CommandUpdateStop"), QStringLiteral("Update Stop"));
  connect(updateStart, &QPushButton::clicked, this, [&start, &w] { fillCorner(start, w); });
  connect(updateStop, &QPushButton::clicked, this, [&stop, &w] { fillCorner(stop, w); });
  grid->addWidget(updateStart, 3, 1);
  grid->addWidget(updateStop, 3, 3);
}

QLayout* GeneratorWindow::buttonRow(bool withPreview) {
  // OK is connected to this class's accept, so it closes the window only after save() succeeds.
  OkCancelRow row = makeOkCancelRow(*this);
  m_ok = row.ok;
  connect(m_ok, &QPushButton::clicked, this, &GeneratorWindow::accept);
  if (withPreview) {
    m_preview = button(this, QStringLiteral("CommandPreview"), QStringLiteral("Preview"));
    // Preview is inserted at position 1 of the row, after whatever makeOkCancelRow placed first.
    row.row->insertWidget(1, m_preview);
    connect(m_preview, &QPushButton::clicked, this, &GeneratorWindow::preview);
  }
  return row.row;
}

bool GeneratorWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    if (auto* edit = qobject_cast<QLineEdit*>(watched)) {
      // After the focus change has placed the cursor.
      QTimer::singleShot(0, edit, [edit] { MiscSelectText(edit); });
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Centres the window on its first show only; later shows keep wherever it was moved.
void GeneratorWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!m_centred) {
    m_centred = true;
    MiscCenterForm(*this);
  }
}

void GeneratorWindow::accept() {
  // A failed save keeps the window open with the values as typed.
  if (!save()) return;
  QDialog::accept();
}

void GeneratorWindow::preview() {
  // Preview runs the same save as OK, so the parameters are checked and written to the generator
  // state before any point is generated; a failed save shows no plot.
  if (!save()) return;
  std::optional<std::vector<StagePoint>> points;
  PositionPlotData data;
  {
    // The busy pointer covers only the generation and the read of stored points, and is released
    // before the plot window opens.
    BusyPointer busy(theOperator());
    points = DigitizePreview(generator());
    if (!points) return;
    // Row 0 means there is no sample whose stored points can be drawn; for any other row, those
    // points are drawn unlabelled behind the preview, and a failed read cancels the preview.
    if (m_row != 0) {
      const std::optional<SamplePoints> stored = PositionGetSampleDataOnly(m_row);
      if (!stored) return;
      for (int i = 0; i < stored->count(); ++i) {
        const auto k = static_cast<size_t>(i);
        data.Background.push_back({stored->X[k], stored->Y[k], QString()});
      }
    }
  }
  data.Caption = QStringLiteral("Preview");
  data.Title = windowTitle() + QStringLiteral(": ") + plainForm(static_cast<int>(points->size())) +
               QStringLiteral(" points");
  for (size_t i = 0; i < points->size(); ++i)
    data.Points.push_back({(*points)[i].X, (*points)[i].Y, plainForm(static_cast<int>(i + 1))});
  data.Outline = previewOutline();
  // The data is kept before m_showPreview is checked, so m_lastPreview holds the last preview even
  // when no plot window opens.
  m_lastPreview = data;
  if (!m_showPreview) return;
  // showPositionPlot returning false leads to the warning that no points fall inside the grid.
  if (!showPositionPlot(data, this))
    (void)failWarning(QStringLiteral("No points fall inside the grid"),
                      QStringLiteral("DigitizePreview"));
}

// ---- rectangular grid ----

RectangularGridWindow::RectangularGridWindow(int16_t row, QWidget* parent)
    : GeneratorWindow(QStringLiteral("FormGRID"), QStringLiteral("Rectangular Grid Parameters"),
                      row, parent) {
  auto* corners =
      new QGroupBox(QStringLiteral("Rectangular Grid Stage Coordinate Corner Points"), this);
  auto* cg = new QGridLayout(corners);
  // The lambda defers to this class's recompute, so corner edits refresh the distances and point
  // counts.
  addStartStopRows(cg, m_start, m_stop, m_w, [this] { recompute(); });
  m_distanceX = readout(this, QStringLiteral("LabelXDistance"));
  m_distanceY = readout(this, QStringLiteral("LabelYDistance"));
  m_micronsX = readout(this, QStringLiteral("LabelXMicrons"));
  m_micronsY = readout(this, QStringLiteral("LabelYMicrons"));
  // Rows 4 and 5 sit under the Update buttons on row 3 that addStartStopRows added.
  addRow(cg, 4, 0, QStringLiteral("X Total Distance"), m_distanceX);
  addRow(cg, 4, 2, QStringLiteral("Distance in Microns"), m_micronsX);
  addRow(cg, 5, 0, QStringLiteral("Y Total Distance"), m_distanceY);
  addRow(cg, 5, 2, QStringLiteral("Distance in Microns"), m_micronsY);

  auto* steps = new QGroupBox(QStringLiteral("Grid Stage Step Sizes"), this);
  auto* sg = new QGridLayout(steps);
  m_stepX = textBox(QStringLiteral("TextXStep"));
  m_stepY = textBox(QStringLiteral("TextYStep"));
  m_pointsX = readout(this, QStringLiteral("LabelXPoints"));
  m_pointsY = readout(this, QStringLiteral("LabelYPoints"));
  m_total = readout(this, QStringLiteral("LabelTotalPoints"));
  addRow(sg, 0, 0, QStringLiteral("X Grid Step Size In Microns"), m_stepX);
  addRow(sg, 1, 0, QStringLiteral("Y Grid Step Size In Microns"), m_stepY);
  addRow(sg, 0, 2, QStringLiteral("X Number Of Points In Grid"), m_pointsX);
  addRow(sg, 1, 2, QStringLiteral("Y Number Of Points In Grid"), m_pointsY);
  addRow(sg, 2, 2, QStringLiteral("Total Points In Grid"), m_total);
  // Each step box recomputes the counts as it is typed in, and is judged by checkStepLeft when the
  // operator leaves it.
  for (QLineEdit* box : {m_stepX, m_stepY}) {
    connect(box, &QLineEdit::textChanged, this, &RectangularGridWindow::recompute);
    connect(box, &QLineEdit::editingFinished, this, [this, box] { stepLeft(box); });
  }

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(corners);
  layout->addWidget(steps);
  layout->addLayout(buttonRow(true));
}

// The remembered steps are restored, but both corners are filled from the current stage, so start
// and stop open equal until one is updated or typed.
void RectangularGridWindow::load() {
  const GridParameters& g = generatorState().Grid;
  m_stepX->setText(shown(g.StepX));
  m_stepY->setText(shown(g.StepY));
  fillCorner(m_start, m_w);
  fillCorner(m_stop, m_w);
  recompute();
}

// Distances are in stage units, and each is converted with its axis's microns per unit. For
// example, X from 10 to 12.5 with 1000 microns per unit shows 2.5 and 2500.
void RectangularGridWindow::recompute() {
  const float dx = std::fabs(boxValue(m_stop[0]) - boxValue(m_start[0]));
  const float dy = std::fabs(boxValue(m_stop[1]) - boxValue(m_start[1]));
  m_distanceX->setText(shown(dx));
  m_distanceY->setText(shown(dy));
  m_micronsX->setText(shown(dx * micronsPerUnit(Axis::X)));
  m_micronsY->setText(shown(dy * micronsPerUnit(Axis::Y)));
  // The point counts come back from DigitizeUpdateGrid as ready-made text.
  const GridReadout r = DigitizeUpdateGrid(
      GridKind::Rectangular, boxValue(m_start[0]), boxValue(m_start[1]), boxValue(m_stop[0]),
      boxValue(m_stop[1]), boxValue(m_stepX), boxValue(m_stepY));
  m_pointsX->setText(r.PointsX);
  m_pointsY->setText(r.PointsY);
  m_total->setText(r.Total);
}

// Passes the other step box so that checkStepLeft can tell whether it is still empty.
void RectangularGridWindow::stepLeft(QLineEdit* box) {
  checkStepLeft(box, box == m_stepX ? m_stepY : m_stepX, m_checkingStep);
}

bool RectangularGridWindow::save() {
  // The steps are checked before anything is written, so a rejected step leaves the stored grid
  // untouched.
  if (!DigitizeCheckGridSteps(boxValue(m_stepX), boxValue(m_stepY))) return false;
  GridParameters& g = generatorState().Grid;
  for (size_t i = 0; i < 3; ++i) {
    g.Start[i] = boxValue(m_start[i]);
    g.Stop[i] = boxValue(m_stop[i]);
  }
  // The W of both corners is the single value read from the stage by the last Update or load.
  g.Start[3] = g.Stop[3] = m_w;
  g.StepX = boxValue(m_stepX);
  g.StepY = boxValue(m_stepY);
  return DigitizeSaveGrid(GridKind::Rectangular);
}

// ---- polygon grid ----

std::function<void(QDialog*, bool)>& PolygonGridWindow::stageMapOpener() {
  // A function-local static shared by every polygon window; it stays empty until the program
  // installs an opener.
  static std::function<void(QDialog*, bool)> opener;
  return opener;
}

// The opener is called with false on every show, not only the first, while the Stage Map button
// passes true.
void PolygonGridWindow::showEvent(QShowEvent* event) {
  GeneratorWindow::showEvent(event);
  if (stageMapOpener()) stageMapOpener()(this, false);
}

PolygonGridWindow::PolygonGridWindow(int16_t row, QWidget* parent)
    : GeneratorWindow(QStringLiteral("FormGRIDP"), QStringLiteral("Polygon Grid Parameters"), row,
                      parent) {
  auto* outline =
      new QGroupBox(QStringLiteral("Polygon Grid Stage Coordinate Boundary Points"), this);
  auto* og = new QGridLayout(outline);
  // Four columns: a read-only row number, then X, Y and Z.
  m_grid = new QTableWidget(0, 4, this);
  m_grid->setObjectName(QStringLiteral("GridBoundary"));
  m_grid->setHorizontalHeaderLabels(
      {QStringLiteral("Row"), QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z")});
  m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  m_grid->verticalHeader()->hide();
  m_grid->setMinimumHeight(200);
  // Edits to cells go to cellEdited, which ignores the changes that renderBoundary makes itself.
  connect(m_grid, &QTableWidget::cellChanged, this, &PolygonGridWindow::cellEdited);
  QPushButton* add = button(this, QStringLiteral("CommandAddBoundary"),
                            QStringLiteral("Add Polygon Boundary Coordinate"));
  QPushButton* plot =
      button(this, QStringLiteral("CommandPlotBoundary"), QStringLiteral("Plot Polygon Boundary"));
  connect(add, &QPushButton::clicked, this, &PolygonGridWindow::addBoundaryPoint);
  connect(plot, &QPushButton::clicked, this, &PolygonGridWindow::plotBoundary);
  og->addWidget(m_grid, 0, 0, 1, 2);
  og->addWidget(add, 1, 0);
  og->addWidget(plot, 1, 1);
  QPushButton* stageMap =
      button(this, QStringLiteral("CommandStageMap"), QStringLiteral("Stage Map"));
  // Checked once, at construction, so an opener installed after the window is built does not
  // enable the button.
  stageMap->setEnabled(settings().StageBitMapCount > 0 && bool(stageMapOpener()));
  connect(stageMap, &QPushButton::clicked, this, [this] {
    if (stageMapOpener()) stageMapOpener()(this, true);
  });
  og->addWidget(stageMap, 2, 0);

  // Whether Test is visible is decided in load, from the interface type.
  m_test = button(this, QStringLiteral("CommandTest"), QStringLiteral("Test"));
  QPushButton* load = button(this, QStringLiteral("CommandLoad"), QStringLiteral("Load"));
  connect(m_test, &QPushButton::clicked, this, &PolygonGridWindow::testBoundary);
  connect(load, &QPushButton::clicked, this, &PolygonGridWindow::loadBoundary);

  auto* options = new QGroupBox(QStringLiteral("Polygon Grid Options"), this);
  auto* ol = new QVBoxLayout(options);
  m_averaged = new QRadioButton(QStringLiteral("Use Averaged Z Position"), options);
  m_averaged->setObjectName(QStringLiteral("OptionAveragedZ"));
  m_plane = new QRadioButton(QStringLiteral("Use 3D Plane Fit Z Position"), options);
  m_plane->setObjectName(QStringLiteral("OptionPlaneFitZ"));
  ol->addWidget(m_averaged);
  ol->addWidget(m_plane);

  auto* steps = new QGroupBox(QStringLiteral("Grid Stage Step Sizes"), this);
  auto* sg = new QGridLayout(steps);
  m_stepX = textBox(QStringLiteral("TextXStep"));
  m_stepY = textBox(QStringLiteral("TextYStep"));
  m_pointsX = readout(this, QStringLiteral("LabelXPoints"));
  m_pointsY = readout(this, QStringLiteral("LabelYPoints"));
  m_total = readout(this, QStringLiteral("LabelTotalPoints"));
  QPushButton* calculate = button(this, QStringLiteral("CommandCalculate"),
                                  QStringLiteral("Calculate Number Of Points In Polygon >"));
  connect(calculate, &QPushButton::clicked, this, &PolygonGridWindow::calculate);
  addRow(sg, 0, 0, QStringLiteral("X Grid Step Size In Microns"), m_stepX);
  addRow(sg, 1, 0, QStringLiteral("Y Grid Step Size In Microns"), m_stepY);
  addRow(sg, 0, 2, QStringLiteral("X Number Of Points In Grid"), m_pointsX);
  addRow(sg, 1, 2, QStringLiteral("Y Number Of Points In Grid"), m_pointsY);
  sg->addWidget(calculate, 2, 0, 1, 2);
  sg->addWidget(m_total, 2, 3);
  for (QLineEdit* box : {m_stepX, m_stepY}) {
    connect(box, &QLineEdit::textChanged, this, &PolygonGridWindow::recompute);
    connect(box, &QLineEdit::editingFinished, this, [this, box] { stepLeft(box); });
  }

  m_report = new QPlainTextEdit(this);
  m_report->setObjectName(QStringLiteral("TextReport"));
  // The report is only written by calculate, from the text DigitizeCalculatePoints returns.
  m_report->setReadOnly(true);
  m_report->setMaximumHeight(110);

  auto* side = new QVBoxLayout;
  auto* testLoad = new QHBoxLayout;
  testLoad->addWidget(m_test);
  testLoad->addWidget(load);
  side->addLayout(testLoad);
  side->addWidget(options);
  side->addWidget(steps);
  side->addStretch();
  auto* top = new QHBoxLayout;
  top->addWidget(outline, 1);
  top->addLayout(side);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(m_report);
  layout->addLayout(buttonRow(true));
}

void PolygonGridWindow::load() {
  GeneratorState& s = generatorState();
  // The boundary is cleared on every load, so a new polygon window always starts with no boundary
  // points.
  s.Boundary = BoundaryPoints{};
  (s.Grid.UseAveragedZ ? m_averaged : m_plane)->setChecked(true);
  m_stepX->setText(shown(s.Grid.StepX));
  m_stepY->setText(shown(s.Grid.StepY));
  // Test is shown only when the configured interface is Demo.
  m_test->setVisible(settings().InterfaceType == static_cast<int16_t>(Interface::Demo));
  renderBoundary();
}

// Rebuilds the table from the stored boundary. m_rendering is held while items are set so that
// cellEdited ignores the cellChanged signals this produces, and recompute runs after the table is
// rebuilt.
void PolygonGridWindow::renderBoundary() {
  const BoundaryPoints& b = generatorState().Boundary;
  m_rendering = true;
  m_grid->setRowCount(b.count() + 1);  // the last row takes a typed point
  for (int i = 0; i <= b.count(); ++i) {
    const bool typed = i == b.count();
    const auto k = static_cast<size_t>(i);
    // The blank last row has all four cells empty, including its row number.
    const QString values[4] = {typed ? QString() : plainForm(i + 1),
                               typed ? QString() : MiscAutoFormat(b.X[k]).trimmed(),
                               typed ? QString() : MiscAutoFormat(b.Y[k]).trimmed(),
                               typed ? QString() : MiscAutoFormat(b.Z[k]).trimmed()};
    for (int c = 0; c < 4; ++c) {
      auto* item = new QTableWidgetItem(values[c]);
      // Only the Row column is made read-only; coordinates stay editable in every row.
      if (c == 0) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
      m_grid->setItem(i, c, item);
    }
  }
  // More than 7 rows scroll to show the last ones.
  if (b.count() > 7) m_grid->scrollToBottom();
  m_rendering = false;
  recompute();
}

void PolygonGridWindow::cellEdited(int row, int column) {
  // Changes made while rendering and changes to the Row column are not edits to store.
  if (m_rendering || column == 0) return;
  BoundaryPoints& b = generatorState().Boundary;
  const QTableWidgetItem* item = m_grid->item(row, column);
  // A missing item or unparseable text gives no value.
  const std::optional<float> value = typedNumber(item ? item->text() : QString());
  // An edit in the blank last row adds a point only when it holds a number and the boundary has
  // fewer than MaxBoundaryPoints; otherwise it returns without a redraw.
  if (row >= b.count()) {
    if (!value || b.count() >= MaxBoundaryPoints) return;
    // A typed row's other cells read 0 until they are typed.
    b.X.push_back(0.0f);
    b.Y.push_back(0.0f);
    b.Z.push_back(0.0f);
    // W is stored as 0 for typed points as well.
    b.W.push_back(0.0f);
  }
  // Text that is not a number in an existing row leaves the stored value alone, and the redraw
  // below puts the stored value back in the cell.
  if (value) {
    std::vector<float>* columns[3] = {&b.X, &b.Y, &b.Z};
    (*columns[column - 1])[static_cast<size_t>(row)] = *value;
  }
  // Redrawn once the edit has ended, the next cell current.
  const int keepRow = row;
  const int keepColumn = column;
  // The redraw is deferred because rebuilding items while the table is still reporting the edit
  // would replace the item being edited. The next column becomes current, so an edit to X moves to
  // Y, and an edit to Z stays on Z.
  QTimer::singleShot(0, this, [this, keepRow, keepColumn] {
    renderBoundary();
    m_grid->setCurrentCell(keepRow, std::min(keepColumn + 1, 3));
  });
}

// Only the X and Y counts follow the steps; the total is left to Calculate. With no boundary
// points, both counts are cleared.
void PolygonGridWindow::recompute() {
  const BoundaryPoints& b = generatorState().Boundary;
  if (b.count() == 0) {
    m_pointsX->clear();
    m_pointsY->clear();
    return;
  }
  // The boundary's bounding box serves as the grid's corners.
  const BoundaryExtent e = DigitizeGetMinMax(b);
  const GridReadout r = DigitizeUpdateGrid(GridKind::Polygon, e.MinX, e.MinY, e.MaxX, e.MaxY,
                                           boxValue(m_stepX), boxValue(m_stepY));
  m_pointsX->setText(r.PointsX);
  m_pointsY->setText(r.PointsY);
}

void PolygonGridWindow::stepLeft(QLineEdit* box) {
  checkStepLeft(box, box == m_stepX ? m_stepY : m_stepX, m_checkingStep);
}

// The table is redrawn only when the point was added.
void PolygonGridWindow::addBoundaryPoint() {
  if (DigitizeAddPolygonPosition()) renderBoundary();
}

void PolygonGridWindow::testBoundary() {
  if (DigitizeTestPolygon()) renderBoundary();
}

// If the list of stored boundaries cannot be read, no window opens; the table is redrawn only when
// a boundary was imported and OK closed the list.
void PolygonGridWindow::loadBoundary() {
  LoadBoundaryWindow window(this);
  if (!window.load()) return;
  if (window.exec() == QDialog::Accepted) renderBoundary();
}

void PolygonGridWindow::plotBoundary() {
  const BoundaryPoints& b = generatorState().Boundary;
  // Fewer than 3 points do not make a polygon, so the operator is warned and nothing is plotted.
  if (b.count() < 3) {
    (void)failWarning(QStringLiteral("You must have at least 3 points to define a polygon"),
                      QStringLiteral("DigitizePlotPolygon"));
    return;
  }
  PositionPlotData data;
  data.Caption = QStringLiteral("Polygon Plot");
  for (int i = 0; i < b.count(); ++i) {
    const auto k = static_cast<size_t>(i);
    data.Points.push_back({b.X[k], b.Y[k], plainForm(i + 1)});
  }
  // The labelled points double as the outline, so the plot joins them in their stored order.
  data.Outline = data.Points;
  showPositionPlot(data, this);
}

void PolygonGridWindow::calculate() {
  GeneratorState& s = generatorState();
  // The steps and the Z option are stored before counting, so the count uses what is on screen.
  if (!DigitizeCheckGridSteps(boxValue(m_stepX), boxValue(m_stepY))) return;
  s.Grid.StepX = boxValue(m_stepX);
  s.Grid.StepY = boxValue(m_stepY);
  s.Grid.UseAveragedZ = m_averaged->isChecked();
  std::optional<PolygonCount> counted;
  {
    BusyPointer busy(theOperator());
    counted = DigitizeCalculatePoints();
  }
  if (!counted) return;
  m_total->setText(plainForm(counted->Points));
  QString text = counted->Report;
  // Line breaks are converted to newlines before the text is shown.
  m_report->setPlainText(text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

QString PolygonGridWindow::report() const { return m_report->toPlainText(); }

// Makes the same checks and writes as calculate, then stores the polygon grid.
bool PolygonGridWindow::save() {
  GeneratorState& s = generatorState();
  if (!DigitizeCheckGridSteps(boxValue(m_stepX), boxValue(m_stepY))) return false;
  s.Grid.StepX = boxValue(m_stepX);
  s.Grid.StepY = boxValue(m_stepY);
  s.Grid.UseAveragedZ = m_averaged->isChecked();
  return DigitizeSaveGrid(GridKind::Polygon);
}

// The outline joins the boundary points, unlabelled, in their stored order.
std::vector<PlotPoint> PolygonGridWindow::previewOutline() const {
  const BoundaryPoints& b = generatorState().Boundary;
  std::vector<PlotPoint> outline;
  for (int i = 0; i < b.count(); ++i)
    outline.push_back({b.X[static_cast<size_t>(i)], b.Y[static_cast<size_t>(i)], QString()});
  return outline;
}

// ---- load an existing boundary ----

LoadBoundaryWindow::LoadBoundaryWindow(QWidget* parent) : QDialog(parent) {
  // Like GeneratorWindow, it shares the form name as help key and binds F1, but it is sized and
  // centred at construction rather than on its first show.
  setObjectName(QStringLiteral("FormGRID2"));
  setProperty("helpKey", QStringLiteral("FormGRID2"));
  setWindowTitle(QStringLiteral("Load Existing Polygon Boundary Data"));
  setModal(true);
  installHelp(*this);
  m_list = new QListWidget(this);
  m_list->setObjectName(QStringLiteral("ListBoundary"));
  m_list->setMinimumWidth(380);
  // A fixed-pitch font gives every character in an entry's text the same width.
  QFont fixed(QStringLiteral("Monospace"));
  fixed.setStyleHint(QFont::TypeWriter);
  m_list->setFont(fixed);
  auto* frame = new QGroupBox(QStringLiteral("Available Polygon Boundary Data"), this);
  auto* fl = new QVBoxLayout(frame);
  fl->addWidget(m_list);
  OkCancelRow row = makeOkCancelRow(*this);
  connect(row.ok, &QPushButton::clicked, this, &LoadBoundaryWindow::accept);
  // A double-click takes the same path as OK, so it also imports the selected boundary.
  connect(m_list, &QListWidget::itemDoubleClicked, this, &LoadBoundaryWindow::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(frame);
  layout->addLayout(row.row);
  adjustSize();
  MiscCenterForm(*this);
}

// Fills the list and returns false when it cannot be read. Each item carries its stored row under
// UserRole, and the last entry starts selected.
bool LoadBoundaryWindow::load() {
  const std::optional<std::vector<BoundaryListEntry>> entries = DigitizeBoundaryList();
  if (!entries) return false;
  m_list->clear();
  for (const BoundaryListEntry& e : *entries) {
    auto* item = new QListWidgetItem(e.Text, m_list);
    item->setData(Qt::UserRole, e.Row);
  }
  if (m_list->count() > 0) m_list->setCurrentRow(m_list->count() - 1);
  return true;
}

void LoadBoundaryWindow::accept() {
  const QListWidgetItem* item = m_list->currentItem();
  // With nothing selected, OK does nothing, and a failed import also keeps the window open.
  if (!item) return;
  if (!DigitizeImportPolygonLoad(static_cast<int16_t>(item->data(Qt::UserRole).toInt()))) return;
  QDialog::accept();
}

// ---- traverse ----

TraverseWindow::TraverseWindow(int16_t row, QWidget* parent)
    : GeneratorWindow(QStringLiteral("FormTRAVERSE"), QStringLiteral("Linear Traverse Parameters"),
                      row, parent) {
  auto* ends =
      new QGroupBox(QStringLiteral("Enter Stage Coordinates For Traverse End Points"), this);
  auto* eg = new QGridLayout(ends);
  // Corner edits refresh the distance and the worked-out box through recompute.
  addStartStopRows(eg, m_start, m_stop, m_w, [this] { recompute(); });
  m_distance = readout(this, QStringLiteral("LabelDistance"));
  m_microns = readout(this, QStringLiteral("LabelMicrons"));
  addRow(eg, 4, 0, QStringLiteral("Total Distance"), m_distance);
  addRow(eg, 4, 2, QStringLiteral("Distance in Microns"), m_microns);

  auto* options = new QGroupBox(QStringLiteral("Traverse Interpolate Position Options"), this);
  auto* og = new QGridLayout(options);
  m_usePoints = new QRadioButton(QStringLiteral("Use Number Of Points Per Traverse"), options);
  m_usePoints->setObjectName(QStringLiteral("OptionPoints"));
  m_useStep = new QRadioButton(QStringLiteral("Use Step Size In Microns Per Step"), options);
  m_useStep->setObjectName(QStringLiteral("OptionStep"));
  m_points = textBox(QStringLiteral("TextPoints"));
  m_step = textBox(QStringLiteral("TextStep"));
  m_fraction = readout(this, QStringLiteral("LabelFraction"));
  m_remaining = readout(this, QStringLiteral("LabelMicronsRemaining"));
  og->addWidget(m_usePoints, 0, 0, 1, 2);
  og->addWidget(m_useStep, 0, 2, 1, 2);
  addRow(og, 1, 0, QStringLiteral("Number Of Points"), m_points);
  addRow(og, 1, 2, QStringLiteral("Step Size in Microns"), m_step);
  addRow(og, 2, 0, QStringLiteral("Fractional Steps Remaining"), m_fraction);
  addRow(og, 2, 2, QStringLiteral("Microns Remaining"), m_remaining);
  // What is stored: the points spread evenly from end to end, so a step that
  // leaves microns remaining is widened to fill the traverse.
  m_spacing = new QLabel(options);
  m_spacing->setObjectName(QStringLiteral("LabelStoredSpacing"));
  og->addWidget(m_spacing, 3, 0, 1, 4);
  // Only the button being turned on recomputes, so switching mode recomputes once.
  for (QRadioButton* option : {m_usePoints, m_useStep})
    connect(option, &QRadioButton::toggled, this, [this](bool on) {
      if (on) recompute();
    });
  // textEdited fires only on typing, not on setText, so filling the worked-out box in recompute
  // does not call recompute again.
  connect(m_points, &QLineEdit::textEdited, this, &TraverseWindow::recompute);
  connect(m_step, &QLineEdit::textEdited, this, &TraverseWindow::recompute);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(ends);
  layout->addWidget(options);
  layout->addLayout(buttonRow(true));
}

void TraverseWindow::load() {
  // Takes a copy, so the boxes change nothing stored until save.
  const TraverseParameters t = generatorState().Traverse;
  // Nothing is worked out until every box holds its remembered value.
  m_rendering = true;
  m_points->setText(plainForm(t.Points));
  m_step->setText(shown(t.Step));
  // Points mode is set first and step mode replaces it when remembered, so exactly one option ends
  // up checked; the toggles this causes do nothing while m_rendering is held.
  m_usePoints->setChecked(true);
  if (t.StepMode) m_useStep->setChecked(true);
  fillCorner(m_start, m_w);
  fillCorner(m_stop, m_w);
  m_rendering = false;
  recompute();
}

TraverseParameters TraverseWindow::fromBoxes() const {
  // Starts from the stored traverse, so any fields the boxes do not set keep their stored values.
  TraverseParameters t = generatorState().Traverse;
  for (size_t i = 0; i < 3; ++i) {
    t.Start[i] = boxValue(m_start[i]);
    t.Stop[i] = boxValue(m_stop[i]);
  }
  t.Start[3] = t.Stop[3] = m_w;
  t.StepMode = m_useStep->isChecked();
  // The point count is rounded half to even, so 2.5 gives 2 points.
  t.Points = boxInteger(m_points);
  t.Step = boxValue(m_step);
  return t;
}

void TraverseWindow::recompute() {
  // Ignored while load fills the boxes, so nothing is worked out from half-filled boxes.
  if (m_rendering) return;
  const TraverseParameters t = fromBoxes();
  const TraverseReadout r = DigitizeUpdateTraverse(t);
  // m_rendering is held while the readouts and the worked-out box are written, so any recompute
  // those writes trigger returns at once.
  m_rendering = true;
  m_distance->setText(shown(r.Distance));
  m_microns->setText(shown(r.Microns));
  // The mode decides which box the operator types in; the other box is disabled and shows the
  // value worked out from the typed one.
  m_points->setEnabled(!t.StepMode);
  m_step->setEnabled(t.StepMode);
  if (t.StepMode)
    m_points->setText(plainForm(r.Points));
  else
    m_step->setText(shown(r.Step));
  m_fraction->setText(shown(r.Fraction));
  m_remaining->setText(shown(r.MicronsRemaining));
  // The spacing line appears only when more than one point will be stored.
  m_spacing->setText(r.Points > 1 ? QStringLiteral("Stores ") + plainForm(r.Points) +
                                        QStringLiteral(" points evenly spaced ") +
                                        shown(r.StoredSpacing).trimmed() +
                                        QStringLiteral(" microns apart, end to end")
                                  : QString());
  m_rendering = false;
}

bool TraverseWindow::save() {
  // Recomputing first makes the worked-out box match the mode before fromBoxes reads it; in step
  // mode, for example, the Points box then holds the count the step gives.
  recompute();
  generatorState().Traverse = fromBoxes();
  return DigitizeSaveTraverse();
}

// ---- cluster ----

ClusterWindow::ClusterWindow(int16_t row, QWidget* parent)
    : GeneratorWindow(QStringLiteral("FormCLUSTER"),
                      QStringLiteral("Digitize Cluster (of Random Points)"), row, parent) {
  auto* options = new QGroupBox(QStringLiteral("Cluster Options"), this);
  auto* og = new QGridLayout(options);
  m_points = textBox(QStringLiteral("TextPoints"));
  m_distance = textBox(QStringLiteral("TextMinimumDistance"));
  m_saveBoundary =
      new QCheckBox(QStringLiteral("Save Boundary Coordinates to Position File"), options);
  m_saveBoundary->setObjectName(QStringLiteral("CheckSaveBoundary"));
  m_boundaryPoints = textBox(QStringLiteral("TextBoundaryPoints"));
  addRow(og, 0, 0, QStringLiteral("Number of Cluster Points To Digitize"), m_points);
  addRow(og, 1, 0, QStringLiteral("Minimum Distance Between Points (microns)"), m_distance);
  og->addWidget(m_saveBoundary, 2, 0, 1, 2);
  addRow(og, 3, 0, QStringLiteral("Number of Boundary Points To Digitize"), m_boundaryPoints);

  auto* type = new QGroupBox(QStringLiteral("Cluster Type"), this);
  auto* tg = new QGridLayout(type);
  m_round = new QRadioButton(QStringLiteral("Use Round Boundary"), type);
  m_round->setObjectName(QStringLiteral("OptionRound"));
  m_square = new QRadioButton(QStringLiteral("Use Square Boundary"), type);
  m_square->setObjectName(QStringLiteral("OptionSquare"));
  m_diameter = textBox(QStringLiteral("TextDiameter"));
  m_width = textBox(QStringLiteral("TextWidth"));
  tg->addWidget(m_round, 0, 0, 1, 2);
  addRow(tg, 1, 0, QStringLiteral("Diameter of Cluster (microns)"), m_diameter);
  tg->addWidget(m_square, 2, 0, 1, 2);
  addRow(tg, 3, 0, QStringLiteral("Width of Cluster (microns)"), m_width);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(options);
  layout->addWidget(type);
  layout->addLayout(buttonRow(true));
}

void ClusterWindow::load() {
  const ClusterParameters& c = generatorState().Cluster;
  // Fills the boxes only; the cluster window has no readouts to work out.
  m_points->setText(plainForm(c.Points));
  m_distance->setText(shown(c.MinimumDistance));
  m_saveBoundary->setChecked(c.SaveBoundary);
  m_boundaryPoints->setText(plainForm(c.BoundaryPoints));
  (c.Square ? m_square : m_round)->setChecked(true);
  m_diameter->setText(shown(c.Diameter));
  m_width->setText(shown(c.Width));
}

ClusterParameters ClusterWindow::fromBoxes() const {
  // Built fresh rather than copied from the state, so every field it has comes from the boxes or
  // its defaults.
  ClusterParameters c;
  c.Points = boxInteger(m_points);
  c.MinimumDistance = boxValue(m_distance);
  c.SaveBoundary = m_saveBoundary->isChecked();
  c.BoundaryPoints = boxInteger(m_boundaryPoints);
  c.Square = m_square->isChecked();
  c.Diameter = boxValue(m_diameter);
  c.Width = boxValue(m_width);
  return c;
}

// Checking and storing are both left to DigitizeClusterSave.
bool ClusterWindow::save() { return DigitizeClusterSave(fromBoxes()); }

std::vector<PlotPoint> ClusterWindow::previewOutline() const {
  const ClusterParameters& c = generatorState().Cluster;
  // With Save Boundary off, the preview draws no outline.
  if (!c.SaveBoundary) return {};
  // The cluster is centred on the stage position its preview read.
  const MotorLayout layout = MotorLayout::current();
  const auto& at = instrumentState().MotorPosition;
  // The outline uses the stored cluster parameters, so it reflects what save last stored.
  const BoundaryPoints b =
      DigitizeClusterBoundary(c, at[static_cast<size_t>(layout.stageMotor(Axis::X))],
                              at[static_cast<size_t>(layout.stageMotor(Axis::Y))], 0.0f, 0.0f);
  std::vector<PlotPoint> outline;
  for (int i = 0; i < b.count(); ++i)
    outline.push_back({b.X[static_cast<size_t>(i)], b.Y[static_cast<size_t>(i)], QString()});
  return outline;
}

// Each window lives on the stack for one modal run: it is loaded, then shown, and true is returned
// only when OK closed it.
bool showGeneratorWindow(Generator generator, int16_t row, QWidget* parent) {
  switch (generator) {
    case Generator::RectangularGrid: {
      RectangularGridWindow window(row, parent);
      window.load();
      return window.exec() == QDialog::Accepted;
    }
    case Generator::PolygonGrid: {
      PolygonGridWindow window(row, parent);
      window.load();
      return window.exec() == QDialog::Accepted;
    }
    case Generator::Traverse: {
      TraverseWindow window(row, parent);
      window.load();
      return window.exec() == QDialog::Accepted;
    }
    case Generator::Cluster: {
      ClusterWindow window(row, parent);
      window.load();
      return window.exec() == QDialog::Accepted;
    }
  }
  // Reached only for a Generator value that no case handles; no window is shown.
  return false;
}

}  // namespace zalto
