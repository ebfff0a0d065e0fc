/*
 * Implements the Move Motors and Crystals window, along with the widget-free steps it is built on.
 * Go reads the boxes into MoveWindowEntries, and MoveGetMotorCrystalText turns them into the
 * shared moveRequest(); MoveStartMove then starts the move. The window registers itself as the
 * move engine's view, and moveFinished reloads it afterwards. loadMove fills the boxes from
 * instrumentState() and tables() each time the window is shown or activated, but not while a move
 * or run is active or the interface is busy. At most one window is open at a time (openWindow),
 * and the increment is a static that outlives it.
 */
#include "motion/ui/movewindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "base/failure.h"
#include "base/misc.h"
#include "base/numberforms.h"
#include "base/operator.h"
#include "base/rounding.h"
#include "base/runflags.h"
#include "base/seams.h"
#include "base/ui/windowhelpers.h"
#include "base/ui/windowplacement.h"
#include "base/underway.h"
#include "config/elements.h"
#include "config/filenames.h"
#include "config/motorlayout.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "instrument/driver.h"
#include "instrument/instrumentstate.h"
#include "instrument/lookups.h"
#include "instrument/realtime.h"
#include "motion/ui/stagemapwindow.h"
#include "motion/xray.h"
#include "positiondb/ui/positionwindow.h"

