/*
 * Builds the Digitize dialog and hands each button to a Digitize function that works on m_model
 * and the Automate window's model. After an action, changed() redraws every widget from m_model
 * and tells the owner the Automate model changed. render() raises m_rendering so that toggles
 * fired by its own setChecked calls are not taken as the user's choices. A generator first opens
 * its parameter window through m_openGenerator and stores points only when that window accepts.
 */
#include "digitize/ui/digitizewindow.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "base/operator.h"
#include "base/seams.h"
#include "base/settingvalues.h"
#include "base/ui/windowhelpers.h"
#include "config/settingsreader.h"
#include "digitize/ui/generatorwindows.h"
#include "digitize/ui/imagewindow.h"
#include "fiducial/fiducial.h"

namespace zalto {

namespace {

// Without auto-default, Enter presses only the button set as default (Create New Unknown or
// Wavescan), not whichever button has focus.
QPushButton* button(QWidget* parent, const QString& name, const QString& caption) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  b->setAutoDefault(false);
  return b;
}

}  // namespace

DigitizeWindow::DigitizeWindow(SampleWindowModel& automate, std::function<void()> automateChanged,
                               QWidget* parent)
    : QDialog(parent), m_automate(automate), m_automateChanged(std::move(automateChanged)) {
  setObjectName(QStringLiteral("FormDIGITIZE"));
  setProperty("helpKey", DigitizeHelpKey);
  setWindowTitle(DigitizeCaption);
  setAttribute(Qt::WA_DeleteOnClose);

  auto* typeFrame = new QGroupBox(QStringLiteral("Sample Type"), this);
  auto* typeLayout = new QHBoxLayout(typeFrame);
  const char* const names[3] = {"OptionStandard", "OptionUnknown", "OptionWavescan"};
  const char* const captions[3] = {"Standard", "Unknown", "Wavescan"};
  for (int i = 0; i < 3; ++i) {
    m_types[i] = new QRadioButton(QString::fromLatin1(captions[i]), typeFrame);
    m_types[i]->setObjectName(QString::fromLatin1(names[i]));
    typeLayout->addWidget(m_types[i]);
    // Types are 1 to 3, matching render's check of m_model.Type == i + 1.
    const auto type = static_cast<int16_t>(i + 1);
    connect(m_types[i], &QRadioButton::toggled, this, [this, type](bool on) {
      // Only the button turned on acts, and never during render, whose setChecked would otherwise
      // call chooseType again.
      if (on && !m_rendering) chooseType(type);
    });
  }
  m_label = new QLabel(this);
  m_label->setObjectName(QStringLiteral("LabelFiducialSetup"));
  m_label->setWordWrap(true);

  m_standards = new QListWidget(this);
  m_standards->setObjectName(QStringLiteral("ListStandard"));
  // A click on a standard creates its sample at once through newSample.
  connect(m_standards, &QListWidget::itemClicked, this, [this] { standardClicked(); });

  m_name = new QLineEdit(this);
  m_name->setObjectName(QStringLiteral("TextSampleName"));
  m_description = new QLineEdit(this);
  m_description->setObjectName(QStringLiteral("TextSampleDescription"));
  // The filter selects the whole text whenever either edit gains focus.
  for (QLineEdit* edit : {m_name, m_description}) edit->installEventFilter(this);
  // textEdited fires only on the user's typing, so render's setText does not write back into the
  // model.
  connect(m_name, &QLineEdit::textEdited, this,
          [this](const QString& t) { m_model.SampleName = t; });
  connect(m_description, &QLineEdit::textEdited, this,
          [this](const QString& t) { m_model.SampleDescription = t; });

  m_grain = new QLabel(this);
  m_grain->setObjectName(QStringLiteral("LabelGrain"));
  QPushButton* increment =
      button(this, QStringLiteral("CommandIncrementGrain"), QStringLiteral("Increment Grain"));
  m_autoFocus = new QCheckBox(QStringLiteral("AutoFocus"), this);
  m_autoFocus->setObjectName(QStringLiteral("CheckAutoFocus"));
  connect(m_autoFocus, &QCheckBox::toggled, this, [this](bool on) {
    if (!m_rendering) m_model.AutoFocus = on;
  });

  m_newSample = button(this, QStringLiteral("CommandNewSample"),
                       QStringLiteral("Create New Unknown or Wavescan"));
  m_newSample->setDefault(true);
  QPushButton* random =
      button(this, QStringLiteral("CommandRandomPoint"), QStringLiteral("Random Point"));
  QPushButton* rectangular =
      button(this, QStringLiteral("CommandRectangularGrid"), QStringLiteral("Rectangular Grid"));
  m_polygonGrid =
      button(this, QStringLiteral("CommandPolygonGrid"), QStringLiteral("Polygon Grid"));
  QPushButton* traverse =
      button(this, QStringLiteral("CommandLinearTraverse"), QStringLiteral("Linear Traverse"));
  QPushButton* cluster = button(this, QStringLiteral("CommandCluster"),
                                QStringLiteral("Digitize Cluster (of Random Points)"));
  QPushButton* image =
      button(this, QStringLiteral("CommandDigitizeImage"), QStringLiteral("Digitize Image"));
  QPushButton* positions =
      button(this, QStringLiteral("CommandPositions"), QStringLiteral("Positions"));
  QPushButton* stage = button(this, QStringLiteral("CommandStage"), QStringLiteral("Stage"));
  // Not yet part of the program: present, but inactive.
  image->setEnabled(settings().ImageInterfacePresent);
  // The opener is checked once here; one assigned after this window is built leaves its Stage
  // button disabled.
  stage->setEnabled(settings().StageBitMapCount > 0 && stageMapOpener());

  auto* explanation = new QLabel(digitizeExplanation(), this);
  explanation->setWordWrap(true);

  auto* grid = new QGridLayout(this);
  grid->addWidget(typeFrame, 0, 0, 1, 2);
  grid->addWidget(m_label, 1, 0, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("Standard List"), this), 2, 0);
  grid->addWidget(m_standards, 3, 0, 6, 1);
  grid->addWidget(new QLabel(QStringLiteral("Sample Name"), this), 2, 1);
  grid->addWidget(m_name, 3, 1);
  grid->addWidget(new QLabel(QStringLiteral("Sample Description"), this), 4, 1);
  grid->addWidget(m_description, 5, 1);
  grid->addWidget(m_newSample, 6, 1);
  auto* grainRow = new QHBoxLayout;
  grainRow->addWidget(new QLabel(QStringLiteral("Grain Number"), this));
  grainRow->addWidget(m_grain);
  grainRow->addWidget(increment);
  grainRow->addWidget(m_autoFocus);
  grid->addLayout(grainRow, 7, 1);
  auto* commands = new QGridLayout;
  commands->addWidget(random, 0, 0);
  commands->addWidget(rectangular, 0, 1);
  commands->addWidget(m_polygonGrid, 0, 2);
  commands->addWidget(traverse, 1, 0);
  commands->addWidget(cluster, 1, 1);
  commands->addWidget(image, 1, 2);
  commands->addWidget(positions, 2, 0);
  commands->addWidget(stage, 2, 1);
  grid->addLayout(commands, 9, 0, 1, 2);
  grid->addWidget(explanation, 10, 0, 1, 2);

  connect(increment, &QPushButton::clicked, this, &DigitizeWindow::incrementGrain);
  connect(m_newSample, &QPushButton::clicked, this, &DigitizeWindow::newSample);
  connect(random, &QPushButton::clicked, this, &DigitizeWindow::randomPoint);
  connect(image, &QPushButton::clicked, this, &DigitizeWindow::digitizeImage);
  connect(positions, &QPushButton::clicked, this, [this] {
    if (m_showPositions) m_showPositions();
  });
  connect(stage, &QPushButton::clicked, this, [this] {
    if (stageMapOpener()) stageMapOpener()(this);
  });
  connect(rectangular, &QPushButton::clicked, this,
          [this] { generate(Generator::RectangularGrid); });
  connect(m_polygonGrid, &QPushButton::clicked, this, [this] { generate(Generator::PolygonGrid); });
  connect(traverse, &QPushButton::clicked, this, [this] { generate(Generator::Traverse); });
  connect(cluster, &QPushButton::clicked, this, [this] { generate(Generator::Cluster); });
  // The default opener; generate stops when it is empty or refuses.
  m_openGenerator = showGeneratorWindow;
  // Stays disabled until render applies PolygonGridEnabled from the model.
  m_polygonGrid->setEnabled(false);
}

