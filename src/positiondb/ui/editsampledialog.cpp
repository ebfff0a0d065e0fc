/*
 * Builds the Edit Position Sample dialog for one PositionSample, grouped into sample, beam
 * deflection, setup and condition frames. The constructor sets the fixed row, type, number and
 * multiple-setup fields straight from the sample and fills the rest from the EditSampleForm that
 * PositionEditLoad returns; form() reads each editable control back into a fresh EditSampleForm.
 * OK runs PositionEditSave on a copy of the sample and keeps the copy only on success, so
 * editPositionSample changes the caller's sample only when the dialog is accepted. Browse loads a
 * setup file's numbers into the setup combo, and an event filter selects a field's text on focus.
 */
#include "positiondb/ui/editsampledialog.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "base/filedialogs.h"
#include "base/ui/windowhelpers.h"
#include "config/settingsreader.h"
#include "fiducial/fiducialtable.h"

namespace zalto {

namespace {

// Any other type value is shown as its plain number.
QString typeName(int16_t type) {
  switch (type) {
    case SampleTypeStandard:
      return QStringLiteral("Standard");
    case SampleTypeUnknown:
      return QStringLiteral("Unknown");
    case SampleTypeWavescan:
      return QStringLiteral("Wavescan");
    default:
      return QString::number(type);
  }
}

// Setups 1, 4 and 7 give "1, 4, 7"; an empty list gives empty text.
QString joinedSetups(const std::vector<int16_t>& setups) {
  QStringList parts;
  for (int16_t s : setups) parts << QString::number(s);
  return parts.join(QStringLiteral(", "));
}

}  // namespace

EditSampleDialog::EditSampleDialog(const PositionSample& sample, QWidget* parent)
    : QDialog(parent), m_sample(sample) {
  setObjectName(QStringLiteral("FormPOSEDIT"));
  setProperty("helpKey", QStringLiteral("FormPOSEDIT"));
  setWindowTitle(QStringLiteral("Edit Position Sample"));
  setModal(true);

  // Each line edit is filtered by the dialog so its text is selected when it gets focus.
  const auto lineEdit = [this](QWidget* frame, const QString& name) {
    auto* e = new QLineEdit(frame);
    e->setObjectName(name);
    e->installEventFilter(this);
    return e;
  };
  // Appends caption and control on a new row below the rows the grid already reports.
  const auto addRow = [](QGridLayout* grid, QWidget* frame, const QString& caption,
                         QWidget* control) {
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(caption, frame), row, 0);
    grid->addWidget(control, row, 1);
  };

  // The sample itself.
  auto* sampleFrame = new QGroupBox(QStringLiteral("Enter Position Sample Parameters"), this);
  sampleFrame->setObjectName(QStringLiteral("FrameSample"));
  auto* sampleGrid = new QGridLayout(sampleFrame);
  m_row = lineEdit(sampleFrame, QStringLiteral("TextSampleRow"));
  m_type = lineEdit(sampleFrame, QStringLiteral("TextSampleType"));
  m_number = lineEdit(sampleFrame, QStringLiteral("TextSampleNumber"));
  // These three only show the sample's own values; form() never reads them.
  for (QLineEdit* e : {m_row, m_type, m_number}) e->setReadOnly(true);
  m_name = lineEdit(sampleFrame, QStringLiteral("TextSampleName"));
  m_description = new QPlainTextEdit(sampleFrame);
  m_description->setObjectName(QStringLiteral("TextSampleDescription"));
  m_description->installEventFilter(this);
  // Tab moves to the next control instead of typing a tab into the description.
  m_description->setTabChangesFocus(true);
  // Four text lines tall.
  m_description->setFixedHeight(m_description->fontMetrics().lineSpacing() * 4);
  m_fiducialSet = new QComboBox(sampleFrame);
  m_fiducialSet->setObjectName(QStringLiteral("ComboFiducialSet"));
  addRow(sampleGrid, sampleFrame, QStringLiteral("Sample Row"), m_row);
  addRow(sampleGrid, sampleFrame, QStringLiteral("Sample Type"), m_type);
  addRow(sampleGrid, sampleFrame, QStringLiteral("Sample Number"), m_number);
  addRow(sampleGrid, sampleFrame, QStringLiteral("Sample Name"), m_name);
  addRow(sampleGrid, sampleFrame, QStringLiteral("Sample Description"), m_description);
  addRow(sampleGrid, sampleFrame, QStringLiteral("Fiducial Set"), m_fiducialSet);

