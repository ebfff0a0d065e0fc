/*
 * Builds the Add Standards to Run dialog and keeps its two list widgets as a view of an
 * AddStandardsModel. Selection changes in the widgets are copied into the model's selection
 * fields. Add and Remove run AddStdAdd or AddStdRemove on the model, and render then rebuilds both
 * lists from it. OK saves through AddStdSave and closes only on success; Cancel and Escape go
 * through reject. showAddStandardsWindow copies a loaded model in, runs the dialog modally and
 * copies the model back out.
 */
#include "positiondb/ui/addstandardsdialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "base/ui/windowhelpers.h"

namespace zalto {

AddStandardsDialog::AddStandardsDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("FormADDSTD"));
  setProperty("helpKey", QStringLiteral("FormADDSTD"));
  setWindowTitle(QStringLiteral("Add Standards to Run"));
  setModal(true);
  MiscLoadIcon(*this);

  const auto list = [this](const QString& name, QAbstractItemView::SelectionMode mode) {
    auto* l = new QListWidget(this);
    l->setObjectName(name);
    l->setSelectionMode(mode);
    // The model keeps both lists in text order; the widget shows that order.
    l->setSortingEnabled(false);
    l->setMinimumSize(260, 320);
    return l;
  };
  m_available =
      list(QStringLiteral("ListAvailableStandards"), QAbstractItemView::ExtendedSelection);
  m_current = list(QStringLiteral("ListCurrentStandards"), QAbstractItemView::SingleSelection);
  auto* availableHeading =
      new QLabel(QStringLiteral("Available Standards in Database (multi-select)"), this);
  availableHeading->setObjectName(QStringLiteral("LabelAvailableStandards"));
  auto* currentHeading = new QLabel(QStringLiteral("Current Standards in Run"), this);
  currentHeading->setObjectName(QStringLiteral("LabelCurrentStandards"));

  const auto button = [this](const QString& name, const QString& caption) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    // No button becomes default on focus, so Enter stays with OK, the one default button.
    b->setAutoDefault(false);
    return b;
  };
  m_add = button(QStringLiteral("CommandAdd"), QStringLiteral("Add Standard To Run >>"));
  m_remove = button(QStringLiteral("CommandRemove"), QStringLiteral("<< Remove Standard from Run"));
  m_ok = button(QStringLiteral("CommandOK"), QStringLiteral("OK"));
  m_ok->setDefault(true);
  m_cancel = button(QStringLiteral("CommandCancel"), QStringLiteral("Cancel"));

  connect(m_add, &QPushButton::clicked, this, &AddStandardsDialog::add);
  connect(m_remove, &QPushButton::clicked, this, &AddStandardsDialog::remove);
  connect(m_ok, &QPushButton::clicked, this, &AddStandardsDialog::save);
  // Cancel uses the overridden reject, the same path Escape takes.
  connect(m_cancel, &QPushButton::clicked, this, &AddStandardsDialog::reject);
  connect(m_available, &QListWidget::itemSelectionChanged, this,
          &AddStandardsDialog::availableSelectionChanged);
  connect(m_current, &QListWidget::itemSelectionChanged, this,
          &AddStandardsDialog::currentSelectionChanged);

  auto* middle = new QVBoxLayout;
  middle->addStretch(1);
  middle->addWidget(m_add);
  middle->addWidget(m_remove);
  middle->addStretch(1);
  middle->addWidget(m_ok);
  middle->addWidget(m_cancel);

  auto* grid = new QGridLayout(this);
  grid->addWidget(availableHeading, 0, 0);
  grid->addWidget(currentHeading, 0, 2);
  grid->addWidget(m_available, 1, 0);
  grid->addLayout(middle, 1, 1);
  grid->addWidget(m_current, 1, 2);
  // A fixed dialog: its size follows its contents and cannot be changed.
  grid->setSizeConstraint(QLayout::SetFixedSize);
}

void AddStandardsDialog::render() {
  // clear and setSelected emit itemSelectionChanged; without this flag the selection slots would
  // overwrite the model's selection mid-render, for example emptying AvailableSelected before it
  // is reapplied.
  m_rendering = true;
  const auto fill = [](QListWidget* widget, const std::vector<StandardListEntry>& entries) {
    widget->clear();
    for (const StandardListEntry& e : entries) {
      auto* item = new QListWidgetItem(e.Text, widget);
      // The number is stored on the item but never read back; the model's Data is what the
      // operations use.
      item->setData(Qt::UserRole, static_cast<int>(e.Data));
    }
  };
  fill(m_available, m_model.Available);
  // An index past the end gives a null item and is skipped.
  for (int index : m_model.AvailableSelected)
    if (QListWidgetItem* item = m_available->item(index)) item->setSelected(true);
  fill(m_current, m_model.Current);
  // item(-1) is null, so a model with no current selection selects nothing.
  if (QListWidgetItem* item = m_current->item(m_model.CurrentSelected)) {
    item->setSelected(true);
    m_current->setCurrentItem(item);
  }
  m_rendering = false;
}

void AddStandardsDialog::availableSelectionChanged() {
  if (m_rendering) return;
  m_model.AvailableSelected.clear();
  // Indices are rebuilt in list order, whatever order the rows were picked in.
  for (int i = 0; i < m_available->count(); ++i)
    if (m_available->item(i)->isSelected()) m_model.AvailableSelected.push_back(i);
}

void AddStandardsDialog::currentSelectionChanged() {
  if (m_rendering) return;
  // Single selection: the first selected row is taken, or -1 when none.
  m_model.CurrentSelected = -1;
  for (int i = 0; i < m_current->count(); ++i)
    if (m_current->item(i)->isSelected()) {
      m_model.CurrentSelected = i;
      break;
    }
}

void AddStandardsDialog::add() {
  // A refusal has shown its own box; the lists keep what was done before it.
  (void)AddStdAdd(m_model);
  render();
}

void AddStandardsDialog::remove() {
  (void)AddStdRemove(m_model);
  render();
}

void AddStandardsDialog::save() {
  // A failed save leaves the window open.
  if (AddStdSave()) accept();
}

void AddStandardsDialog::reject() {
  // The window closes first; a failed restore is only recorded for showAddStandardsWindow.
  QDialog::reject();
  m_failed = !AddStdCancel();
}

bool showAddStandardsWindow(QWidget* parent, AddStandardsModel& loaded) {
  AddStandardsDialog dialog(parent);
  // The dialog works on a copy; render must follow so the widgets show it.
  dialog.model() = loaded;
  dialog.render();
  MiscCenterForm(dialog);
  dialog.exec();
  // Copied back whether the window closed with OK or Cancel.
  loaded = dialog.model();
  return !dialog.failed();
}

}  // namespace zalto