namespace zalto {

namespace {

// Clamped to the window's columns and boxes. With more tunable spectrometers than
// MoveWindowSpecColumns, only the first ones get a column.
int tunableCount() { return std::min<int>(settings().NumberOfTunableSpecs, MoveWindowSpecColumns); }
int stageCount() { return std::min<int>(settings().NumberOfStageMotors, MoveWindowStageBoxes); }
int xMotor() { return MotorLayout::current().stageMotor(Axis::X); }
int yMotor() { return MotorLayout::current().stageMotor(Axis::Y); }

// A guarded pointer: it becomes null once the window deletes itself on close, so showMoveWindow
// builds a new one.
QPointer<MoveWindow>& openWindow() {
  static QPointer<MoveWindow> window;
  return window;
}

}  // namespace

// ---- the request from the window's entries ----

bool MoveGetMotorCrystalText(const MoveWindowEntries& entries) {
  const Settings& s = settings();
  const InstrumentState& st = instrumentState();
  const int tunable = tunableCount();
  const int stage = stageCount();
  const MotorLayout layout = MotorLayout::current();
  const int first = layout.stageMotor(Axis::X);

  // Every box is read before the request is touched, so a refusal leaves it
  // as it was.
  std::array<float, MaxMotors + 1> targets{};
  // Every target starts at the motor's current position. A motor without a box keeps a target
  // equal to its position and so is not flagged below.
  for (int m = 1; m <= MaxMotors; ++m) targets[m] = st.MotorPosition[m];
  const auto read = [&](int motor, const QString& text) {
    const std::optional<float> value = typedNumber(text);
    // A refused box ends the read at once. Since all boxes are read before moveRequest() is
    // written, a later bad box leaves the earlier motors' requests unchanged too.
    if (!value)
      return failWarning(QStringLiteral("The target position \"") + text +
                             QStringLiteral("\" of motor ") + tables().MotLabels[motor].trimmed() +
                             QStringLiteral(" is not a number. Nothing was moved."),
                         QStringLiteral("MoveGetMotorCrystalText"));
    targets[motor] = *value;
    return true;
  };
  for (int i = 0; i < tunable; ++i)
    if (!read(i + 1, entries.specTargets[i])) return false;
  for (int i = 0; i < stage; ++i)
    if (first + i <= MaxMotors && !read(first + i, entries.stageTargets[i])) return false;

  MoveRequest& r = moveRequest();
  for (int m = 1; m <= MaxMotors; ++m) {
    r.MoveTarget[m] = targets[m];
    // A motor moves only when its target differs from its current position by more than
    // MiscDifferenceIsSmall's 1e-5 tolerance; retyping the shown value moves nothing.
    r.MoveFlag[m] = !MiscDifferenceIsSmall(targets[m], st.MotorPosition[m], 1e-5f);
  }
  // Motors beyond the instrument's own take no part whatever their cache says.
  for (int m = tunable + 1; m <= s.NumberOfTunableSpecs && m <= MaxMotors; ++m)
    r.MoveFlag[m] = false;
  // Stage motors past the boxes shown are never flagged, even if their target differs.
  for (int m = first + stage; m <= MaxMotors; ++m) r.MoveFlag[m] = false;

  // With hardware that moves all stage motors together, a change to any later stage motor flags
  // the first one too. For example, only Y changed also flags X, with its current position as the
  // target.
  if (s.MoveAllStageMotorsHardwarePresent) {
    for (int i = 1; i < stage; ++i)
      if (r.MoveFlag[first + i]) r.MoveFlag[first] = true;
  }
  // The rotation motor is shown as a whole number, and its flagged target is rounded half up to
  // match: 12.5 becomes 13.
  if (const int w = layout.rotationMotor(); w != 0 && r.MoveFlag[w])
    r.MoveTarget[w] = roundHalfUp(r.MoveTarget[w]);
  // An empty choice (no crystal list) keeps the current crystal. Choosing a different crystal
  // flags the spectrometer even when its position box is unchanged.
  for (int m = 1; m <= tunable; ++m) {
    const QString& chosen = entries.specCrystals[m - 1];
    r.MoveCrystal[m] = chosen.isEmpty() ? st.CurrentCrystal[m] : chosen;
    if (r.MoveCrystal[m] != st.CurrentCrystal[m]) r.MoveFlag[m] = true;
  }
  return true;
}

std::optional<float> MoveXrayPosition(int column, const QString& element, const QString& line,
                                      const QString& crystal) {
  // Column 0 is motor 1: the tunable spectrometers are the first motors.
  const int motor = column + 1;
  const int lineIndex = xrayLineIndex(line);
  // An unknown element, line or crystal gives nullopt, and so does each later failing step or a
  // position outside the motor's limits. The caller then leaves the target box as it is.
  if (elementNumberOf(element) == 0 || lineIndex == 0 || crystalRecordOf(crystal) == 0)
    return std::nullopt;
  const std::optional<KevLambda> kl = XrayGetKevLambda(element, line);
  if (!kl) return std::nullopt;
  const std::optional<CrystalParameters> c = MiscGetCrystalParameters(crystal);
  if (!c) return std::nullopt;
  const std::optional<float> position =
      XrayCalculatePositions(0, motor, 1, c->twoD, c->k, kl->lambda);
  if (!position) return std::nullopt;
  float actual = *position;
  if (settings().UseMultiplePeakCalibrationOffset)
    actual = XrayCalculateActualPosition(lineIndex - 1, motor, crystal, actual);
  if (!MiscMotorInBounds(motor, actual)) return std::nullopt;
  return actual;
}

// Ten percent up or down: 0.5 becomes 0.55 or 0.45. The steps do not undo each other: 0.5 up then
// down gives 0.495.
float MoveIncrementStep(float increment, bool up) { return increment * (up ? 1.1f : 0.9f); }

// Always five decimals, e.g. 0.45 shows as 0.45000.
QString MoveIncrementText(float increment) { return formatPicture(increment, u"##.00000"); }

QString MovePositionText(int motor) {
  const float position = instrumentState().MotorPosition[motor];
  // The rotation motor shows as a whole number, matching the rounding of its target in
  // MoveGetMotorCrystalText.
  if (MotorLayout::current().isRotationMotor(motor)) return formatPicture(position, u"#######0");
  return MiscAutoFormat(position).trimmed();
}

// ---- the window ----

float& MoveWindow::increment() {
  // Shared by every window and kept after one closes. Zero means not yet set, which the
  // constructor replaces.
  static float value = 0.0f;
  return value;
}

MoveWindow::MoveWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("FormMOVE"));
  setProperty("helpKey", QStringLiteral("FormMOVE"));
  setWindowTitle(QStringLiteral("Move Motors and Crystals"));
  // Closing deletes the window, which clears openWindow's pointer and, in the destructor, the
  // engine's view.
  setAttribute(Qt::WA_DeleteOnClose);

  const auto button = [this](const QString& name, const QString& caption) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    // No button but Go becomes the default; Return and Enter are taken by eventFilter anyway.
    b->setAutoDefault(false);
    return b;
  };
  const auto arrowButton = [this](const QString& name, Qt::ArrowType type) {
    auto* b = new QToolButton(this);
    b->setObjectName(name);
    b->setArrowType(type);
    return b;
  };

  // Stage frame.
  auto* stageFrame = new QGroupBox(QStringLiteral("Stage Target Positions"), this);
  stageFrame->setObjectName(QStringLiteral("FrameStage"));
  auto* stageGrid = new QGridLayout(stageFrame);
  for (int i = 0; i < MoveWindowStageBoxes; ++i) {
    m_stageLabels[i] = new QLabel(stageFrame);
    m_stageLabels[i]->setObjectName(QStringLiteral("LabelStage%1").arg(i));
    m_stageTargets[i] = new QLineEdit(stageFrame);
    m_stageTargets[i]->setObjectName(QStringLiteral("TextStage%1").arg(i));
    stageGrid->addWidget(m_stageLabels[i], i, 0);
    stageGrid->addWidget(m_stageTargets[i], i, 1);
  }
  m_xDown = arrowButton(QStringLiteral("CommandXDown"), Qt::LeftArrow);
  m_xUp = arrowButton(QStringLiteral("CommandXUp"), Qt::RightArrow);
  m_yUp = arrowButton(QStringLiteral("CommandYUp"), Qt::UpArrow);
  m_yDown = arrowButton(QStringLiteral("CommandYDown"), Qt::DownArrow);
  stageGrid->addWidget(m_yUp, 0, 3);
  stageGrid->addWidget(m_xDown, 1, 2);
  stageGrid->addWidget(m_xUp, 1, 4);
  stageGrid->addWidget(m_yDown, 2, 3);
  auto* incrementLabel = new QLabel(QStringLiteral("Increment"), stageFrame);
  m_increment = new QLineEdit(stageFrame);
  m_increment->setObjectName(QStringLiteral("TextIncrement"));
  m_incrementUp = arrowButton(QStringLiteral("CommandIncrementUp"), Qt::UpArrow);
  m_incrementDown = arrowButton(QStringLiteral("CommandIncrementDown"), Qt::DownArrow);
  stageGrid->addWidget(incrementLabel, 4, 0);
  stageGrid->addWidget(m_increment, 4, 1);
  stageGrid->addWidget(m_incrementUp, 4, 2);
  stageGrid->addWidget(m_incrementDown, 4, 3);
  m_stageBacklash = new QCheckBox(QStringLiteral("Stage Backlash"), stageFrame);
  m_stageBacklash->setObjectName(QStringLiteral("CheckStageBacklash"));
  stageGrid->addWidget(m_stageBacklash, 5, 0, 1, 2);

  // Spectrometer frame.
  auto* specFrame = new QGroupBox(QStringLiteral("Spectrometer Target Positions"), this);
  specFrame->setObjectName(QStringLiteral("FrameSpectrometer"));
  auto* specGrid = new QGridLayout(specFrame);
  for (int i = 0; i < MoveWindowSpecColumns; ++i) {
    m_specLabels[i] = new QLabel(specFrame);
    m_specLabels[i]->setObjectName(QStringLiteral("LabelSpec%1").arg(i));
    m_crystals[i] = new QComboBox(specFrame);
    m_crystals[i]->setObjectName(QStringLiteral("ComboCrystal%1").arg(i));
    m_specTargets[i] = new QLineEdit(specFrame);
    m_specTargets[i]->setObjectName(QStringLiteral("TextSpec%1").arg(i));
    m_elements[i] = new QComboBox(specFrame);
    m_elements[i]->setObjectName(QStringLiteral("ComboElement%1").arg(i));
    m_elements[i]->setEditable(true);
    m_elements[i]->setInsertPolicy(QComboBox::NoInsert);
    m_xrays[i] = new QComboBox(specFrame);
    m_xrays[i]->setObjectName(QStringLiteral("ComboXray%1").arg(i));
    m_xrays[i]->setEditable(true);
    m_xrays[i]->setInsertPolicy(QComboBox::NoInsert);
    specGrid->addWidget(m_specLabels[i], 0, i);
    specGrid->addWidget(m_crystals[i], 1, i);
    specGrid->addWidget(m_specTargets[i], 2, i);
    specGrid->addWidget(m_elements[i], 3, i);
    specGrid->addWidget(m_xrays[i], 4, i);
    // activated fires only on an operator's choice, so filling the crystal list never changes a
    // conversion.
    connect(m_crystals[i], &QComboBox::activated, this, [this, i] { crystalChosen(i); });
    connect(m_elements[i], &QComboBox::currentTextChanged, this, [this, i] { elementUpdate(i); });
    connect(m_xrays[i], &QComboBox::currentTextChanged, this, [this, i] { xrayUpdate(i); });
    // A click counts as much as a change: choosing the entry already shown,
    // or clicking into the box, proposes the position again (after a
    // crystal change, say).
    connect(m_elements[i], &QComboBox::activated, this, [this, i] { elementUpdate(i); });
    connect(m_xrays[i], &QComboBox::activated, this, [this, i] { xrayUpdate(i); });
  }
  m_specBacklash = new QCheckBox(QStringLiteral("Spectrometer Backlash"), specFrame);
  m_specBacklash->setObjectName(QStringLiteral("CheckSpecBacklash"));
  specGrid->addWidget(m_specBacklash, 5, 0, 1, 3);

  m_go = button(QStringLiteral("CommandGo"), QStringLiteral("Go"));
  m_faraday = button(QStringLiteral("CommandFaraday"), QStringLiteral("Insert Faraday"));
  m_update = button(QStringLiteral("CommandUpdate"), QStringLiteral("Update Positions"));
  m_freeClear = button(QStringLiteral("CommandFreeClear"), QStringLiteral("Free/Clear"));
  m_jogStage = button(QStringLiteral("CommandJogStage"), QStringLiteral("Jog Stage"));
  m_jogSpecs =
      button(QStringLiteral("CommandJogSpectrometers"), QStringLiteral("Jog Spectrometers"));
  m_positions = button(QStringLiteral("CommandPositions"), QStringLiteral("Positions"));
  m_stage = button(QStringLiteral("CommandStage"), QStringLiteral("Stage"));
  m_close = button(QStringLiteral("CommandClose"), QStringLiteral("Close"));
  m_go->setDefault(true);

  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : {m_go, m_faraday, m_update, m_freeClear, m_jogStage, m_jogSpecs,
                         m_positions, m_stage, m_close})
    buttons->addWidget(b);
  buttons->addStretch();
  auto* frames = new QVBoxLayout;
  frames->addWidget(stageFrame);
  frames->addWidget(specFrame);
  auto* top = new QHBoxLayout(this);
  top->addLayout(frames);
  top->addLayout(buttons);

  connect(m_go, &QPushButton::clicked, this, &MoveWindow::go);
  connect(m_faraday, &QPushButton::clicked, this, &MoveWindow::insertFaraday);
  connect(m_update, &QPushButton::clicked, this, &MoveWindow::updatePositions);
  connect(m_freeClear, &QPushButton::clicked, this, &MoveWindow::freeClear);
  connect(m_jogStage, &QPushButton::clicked, this, [this] { jog(2); });
  connect(m_jogSpecs, &QPushButton::clicked, this, [this] { jog(1); });
  connect(m_close, &QPushButton::clicked, this, &QWidget::close);
  // The main window owns the position list, so it outlives this window.
  connect(m_positions, &QPushButton::clicked, this, [this] { showPositionWindow(parentWidget()); });
  connect(m_stage, &QPushButton::clicked, this, [this] { showStageMapWindow(parentWidget()); });
  connect(m_xUp, &QToolButton::clicked, this, [this] { arrow(xMotor(), true); });
  connect(m_xDown, &QToolButton::clicked, this, [this] { arrow(xMotor(), false); });
  connect(m_yUp, &QToolButton::clicked, this, [this] { arrow(yMotor(), true); });
  connect(m_yDown, &QToolButton::clicked, this, [this] { arrow(yMotor(), false); });
  connect(m_incrementUp, &QToolButton::clicked, this, [this] { incrementArrow(true); });
  connect(m_incrementDown, &QToolButton::clicked, this, [this] { incrementArrow(false); });
  // The boxes write the settings straight away; loadMove blocks these signals when it sets them
  // from the settings.
  connect(m_stageBacklash, &QCheckBox::toggled, this,
          [](bool on) { settings().StageBacklashFlag = on; });
  connect(m_specBacklash, &QCheckBox::toggled, this,
          [](bool on) { settings().SpecBacklashFlag = on; });

  // The window sees every key before its controls: Escape stops, Enter goes.
  installEventFilter(this);
  // Covers the children that exist now, including the line edits of the editable element and X-ray
  // boxes.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);

  // The first increment is one two-thousandth of X's travel: limits -10000 to 10000 give 10.
  if (increment() == 0.0f) {
    const int x = xMotor();
    if (x <= MaxMotors)
      increment() = std::fabs(tables().MotHiLimits[x] - tables().MotLoLimits[x]) / 2000.0f;
  }
  showIncrement();
  MiscCenterForm(*this);
  // Registers as the engine's view; the destructor clears it only while it is still this window.
  setMoveView(this);
  // While a run is active the whole window is disabled.
  runStateChanged(runActive());
}