std::function<void(QWidget*)>& DigitizeWindow::stageMapOpener() {
  // A function-local static, so every Digitize window shares one opener, empty until something
  // assigns it.
  static std::function<void(QWidget*)> open;
  return open;
}

void DigitizeWindow::load() {
  // The current fiducial set is read fresh before each model call that may need it.
  m_model.FiducialSet = fiducialState().CurrentFiducialSet;
  PositionSample sample;
  (void)DigitizeLoad(m_model, m_automate, sample);
  changed();
  MiscCenterForm(*this);
}

void DigitizeWindow::chooseType(int16_t type) {
  m_model.FiducialSet = fiducialState().CurrentFiducialSet;
  (void)DigitizeChooseType(type, m_model, m_automate);
  changed();
}

void DigitizeWindow::standardClicked() {
  // -1 when no item is current; the model is then left as it is.
  const int row = m_standards->currentRow();
  if (row < 0) return;
  m_model.SelectedStandard = row;
  newSample();
}

void DigitizeWindow::newSample() {
  m_model.FiducialSet = fiducialState().CurrentFiducialSet;
  PositionSample sample;
  StagePoint point;
  {
    // Scoped so the busy pointer ends before changed() redraws.
    BusyPointer busy(theOperator());
    (void)DigitizeNewSample(m_model, m_automate, sample, point);
  }
  changed();
}