  // Beam deflection.
  auto* beamFrame = new QGroupBox(QStringLiteral("Beam Deflection"), this);
  beamFrame->setObjectName(QStringLiteral("FrameBeamDeflection"));
  auto* beamGrid = new QGridLayout(beamFrame);
  static const char* const axes[4] = {"X", "Y", "Z", "W"};
  for (int i = 0; i < 4; ++i) {
    // Object names run TextBeamCenter0 to TextBeamCenter3, matching X, Y, Z and W.
    m_beamCenter[i] = lineEdit(beamFrame, QStringLiteral("TextBeamCenter%1").arg(i));
    addRow(beamGrid, beamFrame, QStringLiteral("Beam Center ") + QLatin1String(axes[i]),
           m_beamCenter[i]);
  }
  m_magnification = lineEdit(beamFrame, QStringLiteral("TextMagnification"));
  addRow(beamGrid, beamFrame, QStringLiteral("Magnification"), m_magnification);
  // An axis the stage does not have is not read.
  const int stage = settings().NumberOfStageMotors;
  // Z needs at least three stage motors and W at least four.
  m_beamCenter[2]->setEnabled(stage >= 3);
  m_beamCenter[3]->setEnabled(stage >= 4);

  // Setups.
  auto* setupFrame = new QGroupBox(QStringLiteral("Sample and File Setup Parameters"), this);
  setupFrame->setObjectName(QStringLiteral("FrameSetups"));
  auto* setupGrid = new QGridLayout(setupFrame);
  m_setupNumber = new QComboBox(setupFrame);
  m_setupNumber->setObjectName(QStringLiteral("ComboSampleSetupNumber"));
  m_setupNumber->setEditable(true);
  // Typed text is never added as an item; the items come only from Browse.
  m_setupNumber->setInsertPolicy(QComboBox::NoInsert);
  // The filter goes on the combo's inner line edit, which is the widget that takes focus.
  m_setupNumber->lineEdit()->installEventFilter(this);
  m_multipleSetups = lineEdit(setupFrame, QStringLiteral("TextMultipleSetupNumbers"));
  m_multipleSetups->setReadOnly(true);
  m_setupFileName = lineEdit(setupFrame, QStringLiteral("TextSetupFileName"));
  m_browse = new QPushButton(QStringLiteral("Browse"), setupFrame);
  m_browse->setObjectName(QStringLiteral("CommandBrowse"));
  m_browse->setAutoDefault(false);
  m_fileSetupNumber = lineEdit(setupFrame, QStringLiteral("TextFileSetupNumber"));
  addRow(setupGrid, setupFrame, QStringLiteral("Sample Setup Number"), m_setupNumber);
  addRow(setupGrid, setupFrame, QStringLiteral("Multiple Setup Numbers"), m_multipleSetups);
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(m_setupFileName, 1);
  fileRow->addWidget(m_browse);
  {
    const int row = setupGrid->rowCount();
    setupGrid->addWidget(new QLabel(QStringLiteral("Setup File Name"), setupFrame), row, 0);
    setupGrid->addLayout(fileRow, row, 1);
  }
  addRow(setupGrid, setupFrame, QStringLiteral("Setup File (Sample) Number"), m_fileSetupNumber);