void MoveWindow::runStateChanged(bool running) { setEnabled(!running); }

MoveWindow::~MoveWindow() {
  if (moveEngine().view == this) setMoveView(nullptr);
}

bool MoveWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Escape) {
      // Escape asks whatever is under way to cancel and is used up, so no control acts on it.
      runFlags().CancelFlag = true;
      return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // Return and Enter are used up even when Go is disabled, so they never reach a control.
      if (m_go->isEnabled()) m_go->click();
      return true;
    }
  } else if (event->type() == QEvent::FocusIn) {
    if (auto* w = qobject_cast<QWidget*>(watched)) MiscSelectText(w);
  } else if (event->type() == QEvent::MouseButtonRelease) {
    for (int i = 0; i < MoveWindowSpecColumns; ++i) {
      // Editable combo boxes get the click in their line edit, so both the box and its line edit
      // are checked.
      if (watched == m_xrays[i] || watched == m_xrays[i]->lineEdit()) xrayUpdate(i);
      if (watched == m_elements[i] || watched == m_elements[i]->lineEdit()) elementUpdate(i);
    }
  }
  return QWidget::eventFilter(watched, event);
}

void MoveWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  activate();
}

void MoveWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) activate();
}

void MoveWindow::activate() {
  // The enables are set even when the load below is skipped.
  setEnables();
  if (moveOrRunActive()) return;
  // Activated again when a box shown from inside an exchange closes: the
  // exchange is still under way and must not be re-entered.
  if (instrumentState().InterfaceBusy) return;
  // Where the instrument's positions are read on activation, a failed read leaves the boxes as
  // they were.
  if (currentDescription().readsPositionsOnMoveWindow && !RealTimeGetAllPositions()) return;
  loadMove();
}