void DigitizeWindow::randomPoint() {
  {
    BusyPointer busy(theOperator());
    (void)DigitizeRandomPosition(m_model, m_automate);
  }
  changed();
}

void DigitizeWindow::generate(Generator generator) {
  // nullopt when the positions are not ready for digitizing; nothing is opened then.
  const std::optional<int16_t> row = DigitizeCheckPositions(m_model, m_automate);
  if (!row) return;
  // A cancelled or refused generator window stores nothing and leaves the dialog unchanged.
  if (!m_openGenerator || !m_openGenerator(generator, *row, this)) return;
  // The generators put the Automate window out of the way while the points
  // are stored, and back on every way out (GeneratorHooks).
  {
    // Nothing of this window may start while the points are stored: only
    // the status window's Cancel answers between chunks.
    setEnabled(false);
    // The busy pointer and the disabled state end together when this block closes, before
    // changed() redraws.
    BusyPointer busy(theOperator());
    (void)DigitizeGenerate(generator, *row, m_model, m_automate);
    setEnabled(true);
  }
  changed();
  // Above the Automate window that was shown again.
  raise();
  activateWindow();
}

void DigitizeWindow::digitizeImage() {
  // The image window works on the same models, so the redraw and the Automate notice follow it.
  showImageWindow(m_model, m_automate, m_automateChanged, this);
  changed();
}

void DigitizeWindow::incrementGrain() {
  DigitizeIncrementGrain(m_model);
  // Only the grain shown here changes, so the owner is not told the Automate model changed.
  render();
}

void DigitizeWindow::changed() {
  render();
  // The owner's callback may be empty.
  if (m_automateChanged) m_automateChanged();
}

void DigitizeWindow::render() {
  m_rendering = true;
  for (int i = 0; i < 3; ++i) m_types[i]->setChecked(m_model.Type == i + 1);
  // The list is rebuilt on each redraw, each item carrying its entry's data under Qt::UserRole.
  m_standards->clear();
  for (const StandardListEntry& e : m_model.Standards) {
    auto* item = new QListWidgetItem(e.Text, m_standards);
    item->setData(Qt::UserRole, e.Data);
  }
  m_standards->setCurrentRow(m_model.SelectedStandard);
  m_standards->setEnabled(m_model.StandardListEnabled);
  for (QWidget* w : std::initializer_list<QWidget*>{m_newSample, m_name, m_description})
    w->setEnabled(m_model.CreateEnabled);
  m_name->setText(m_model.SampleName);
  m_description->setText(m_model.SampleDescription);
  m_label->setText(m_model.LabelFiducialSetup);
  m_grain->setText(m_model.Grain);
  m_autoFocus->setChecked(m_model.AutoFocus);
  m_autoFocus->setEnabled(m_model.AutoFocusEnabled);
  m_polygonGrid->setEnabled(m_model.PolygonGridEnabled);
  // Cleared last, so signals from every setter above are ignored.
  m_rendering = false;
}

bool DigitizeWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn && (watched == m_name || watched == m_description)) {
    auto* edit = static_cast<QLineEdit*>(watched);
    // After the focus change has placed the cursor.
    QTimer::singleShot(0, edit, [edit] { MiscSelectText(edit); });
  }
  // The event always continues to the base filter, so the focus change itself proceeds normally.
  return QDialog::eventFilter(watched, event);
}

}  // namespace zalto