  // Conditions.
  auto* conditionsFrame =
      new QGroupBox(QStringLiteral("Analytical and Column Operating Conditions"), this);
  conditionsFrame->setObjectName(QStringLiteral("FrameConditions"));
  auto* conditionsGrid = new QGridLayout(conditionsFrame);
  m_takeOff = lineEdit(conditionsFrame, QStringLiteral("TextTakeOff"));
  m_kiloVolts = lineEdit(conditionsFrame, QStringLiteral("TextKiloVolts"));
  m_beamCurrent = lineEdit(conditionsFrame, QStringLiteral("TextBeamCurrent"));
  m_beamSize = lineEdit(conditionsFrame, QStringLiteral("TextBeamSize"));
  addRow(conditionsGrid, conditionsFrame, QStringLiteral("TakeOff"), m_takeOff);
  addRow(conditionsGrid, conditionsFrame, QStringLiteral("KiloVolts"), m_kiloVolts);
  addRow(conditionsGrid, conditionsFrame, QStringLiteral("Beam Current"), m_beamCurrent);
  addRow(conditionsGrid, conditionsFrame, QStringLiteral("Beam Size"), m_beamSize);
  m_useConditions = new QRadioButton(QStringLiteral("Use AnalyticalConditions"), conditionsFrame);
  m_useConditions->setObjectName(QStringLiteral("OptionColumnConditionMethod0"));
  m_useColumnString =
      new QRadioButton(QStringLiteral("Use Column Condition String"), conditionsFrame);
  m_useColumnString->setObjectName(QStringLiteral("OptionColumnConditionMethod1"));
  m_columnString = lineEdit(conditionsFrame, QStringLiteral("TextColumnConditionString"));
  {
    const int row = conditionsGrid->rowCount();
    conditionsGrid->addWidget(m_useConditions, row, 0, 1, 2);
    conditionsGrid->addWidget(m_useColumnString, row + 1, 0, 1, 2);
  }
  addRow(conditionsGrid, conditionsFrame, QStringLiteral("Column Condition String"),
         m_columnString);
  const Settings& s = settings();
  // Take-off is shown but never editable; the other three follow the settings flags.
  m_takeOff->setEnabled(false);
  m_kiloVolts->setEnabled(s.OperatingVoltagePresent);
  m_beamCurrent->setEnabled(s.BeamCurrentPresent);
  m_beamSize->setEnabled(s.BeamSizePresent);

  const OkCancelRow buttons = makeOkCancelRow(*this);
  connect(buttons.ok, &QPushButton::clicked, this, &EditSampleDialog::save);
  connect(m_browse, &QPushButton::clicked, this, &EditSampleDialog::browse);

  auto* left = new QVBoxLayout;
  left->addWidget(sampleFrame);
  left->addWidget(beamFrame);
  auto* right = new QVBoxLayout;
  right->addWidget(setupFrame);
  right->addWidget(conditionsFrame);
  auto* columns = new QHBoxLayout;
  columns->addLayout(left);
  columns->addLayout(right);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(columns);
  layout->addLayout(buttons.row);

  m_row->setText(QString::number(sample.Row));
  m_type->setText(typeName(sample.Type));
  m_number->setText(QString::number(sample.Number));
  m_multipleSetups->setText(joinedSetups(sample.MultipleSetups));
  // Fields set above are outside EditSampleForm; fill covers everything else.
  fill(PositionEditLoad(sample));
}

void EditSampleDialog::fill(const EditSampleForm& form) {
  m_name->setText(form.Name);
  m_description->setPlainText(form.Description);

  m_fiducialSet->clear();
  if (const std::optional<std::vector<FiducialSetEntry>> sets = PositionFiducialSets()) {
    // Item data is the set number, which is what findData and form() use.
    for (const FiducialSetEntry& e : *sets) m_fiducialSet->addItem(e.Text, static_cast<int>(e.Set));
  }
  // A list that could not be read still offers none and the sample's own set.
  if (m_fiducialSet->findData(0) < 0) m_fiducialSet->insertItem(0, QStringLiteral("0"), 0);
  const int own = static_cast<int>(form.FiducialSet);
  // The sample's set is appended when missing, so the findData below always finds it. With an
  // unreadable list and set 3, the combo holds "0" and "3", and "3" is current.
  if (m_fiducialSet->findData(own) < 0) m_fiducialSet->addItem(QString::number(own), own);
  m_fiducialSet->setCurrentIndex(m_fiducialSet->findData(own));

  for (int i = 0; i < 4; ++i) m_beamCenter[i]->setText(form.BeamCenter[i]);
  m_magnification->setText(form.Magnification);

  m_setupNumber->clear();
  // No item exists until Browse, so only the saved text is shown.
  m_setupNumber->setCurrentIndex(-1);
  m_setupNumber->setEditText(form.SetupNumberText);
  m_setupFileName->setText(form.FileSetupName);
  m_fileSetupNumber->setText(form.FileSetupNumber);

  m_takeOff->setText(form.TakeOff);
  m_kiloVolts->setText(form.KiloVolts);
  m_beamCurrent->setText(form.BeamCurrent);
  m_beamSize->setText(form.BeamSize);
  // Both buttons are set, so one is always checked whatever state they had.
  m_useColumnString->setChecked(form.UseColumnConditionString);
  m_useConditions->setChecked(!form.UseColumnConditionString);
  m_columnString->setText(form.ColumnConditionString);
}

