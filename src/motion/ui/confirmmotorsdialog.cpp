/*
 * A modal dialog in which the operator confirms or redefines the current positions of the stage
 * and tunable spectrometer motors and the spectrometers' crystals. confirmMotorsLoad refreshes the
 * crystals from the realtime layer and formats every motor's position; MoveLoad fills the boxes
 * from it and keeps the shown texts. On OK, MoveSave gathers the boxes by motor number, and
 * confirmMotorsSave reads them all, checks the limits, sets each motor and writes the
 * motor-position file with mode 2. Choosing a crystal updates its conversion at once, except while
 * MoveLoad is filling the lists.
 */
#include "motion/ui/confirmmotorsdialog.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "base/failure.h"
#include "base/numberforms.h"
#include "base/ui/windowhelpers.h"
#include "config/motorlayout.h"
#include "config/settingsreader.h"
#include "instrument/instrumentstate.h"
#include "instrument/realtime.h"
#include "motion/motorelementfiles.h"

namespace zalto {

namespace {

const QString kSaveTitle = QStringLiteral("MoveSave");

// The counts are clamped to the number of widgets built, so the column loops never index past the
// arrays.
int tunableCount() {
  return std::clamp<int>(settings().NumberOfTunableSpecs, 0, ConfirmSpectrometerColumns);
}
int stageCount() { return std::clamp<int>(settings().NumberOfStageMotors, 0, ConfirmStageBoxes); }
int fixedCount() { return std::clamp<int>(settings().NumberOfFixedSpecs, 0, MaxScalers); }
int motorCount() { return MotorLayout::current().motorCount(); }
int rotationMotor() { return MotorLayout::current().rotationMotor(); }

// The crystal names of a tunable spectrometer, as its list offers them.
QStringList crystalNamesOf(int spectrometer) {
  QStringList names;
  // Fixed spectrometers come first among the scalers: with 2 fixed ones, tunable spectrometer 1 is
  // scaler 3.
  const int scaler = fixedCount() + spectrometer;
  if (scaler < 1 || scaler > MaxScalers) return names;
  const QStringList& all = tables().ScalCrystalNames[scaler];
  // The configured count is clamped to the names actually present.
  const int count = std::clamp<int>(tables().ScalNumberOfCrystals[scaler], 0, all.size());
  for (int i = 0; i < count; ++i) names << all.at(i).trimmed();
  return names;
}

int indexOfCrystal(const QStringList& names, const QString& crystal) {
  const QString wanted = crystal.trimmed();
  for (int i = 0; i < names.size(); ++i)
    if (names.at(i).compare(wanted, Qt::CaseInsensitive) == 0) return i;
  // No match selects the first crystal rather than none; names match trimmed and
  // case-insensitively.
  return 0;
}

QLineEdit* positionBox(QWidget* parent, const QString& name) {
  auto* box = new QLineEdit(parent);
  box->setObjectName(name);
  box->setAlignment(Qt::AlignRight);
  box->setMinimumWidth(90);
  return box;
}

}  // namespace

QString confirmMotorsPositionText(int motor, float position) {
  // Motor 0 never takes the rotation format, even when rotationMotor returns 0.
  if (motor != 0 && motor == rotationMotor()) return formatPicture(position, u"#######0");
  return MiscAutoFormat(position);
}

QString confirmMotorsOutOfRangeText(int motor, float value) {
  return QStringLiteral("Motor position ") + signBlank(value) +
         QStringLiteral(" is out of range for motor ") + tables().MotLabels[motor] +
         QStringLiteral(" (must be between ") + signBlank(tables().MotLoLimits[motor]) +
         QStringLiteral(" and ") + signBlank(tables().MotHiLimits[motor]) + QStringLiteral(")");
}

QString confirmMotorsNotANumberText(int motor, const QString& text) {
  return QStringLiteral("Motor position \"") + text.trimmed() +
         QStringLiteral("\" is not a number for motor ") + tables().MotLabels[motor];
}

std::optional<ConfirmMotorsValues> confirmMotorsLoad() {
  // Any failure reading the crystal positions ends the load with nothing shown.
  if (!RecalbGetCrystalPositionsOnly()) return std::nullopt;
  InstrumentState& s = instrumentState();
  // Every spectrometer the layer knows; those beyond the tunable ones come
  // back without a crystal.
  const int spectrometers =
      std::min(fixedCount() + int(settings().NumberOfTunableSpecs), MaxScalers);
  for (int i = 1; i <= spectrometers; ++i) {
    QString crystal = s.CurrentCrystal[i];
    // The stored crystal goes in as the starting value and comes back as the one the realtime
    // layer reports.
    if (!RealtimeGetCrystalPosition(i, crystal)) return std::nullopt;
    s.CurrentCrystal[i] = crystal;
  }

  ConfirmMotorsValues values;
  for (int m = 1; m <= motorCount(); ++m) {
    values.label[m] = tables().MotLabels[m];
    values.positionText[m] = confirmMotorsPositionText(m, s.MotorPosition[m]);
  }
  for (int i = 1; i <= tunableCount(); ++i) {
    values.crystals[i] = crystalNamesOf(i);
    values.selectedCrystal[i] =
        values.crystals[i].isEmpty() ? -1 : indexOfCrystal(values.crystals[i], s.CurrentCrystal[i]);
  }
  return values;
}

bool confirmMotorsSave(const std::array<QString, MaxMotors + 1>& positionText,
                       const std::array<QString, MaxMotors + 1>& crystal,
                       const std::array<QString, MaxMotors + 1>& shownText) {
  const int count = motorCount();
  // A typing slip must not redefine a motor as 0: every box is read before
  // anything changes.
  std::array<float, MaxMotors + 1> values{};
  for (int m = 1; m <= count; ++m) {
    // An unchanged box keeps the exact stored position: re-reading the formatted text could
    // redefine the motor by its rounding. An empty shown text never counts as unchanged.
    if (!shownText[m].isEmpty() && positionText[m] == shownText[m]) {
      values[m] = instrumentState().MotorPosition[m];
      continue;
    }
    const auto value = typedNumber(positionText[m]);
    // Stops on the first unreadable box, before any motor has been set.
    if (!value) return failWarning(confirmMotorsNotANumberText(m, positionText[m]), kSaveTitle);
    values[m] = *value;
  }
  // Limits are checked and motors set in the same pass, so a refusal at motor m leaves motors
  // below m already set. A NaN fails the comparison and is refused.
  for (int m = 1; m <= count; ++m) {
    const float value = values[m];
    if (!(tables().MotLoLimits[m] <= value && value <= tables().MotHiLimits[m]))
      return failWarning(confirmMotorsOutOfRangeText(m, value), kSaveTitle);
    if (!RealTimeSetMotor(m, value)) return false;
  }
  InstrumentState& s = instrumentState();
  for (int i = 1; i <= std::min<int>(settings().NumberOfTunableSpecs, MaxMotors); ++i)
    if (!crystal[i].trimmed().isEmpty()) s.CurrentCrystal[i] = crystal[i].trimmed();
  return RecalbGetSetCrystalMotorPositions(2);
}

ConfirmMotorsDialog::ConfirmMotorsDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("FormCONFIRMMOTORS"));
  setProperty("helpKey", QStringLiteral("FormCONFIRMMOTORS"));
  setWindowTitle(QStringLiteral("Confirm Motors and Crystal Positions"));
  setModal(true);

  auto* stage = new QGroupBox(QStringLiteral("Current Stage Positions"), this);
  stage->setObjectName(QStringLiteral("FrameStage"));
  auto* stageGrid = new QGridLayout(stage);
  // Every box is built up front; MoveLoad blanks and disables those the configuration does not
  // use.
  for (int i = 0; i < ConfirmStageBoxes; ++i) {
    m_stageLabels[i] = new QLabel(stage);
    m_stageLabels[i]->setObjectName(QStringLiteral("LabelStage%1").arg(i));
    m_stageLabels[i]->setAlignment(Qt::AlignCenter);
    m_stageBoxes[i] = positionBox(stage, QStringLiteral("TextStage%1").arg(i));
    m_stageBoxes[i]->installEventFilter(this);
    stageGrid->addWidget(m_stageLabels[i], 0, i);
    stageGrid->addWidget(m_stageBoxes[i], 1, i);
  }

  auto* spectrometers = new QGroupBox(QStringLiteral("Current Spectrometer Positions"), this);
  spectrometers->setObjectName(QStringLiteral("FrameSpectrometer"));
  auto* spectrometerGrid = new QGridLayout(spectrometers);
  for (int i = 0; i < ConfirmSpectrometerColumns; ++i) {
    m_specLabels[i] = new QLabel(spectrometers);
    m_specLabels[i]->setObjectName(QStringLiteral("LabelSpectrometer%1").arg(i));
    m_specLabels[i]->setAlignment(Qt::AlignCenter);
    m_crystals[i] = new QComboBox(spectrometers);
    m_crystals[i]->setObjectName(QStringLiteral("ComboCrystal%1").arg(i));
    m_crystals[i]->setEditable(false);
    // Fires on every index change, including those MoveLoad makes; crystalChosen ignores them
    // while m_loading is set.
    connect(m_crystals[i], &QComboBox::currentIndexChanged, this,
            [this, i](int) { crystalChosen(i); });
    m_specBoxes[i] = positionBox(spectrometers, QStringLiteral("TextSpectrometer%1").arg(i));
    m_specBoxes[i]->installEventFilter(this);
    spectrometerGrid->addWidget(m_specLabels[i], 0, i);
    spectrometerGrid->addWidget(m_crystals[i], 1, i);
    spectrometerGrid->addWidget(m_specBoxes[i], 2, i);
  }

  const OkCancelRow buttons = makeOkCancelRow(*this);
  buttons.ok->setAutoDefault(true);
  connect(buttons.ok, &QPushButton::clicked, this, &ConfirmMotorsDialog::okClicked);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(stage);
  layout->addWidget(spectrometers);
  layout->addLayout(buttons.row);
}

