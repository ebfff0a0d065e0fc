/*
 * Builds the two fiducial Qt dialogs and the FiducialWindows implementation that the workflows
 * call. A Select Fiducial Set window records itself in a file-level pointer when constructed and
 * clears it when destroyed. QtFiducialWindows forwards list calls through that pointer and uses it
 * as the parent of the Modify dialog. The Modify dialog edits a caller-owned FiducialForm: it
 * copies the form into boxes, copies the boxes back before Update and OK, and leaves the checks to
 * FiducialUpdate and FiducialSaveConfirm.
 */
#include "fiducial/ui/fiducialwindows.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "base/numberforms.h"
#include "base/ui/windowhelpers.h"

namespace zalto {

namespace {

// Null while no Select window exists. Forwarded list calls then do nothing, and selectedSet gives
// nullopt.
SelectFiducialSetDialog* g_openSelect = nullptr;

// Used both as column headings and inside box object names such as TextX0.
const char* const kAxisNames[4] = {"X", "Y", "Z", "W"};

class QtFiducialWindows final : public FiducialWindows {
 public:
  bool confirmFiducials(FiducialForm& form) override {
    // With no Select window open, the Modify dialog parents to whatever window is active.
    QWidget* parent =
        g_openSelect ? static_cast<QWidget*>(g_openSelect) : QApplication::activeWindow();
    // The dialog holds form by reference, so edits land in the caller's form directly.
    ModifyFiducialDialog dialog(form, parent);
    dialog.adjustSize();
    MiscCenterForm(dialog);
    return dialog.exec() == QDialog::Accepted;
  }
  void setSetList(const std::vector<FiducialSetEntry>& entries, int selected) override {
    if (g_openSelect) g_openSelect->setSetList(entries, selected);
  }
  std::optional<int16_t> selectedSet() override {
    return g_openSelect ? g_openSelect->selectedSet() : std::nullopt;
  }
};

QtFiducialWindows& qtWindows() {
  // A single instance for the whole program, so the pointer handed to setFiducialWindows never
  // dangles.
  static QtFiducialWindows windows;
  return windows;
}

QPushButton* button(QWidget* parent, const QString& text, const QString& name) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  // Buttons in a QDialog default to autoDefault, which lets a focused button take Enter. Turning
  // it off keeps Enter on the default OK.
  b->setAutoDefault(false);
  return b;
}

}  // namespace

// ---- Modify Fiducial Positions ----

ModifyFiducialDialog::ModifyFiducialDialog(FiducialForm& form, QWidget* parent)
    : QDialog(parent), m_form(form) {
  setObjectName(QStringLiteral("FormFIDUCONF"));
  setProperty("helpKey", QStringLiteral("FormFIDUCONF"));
  setWindowTitle(QStringLiteral("Modify Fiducial Positions"));
  setModal(true);
  MiscLoadIcon(*this);

  m_frame = new QGroupBox(this);
  m_frame->setObjectName(QStringLiteral("FrameFiducial"));
  auto* grid = new QGridLayout(m_frame);
  auto* descriptionLabel = new QLabel(QStringLiteral("Description"), m_frame);
  m_description = new QLineEdit(m_frame);
  m_description->setObjectName(QStringLiteral("TextDescription"));
  m_description->setMaxLength(64);
  descriptionLabel->setBuddy(m_description);
  grid->addWidget(descriptionLabel, 0, 0);
  grid->addWidget(m_description, 0, 1, 1, 5);
  for (int a = 0; a < 4; ++a) {
    auto* head = new QLabel(QString::fromLatin1(kAxisNames[a]), m_frame);
    head->setAlignment(Qt::AlignCenter);
    grid->addWidget(head, 1, a + 1);
  }
  for (int r = 0; r < 3; ++r) {
    // Labels show rows as 1..3, while object names use 0..2.
    auto* point = new QLabel(signBlank(r + 1).trimmed(), m_frame);
    point->setObjectName(QStringLiteral("LabelPoint%1").arg(r));
    grid->addWidget(point, r + 2, 0);
    for (int a = 0; a < 4; ++a) {
      auto* box = new QLineEdit(m_frame);
      // For example, axis 1 and row 2 give "TextY2".
      box->setObjectName(QStringLiteral("Text%1%2").arg(QLatin1String(kAxisNames[a])).arg(r));
      // Watched so that focusing a box selects its text (see eventFilter).
      box->installEventFilter(this);
      m_boxes[r][a] = box;
      grid->addWidget(box, r + 2, a + 1);
    }
    m_update[r] =
        button(m_frame, QStringLiteral("Update"), QStringLiteral("CommandUpdate%1").arg(r));
    // r is captured by value, so each button reports its own row.
    connect(m_update[r], &QPushButton::clicked, this, [this, r] { updateClicked(r); });
    grid->addWidget(m_update[r], r + 2, 5);
  }
  m_description->installEventFilter(this);

  // Driving the stage by clicking needs the stage map window, which this
  // program does not have yet.
  m_stage = button(this, QStringLiteral("Stage"), QStringLiteral("CommandStage"));
  m_stage->setEnabled(false);

  OkCancelRow okCancel = makeOkCancelRow(*this);
  connect(okCancel.ok, &QPushButton::clicked, this, &ModifyFiducialDialog::okClicked);
  okCancel.row->insertWidget(0, m_stage);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_frame);
  layout->addLayout(okCancel.row);

  loadBoxes();
  const bool editable = m_form.Editable;
  m_description->setEnabled(editable);
  for (int r = 0; r < 3; ++r) {
    m_update[r]->setEnabled(editable);
    // Enabled per axis, so a single row can have W disabled while X and Y stay editable. A
    // read-only form disables every box.
    for (int a = 0; a < 4; ++a) m_boxes[r][a]->setEnabled(fiducialAxisEditable(m_form, a));
  }
}