EditSampleForm EditSampleDialog::form() const {
  EditSampleForm f;
  if (m_fiducialSet->currentIndex() >= 0)
    f.FiducialSet = static_cast<int16_t>(m_fiducialSet->currentData().toInt());
  f.KiloVolts = m_kiloVolts->text();
  f.TakeOff = m_takeOff->text();
  f.BeamCurrent = m_beamCurrent->text();
  f.BeamSize = m_beamSize->text();
  f.UseColumnConditionString = m_useColumnString->isChecked();
  f.ColumnConditionString = m_columnString->text();
  // An entry counts only while the box still shows its text: typing over a
  // chosen entry gives the typed number.
  const int index = m_setupNumber->currentIndex();
  // If "3" was chosen with data 3 and then overtyped as "4", the texts differ; SelectedSetup keeps
  // its default and "4" travels in SetupNumberText.
  if (index >= 0 && m_setupNumber->itemText(index) == m_setupNumber->currentText())
    f.SelectedSetup = static_cast<int16_t>(m_setupNumber->itemData(index).toInt());
  f.SetupNumberText = m_setupNumber->currentText();
  f.FileSetupName = m_setupFileName->text();
  f.FileSetupNumber = m_fileSetupNumber->text();
  f.Magnification = m_magnification->text();
  for (int i = 0; i < 4; ++i) f.BeamCenter[i] = m_beamCenter[i]->text();
  f.Name = m_name->text();
  f.Description = m_description->toPlainText();
  return f;
}

void EditSampleDialog::save() {
  // Saving into a copy leaves m_sample unchanged and the window open when PositionEditSave fails.
  PositionSample written = m_sample;
  if (!PositionEditSave(form(), written)) return;
  m_sample = written;
  accept();
}

void EditSampleDialog::browse() {
  const std::optional<QString> file = IOGetMDBFileName(2, m_setupFileName->text());
  // A cancelled file choice or unreadable setups change nothing, not even the file name.
  if (!file) return;
  const std::optional<std::vector<SetupEntry>> setups = PositionEditGetSetupNumbers(*file);
  if (!setups) return;
  m_setupFileName->setText(*file);
  // The typed text is kept across clearing, and no entry is selected, so form() uses it until the
  // user picks an entry.
  const QString typed = m_setupNumber->currentText();
  m_setupNumber->clear();
  for (const SetupEntry& e : *setups) m_setupNumber->addItem(e.Text, static_cast<int>(e.Data));
  m_setupNumber->setCurrentIndex(-1);
  m_setupNumber->setEditText(typed);
}

bool EditSampleDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    // After the focus change settles, or the click would undo the selection.
    if (auto* edit = qobject_cast<QLineEdit*>(watched))
      QTimer::singleShot(0, edit, [edit] { MiscSelectText(edit); });
    else if (auto* text = qobject_cast<QPlainTextEdit*>(watched))
      QTimer::singleShot(0, text, [text] { text->selectAll(); });
  }
  // The event is passed on, so the focus change itself still happens.
  return QDialog::eventFilter(watched, event);
}

bool editPositionSample(PositionSample& sample, QWidget* parent) {
  EditSampleDialog dialog(sample, parent);
  MiscCenterForm(dialog);
  // The caller's sample is written only when the dialog was accepted, which save does only after a
  // successful PositionEditSave.
  if (dialog.exec() != QDialog::Accepted) return false;
  sample = dialog.sample();
  return true;
}

}  // namespace zalto