void MoveWindow::loadMove() {
  const Settings& s = settings();
  const Tables& t = tables();
  const InstrumentState& st = instrumentState();
  m_loading = true;
  setEnables();
  m_go->setDefault(true);

  const int tunable = tunableCount();
  const int stage = stageCount();
  for (int i = 0; i < MoveWindowStageBoxes; ++i) m_stageTargets[i]->setEnabled(i < stage);
  for (int i = 0; i < MoveWindowSpecColumns; ++i) {
    const bool present = i < tunable;
    m_specTargets[i]->setEnabled(present);
    m_crystals[i]->setEnabled(present);
    m_elements[i]->setEnabled(present);
    m_xrays[i]->setEnabled(present);
  }
  m_stageBacklash->setEnabled(stage > 0);
  m_specBacklash->setEnabled(tunable > 0);

  for (int i = 0; i < tunable; ++i) {
    // Fixed spectrometers come first among the scalers, so column i is scaler NumberOfFixedSpecs +
    // i + 1. With 2 fixed spectrometers, column 0 is scaler 3.
    const int scaler = s.NumberOfFixedSpecs + i + 1;
    QComboBox* list = m_crystals[i];
    const QSignalBlocker block(list);
    list->clear();
    // Never reads past the names list, whatever the count in the table says.
    const int count =
        std::min<int>(t.ScalNumberOfCrystals[scaler], t.ScalCrystalNames[scaler].size());
    for (int c = 0; c < count; ++c) list->addItem(t.ScalCrystalNames[scaler][c].trimmed());
    int found = -1;
    for (int c = 0; c < list->count(); ++c)
      if (list->itemText(c).compare(st.CurrentCrystal[i + 1].trimmed(), Qt::CaseInsensitive) == 0)
        found = c;
    // The match ignores case, and the last match wins. With no match the first crystal is
    // selected; an empty list selects nothing (-1).
    list->setCurrentIndex(list->count() > 0 ? std::max(found, 0) : -1);
  }
  m_loading = false;

  for (int i = 0; i < tunable; ++i) {
    // The element and X-ray lists are filled once and then kept. Their text is cleared so no entry
    // is chosen at first.
    if (m_elements[i]->count() == 0) {
      const QSignalBlocker block(m_elements[i]);
      for (int z = 1; z <= MaxElements; ++z)
        m_elements[i]->addItem(t.ElementDisplaySymbols[z].trimmed());
      m_elements[i]->setCurrentIndex(-1);
      m_elements[i]->setEditText(QString());
    }
    if (m_xrays[i]->count() == 0) {
      const QSignalBlocker block(m_xrays[i]);
      for (int l = 1; l <= XrayLineCount; ++l) m_xrays[i]->addItem(xraySymbols()[l]);
      m_xrays[i]->setCurrentIndex(-1);
      m_xrays[i]->setEditText(QString());
    }
  }
  for (int i = 0; i < tunable; ++i) {
    // An element already in the box is kept across reloads; only an empty box gets the current
    // crystal's element.
    if (!m_elements[i]->currentText().trimmed().isEmpty()) continue;
    const int record = crystalRecordOf(st.CurrentCrystal[i + 1]);
    // This runs the element and X-ray updates and may propose a position; updateForm below then
    // puts the current position back into the box.
    if (record > 0) m_elements[i]->setEditText(t.CrystalElements[record].trimmed());
  }
  for (int i = 0; i < tunable; ++i) {
    const int scaler = s.NumberOfFixedSpecs + i + 1;
    // This overrides the enable set above: a crystal list is usable only where its scaler's flip
    // flag is positive.
    m_crystals[i]->setEnabled(t.ScalCrystalFlipFlags[scaler] > 0);
  }
  {
    // Blocked so that setting the boxes does not run their toggled handlers.
    const QSignalBlocker b1(m_stageBacklash);
    const QSignalBlocker b2(m_specBacklash);
    m_stageBacklash->setChecked(s.StageBacklashFlag);
    m_specBacklash->setChecked(s.SpecBacklashFlag);
  }
  updateForm();
  updateFaradayButtons();
}