void ModifyFiducialDialog::loadBoxes() {
  m_frame->setTitle(m_form.Caption);
  m_description->setText(m_form.Description);
  for (int r = 0; r < 3; ++r)
    for (int a = 0; a < 4; ++a) m_boxes[r][a]->setText(m_form.Rows[r][a]);
}

void ModifyFiducialDialog::readBoxes() {
  m_form.Description = m_description->text();
  for (int r = 0; r < 3; ++r)
    for (int a = 0; a < 4; ++a) m_form.Rows[r][a] = m_boxes[r][a]->text();
}

void ModifyFiducialDialog::updateClicked(int row) {
  // What the operator typed in the other rows stays.
  readBoxes();
  // readBoxes has already copied the boxes into m_form. On failure the boxes keep what was typed,
  // and only the updated row is rewritten on success.
  if (!FiducialUpdate(m_form, row)) return;
  for (int a = 0; a < 4; ++a) m_boxes[row][a]->setText(m_form.Rows[row][a]);
}

void ModifyFiducialDialog::okClicked() {
  // A read-only form is accepted without reading the boxes, so it keeps its original texts.
  if (!m_form.Editable) {
    accept();
    return;
  }
  readBoxes();
  // A refusal keeps the window open for a correction.
  if (FiducialSaveConfirm(m_form)) accept();
}

bool ModifyFiducialDialog::eventFilter(QObject* watched, QEvent* event) {
  // The event is never consumed; the base filter still sees it.
  if (event->type() == QEvent::FocusIn) {
    if (auto* box = qobject_cast<QLineEdit*>(watched)) {
      // After the focus change settles, or the click would undo the selection.
      QTimer::singleShot(0, box, [box] { MiscSelectText(box); });
    }
  }
  return QDialog::eventFilter(watched, event);
}

// ---- Select Fiducial Set ----