bool ConfirmMotorsDialog::MoveLoad() {
  const auto values = confirmMotorsLoad();
  if (!values) return false;
  // Kept so that MoveSave can tell untouched boxes from edited ones.
  m_shown = values->positionText;
  const Settings& s = settings();
  const MotorLayout layout = MotorLayout::current();

  // Clearing and refilling the lists changes their index; the flag keeps that from reaching
  // RealTimeUpdateConversion.
  m_loading = true;
  for (int i = 0; i < ConfirmSpectrometerColumns; ++i) {
    // Spectrometer column i shows motor i + 1; the spectrometer motors are numbered before the
    // stage motors.
    const int motor = i + 1;
    const bool present = i < tunableCount();
    m_specLabels[i]->setText(present ? values->label[motor] : QString());
    m_specBoxes[i]->setText(present ? values->positionText[motor] : QString());
    // Read-only positions disable only the box; the crystal list stays enabled.
    m_specBoxes[i]->setEnabled(present && !s.ReadOnlySpecPositions);
    m_crystals[i]->clear();
    if (present) {
      m_crystals[i]->addItems(values->crystals[motor]);
      m_crystals[i]->setCurrentIndex(values->selectedCrystal[motor]);
    }
    m_crystals[i]->setEnabled(present);
  }
  for (int i = 0; i < ConfirmStageBoxes; ++i) {
    const int motor = layout.stageMotorAt(i);
    // A stage slot whose motor number lies beyond MaxMotors stays blank.
    const bool present = i < stageCount() && motor <= MaxMotors;
    m_stageLabels[i]->setText(present ? values->label[motor] : QString());
    m_stageBoxes[i]->setText(present ? values->positionText[motor] : QString());
    m_stageBoxes[i]->setEnabled(present && !s.ReadOnlyStagePositions);
  }
  m_loading = false;
  return true;
}