void MoveWindow::updateForm() {
  // During a quiet move the boxes keep what they show.
  if (runFlags().QuietMove) return;
  const int tunable = tunableCount();
  const MotorLayout layout = MotorLayout::current();
  for (int i = 0; i < stageCount(); ++i) {
    const int m = layout.stageMotorAt(i);
    // Stops at the first stage motor past the table, leaving later boxes as they were.
    if (m > MaxMotors) break;
    m_stageLabels[i]->setText(tables().MotLabels[m].trimmed());
    m_stageTargets[i]->setText(MovePositionText(m));
  }
  for (int i = 0; i < tunable; ++i) {
    // Spectrometer column i shows motor i + 1.
    m_specLabels[i]->setText(tables().MotLabels[i + 1].trimmed());
    m_specTargets[i]->setText(MovePositionText(i + 1));
  }
}

void MoveWindow::setEnables() {
  const Settings& s = settings();
  const bool running = moveControlsHeld();
  // Each rule after this one only disables, so no later rule turns back on what an earlier one
  // turned off.
  for (QWidget* w : std::initializer_list<QWidget*>{m_update, m_jogStage, m_jogSpecs, m_go, m_stage,
                                                    m_xUp, m_xDown, m_yUp, m_yDown})
    w->setEnabled(!running);
  m_faraday->setEnabled(!running && !s.FaradayStagePresent);
  m_positions->setEnabled(true);
  m_increment->setEnabled(true);
  m_incrementUp->setEnabled(true);
  m_incrementDown->setEnabled(true);
  if (s.StageBitMapCount <= 0) m_stage->setEnabled(false);
  if (s.NumberOfStageMotors <= 0) {
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_xUp, m_xDown, m_yUp, m_yDown, m_increment, m_incrementUp,
                                         m_incrementDown, m_jogStage, m_positions})
      w->setEnabled(false);
  }
  // The Y arrows need a Y motor.
  if (s.NumberOfStageMotors < 2) {
    m_yUp->setEnabled(false);
    m_yDown->setEnabled(false);
  }
  // The engine tells one window; the position list follows the same rules.
  if (PositionWindow* p = positionWindow()) p->setEnables();
  if (StageMapWindow* map = stageMapWindow()) map->setEnables();
}