SelectFiducialSetDialog::SelectFiducialSetDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormFIDUSELE"));
  setProperty("helpKey", QStringLiteral("FormFIDUSELE"));
  setWindowTitle(QStringLiteral("Select Fiducial Set"));
  setModal(true);
  MiscLoadIcon(*this);

  auto* frame = new QGroupBox(QStringLiteral("Current Fiducial Sets In Position Database"), this);
  frame->setObjectName(QStringLiteral("FrameFiducialSets"));
  auto* frameLayout = new QVBoxLayout(frame);
  auto* explain0 = new QLabel(
      QStringLiteral(
          "Sample fiducial data sets may be used to reference sample positions to physical "
          "fiducial marks on your sample mounts. These fiducial sets can be used later to "
          "re-locate your sample positions exactly even after being removed from the microprobe "
          "and reloaded at a later time."),
      frame);
  explain0->setObjectName(QStringLiteral("LabelExplain0"));
  explain0->setWordWrap(true);
  auto* explain1 = new QLabel(
      QStringLiteral(
          "The fiducial set selected below will be referenced for all subsequent position "
          "digitization and manual sample acquisitions. To reference sample positions to "
          "another fiducial set, select a different set or create a new one and select it."),
      frame);
  explain1->setObjectName(QStringLiteral("LabelExplain1"));
  explain1->setWordWrap(true);
  m_list = new QListWidget(frame);
  m_list->setObjectName(QStringLiteral("ListFiducialSets"));
  // selectedSet reads only the first selected item, and single selection keeps it the only one.
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  frameLayout->addWidget(explain0);
  frameLayout->addWidget(explain1);
  frameLayout->addWidget(m_list);

  auto* actions = new QVBoxLayout;
  struct Action {
    const char* text;
    const char* name;
    bool (*workflow)();
  };
  // Each workflow shows its own message when it stops; the window stays.
  for (const Action& a : {Action{"New", "CommandNew", FiducialMakeNewSet},
                          Action{"View", "CommandView", FiducialView},
                          Action{"Modify", "CommandModify", FiducialConfirm},
                          Action{"Confirm", "CommandConfirm", FiducialVerify},
                          Action{"Delete", "CommandDelete", FiducialDelete}}) {
    QPushButton* b = button(this, QString::fromLatin1(a.text), QString::fromLatin1(a.name));
    // Copied out of the loop element, because the element is a temporary that is gone once the
    // loop ends.
    const auto workflow = a.workflow;
    // The workflow's result is ignored here because each workflow reports its own stop.
    connect(b, &QPushButton::clicked, this, [workflow] { (void)workflow(); });
    actions->addWidget(b);
  }
  actions->addStretch();

  auto* body = new QHBoxLayout;
  body->addWidget(frame, 1);
  body->addLayout(actions);

  OkCancelRow okCancel = makeOkCancelRow(*this);
  connect(okCancel.ok, &QPushButton::clicked, this, &SelectFiducialSetDialog::okClicked);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(body);
  layout->addLayout(okCancel.row);

  // Registering from the constructor means any FiducialWindows call made while this window exists
  // reaches it.
  installFiducialWindows();
  g_openSelect = this;
}

SelectFiducialSetDialog::~SelectFiducialSetDialog() {
  // Clears the pointer only if it is still this window, so a window constructed later keeps its
  // registration.
  if (g_openSelect == this) g_openSelect = nullptr;
}

void SelectFiducialSetDialog::setSetList(const std::vector<FiducialSetEntry>& entries,
                                         int selected) {
  m_list->clear();
  for (const FiducialSetEntry& e : entries) {
    auto* item = new QListWidgetItem(e.Text, m_list);
    // The set number is stored on the item, so selectedSet does not depend on list order.
    item->setData(Qt::UserRole, int(e.Set));
  }
  // An index out of range, such as -1, leaves nothing selected.
  if (selected >= 0 && selected < m_list->count()) {
    m_list->setCurrentRow(selected);
    m_list->scrollToItem(m_list->item(selected));
  }
}

std::optional<int16_t> SelectFiducialSetDialog::selectedSet() const {
  const QList<QListWidgetItem*> items = m_list->selectedItems();
  if (items.isEmpty()) return std::nullopt;
  return static_cast<int16_t>(items.first()->data(Qt::UserRole).toInt());
}

void SelectFiducialSetDialog::okClicked() {
  // A refused save keeps the window open.
  if (FiducialSaveSelect(true)) accept();
}

void installFiducialWindows() { setFiducialWindows(&qtWindows()); }

bool showSelectFiducialSetWindow(QWidget* parent) {
  // Constructed before FiducialUpdateSets so the refreshed list and selection reach this window
  // through g_openSelect.
  SelectFiducialSetDialog dialog(parent);
  if (!FiducialUpdateSets()) return false;
  dialog.adjustSize();
  MiscCenterForm(dialog);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace zalto