bool ConfirmMotorsDialog::MoveSave() {
  std::array<QString, MaxMotors + 1> positions{};
  std::array<QString, MaxMotors + 1> crystals{};
  const MotorLayout layout = MotorLayout::current();
  for (int i = 0; i < tunableCount(); ++i) {
    positions[i + 1] = m_specBoxes[i]->text();
    crystals[i + 1] = m_crystals[i]->currentText();
  }
  // Gathering stops at the first stage slot whose motor lies beyond MaxMotors, matching the slots
  // MoveLoad left blank.
  for (int i = 0; i < stageCount() && layout.stageMotorAt(i) <= MaxMotors; ++i)
    positions[layout.stageMotorAt(i)] = m_stageBoxes[i]->text();
  return confirmMotorsSave(positions, crystals, m_shown);
}

void ConfirmMotorsDialog::crystalChosen(int column) {
  // Ignores changes made while loading and columns without a tunable spectrometer.
  if (m_loading || column >= tunableCount()) return;
  const QString crystal = m_crystals[column]->currentText();
  if (crystal.isEmpty()) return;
  // A failure has shown its own message; the choice stays for the operator.
  (void)RealTimeUpdateConversion(column + 1, crystal);
}

void ConfirmMotorsDialog::okClicked() {
  // On failure the dialog stays open with the operator's entries so they can be corrected.
  if (MoveSave()) accept();
}

bool ConfirmMotorsDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    if (auto* box = qobject_cast<QLineEdit*>(watched)) {
      // After the focus change settles, or the click would undo the selection.
      QTimer::singleShot(0, box, [box] { MiscSelectText(box); });
    }
  }
  return QDialog::eventFilter(watched, event);
}

bool showConfirmMotorsDialog(QWidget* parent) {
  ConfirmMotorsDialog dialog(parent);
  // A failed load returns false without showing the dialog.
  if (!dialog.MoveLoad()) return false;
  // Centred at its final size, which the layout knows only once filled.
  dialog.adjustSize();
  MiscCenterForm(dialog);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace zalto