void MoveUpdateFaraday(QPushButton& button) {
  const Settings& s = settings();
  // With a Faraday stage, the button stays disabled and keeps its text.
  if (s.FaradayStagePresent) {
    button.setEnabled(false);
    return;
  }
  if (runFlags().QuietMove) return;
  const bool cup = s.FaradayCupPresent;
  // The caption names what a click would do: with the beam on, insert the cup or blank the beam;
  // with it off, remove the cup or unblank it.
  if (runFlags().BeamOn)
    button.setText(cup ? QStringLiteral("Insert Faraday") : QStringLiteral("Blank Beam"));
  else
    button.setText(cup ? QStringLiteral("Remove Faraday") : QStringLiteral("UnBlank Beam"));
}

void MoveWindow::updateFaradayButtons() {
  MoveUpdateFaraday(*m_faraday);
  if (StageMapWindow* map = stageMapWindow()) map->updateFaradayButton();
}

void MoveWindow::moveFinished() {
  loadMove();
  setEnables();
}

MoveWindowEntries MoveWindow::entries() const {
  MoveWindowEntries e;
  for (int i = 0; i < MoveWindowStageBoxes; ++i) e.stageTargets[i] = m_stageTargets[i]->text();
  for (int i = 0; i < MoveWindowSpecColumns; ++i) {
    e.specTargets[i] = m_specTargets[i]->text();
    if (m_crystals[i]->count() > 0) e.specCrystals[i] = m_crystals[i]->currentText();
  }
  return e;
}

void MoveWindow::go() {
  if (!MoveGetMotorCrystalText(entries())) return;
  (void)MoveStartMove(false);
}

void MoveWindow::insertFaraday() {
  MoveFaradayButton();
  // When this window is the engine's view the engine updates it; otherwise the buttons are updated
  // here.
  if (moveEngine().view != this) updateFaradayButtons();
}

void MoveWindow::updatePositions() {
  if (!RealTimeGetAllPositions()) return;
  loadMove();
}

void MoveWindow::freeClear() {
  // No is the default button, so Enter alone clears nothing.
  const int answer = theOperator().msgBox(
      QStringLiteral(
          "Are you sure you want to clear the interface buffers and stop all motor motion?"),
      Mb::YesNo | Mb::DefaultButton2, QStringLiteral("Move"));
  if (answer != Answer::Yes) return;
  // The other programs' flags go too: this is the operator's override when
  // the suite's state is stuck.
  const QString flags = fileNames().ProcessFile;
  if (!flags.isEmpty() && QFile::exists(flags)) QFile::remove(flags);
  // The cancel is raised three times with events processed in between, so loops waiting on it can
  // see it. It is cleared before the commands below are sent.
  for (int i = 0; i < 3; ++i) {
    runFlags().CancelFlag = true;
    thePump().processEvents();
  }
  runFlags().CancelFlag = false;
  // Clearing, stopping and freeing run in that order, and each failure stops the rest.
  if (!RealTimeStringClear()) return;
  if (!RealTimeStopAllMotors()) return;
  (void)RealTimeFreeAllMotors();
}

void MoveWindow::jog(int mode) {
  // The connections above pass 2 for the stage and 1 for the spectrometers.
  if (!RealTimeBacklashSpecStage(mode, 0.0f, 0.0f, 0.0f, 0.0f)) return;
  loadMove();
}

void MoveWindow::arrow(int motor, bool up) {
  const Settings& s = settings();
  const bool swap = motor == xMotor() ? s.JoyStickXPolarity : s.JoyStickYPolarity;
  // Text that is not a number falls back to the stored increment; a readable value is stored for
  // the next use.
  const float step = typedNumber(m_increment->text()).value_or(increment());
  increment() = step;
  // The joystick polarity setting reverses the arrow: Up with a swapped polarity moves by -step.
  const bool positive = up != swap;
  if (!MoveMotorIncrement(true, motor, positive ? step : -step)) return;
  loadMove();
}

void MoveWindow::incrementArrow(bool up) {
  // Starts from the typed value when it is a number, and shows the result with five decimals.
  increment() = MoveIncrementStep(typedNumber(m_increment->text()).value_or(increment()), up);
  showIncrement();
}

void MoveWindow::showIncrement() { m_increment->setText(MoveIncrementText(increment())); }

void MoveWindow::crystalChosen(int column) {
  // Skips any call made while loadMove fills the lists.
  if (m_loading) return;
  (void)RealTimeUpdateConversion(column + 1, m_crystals[column]->currentText());
}

void MoveWindow::elementUpdate(int column) {
  if (column >= tunableCount()) return;
  const QString text = m_elements[column]->currentText();
  const int z = elementNumberOf(text);
  if (z == 0) return;
  // Clearing first makes the text change even when the default line equals what is shown, so
  // xrayUpdate proposes the position again.
  m_xrays[column]->setEditText(QString());
  m_xrays[column]->setEditText(tables().ElementDefaultXrays[z].trimmed());
}

void MoveWindow::xrayUpdate(int column) {
  if (column >= tunableCount()) return;
  const QString crystal =
      m_crystals[column]->count() > 0 ? m_crystals[column]->currentText() : QString();
  const std::optional<float> position = MoveXrayPosition(column, m_elements[column]->currentText(),
                                                         m_xrays[column]->currentText(), crystal);
  // Without a position the box keeps what the operator or the load put there.
  if (position) m_specTargets[column]->setText(MiscAutoFormat(*position).trimmed());
}

MoveWindow* showMoveWindow(QWidget* parent) {
  QPointer<MoveWindow>& window = openWindow();
  // Reuses the open window, so at most one exists at a time.
  if (!window) window = new MoveWindow(parent);
  // Beside the window it was opened from (the Digitize window's Random
  // Point stays in view).
  if (QWidget* opener = QApplication::activeWindow(); opener && opener != window)
    MiscPlaceChild(*window, opener);
  window->show();
  window->raise();
  window->activateWindow();
  return window;
}

// Null when no window is open.
MoveWindow* moveWindow() { return openWindow(); }

}  // namespace zalto
