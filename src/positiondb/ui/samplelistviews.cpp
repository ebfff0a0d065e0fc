/*
 * Makes the sample list, the point grid and the four setup labels that both sample windows share,
 * draws each from its model, and reads the widgets' selections back into it. A draw rebuilds every
 * item, then reapplies the model's current and selected indices and skips any that fall outside
 * the new contents. Reading back stores only indices, so every value on screen still comes from
 * the model's entries.
 */
#include "positiondb/ui/samplelistviews.h"

#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QTableWidget>
#include <algorithm>

namespace zalto {

QListWidget* makeSampleList(QWidget* parent, QAbstractItemView::SelectionMode mode) {
  auto* list = new QListWidget(parent);
  list->setObjectName(QStringLiteral("ListDigitize"));
  list->setSelectionMode(mode);
  list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  return list;
}

QTableWidget* makePointGrid(QWidget* parent, QAbstractItemView::SelectionMode mode) {
  // Starts with no rows; renderPointGrid sets the row count on each draw.
  auto* grid = new QTableWidget(0, 7, parent);
  grid->setObjectName(QStringLiteral("GridDigitize"));
  grid->setHorizontalHeaderLabels(pointGridHeader());
  grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  grid->verticalHeader()->hide();
  // Cells are never read back, so editing is turned off rather than letting typed text change
  // nothing.
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(mode);
  return grid;
}

SampleLabels makeSampleLabels(QWidget* parent) {
  SampleLabels labels{};
  const char* const names[] = {"LabelConditions", "LabelSetups", "LabelFileSetups",
                               "LabelMultipleSetups"};
  // The four names follow the same order in which renderSampleLabels fills the labels.
  for (size_t i = 0; i < labels.size(); ++i) {
    labels[i] = new QLabel(parent);
    labels[i]->setObjectName(QLatin1String(names[i]));
    // Plain text, so label strings from the model are shown as typed and never parsed as rich
    // text.
    labels[i]->setTextFormat(Qt::PlainText);
  }
  return labels;
}

void renderSampleLabels(const SampleLabels& labels, const SampleWindowModel& window) {
  labels[0]->setText(window.LabelConditions);
  labels[1]->setText(window.LabelSetups);
  labels[2]->setText(window.LabelFileSetups);
  labels[3]->setText(window.LabelMultipleSetups);
}

void renderSampleList(QListWidget* widget, const SampleListModel& list) {
  widget->clear();
  for (const SampleListEntry& e : list.Entries) {
    auto* item = new QListWidgetItem(e.Text, widget);
    // Each item also holds the entry's database row under UserRole.
    item->setData(Qt::UserRole, static_cast<int>(e.Data));
  }
  const int count = static_cast<int>(list.Entries.size());
  // NoUpdate moves the current row without selecting it; the selection comes only from
  // list.Selected below.
  if (list.Current >= 0 && list.Current < count)
    widget->setCurrentRow(list.Current, QItemSelectionModel::NoUpdate);
  for (int index : list.Selected) {
    if (index >= 0 && index < count) widget->item(index)->setSelected(true);
  }
  // Scrolls to the first selected entry, so Selected {12} in a long list brings item 12 into view.
  if (!list.Selected.empty() && list.Selected.front() >= 0 && list.Selected.front() < count)
    widget->scrollToItem(widget->item(list.Selected.front()));
}

void renderPointGrid(QTableWidget* widget, const PointGridModel& grid) {
  const int rows = static_cast<int>(grid.Rows.size());
  // Cleared before the row count changes, so no old selection carries over into the new rows.
  widget->clearSelection();
  widget->setRowCount(rows);
  for (int r = 0; r < rows; ++r) {
    const QStringList cells = pointGridCells(grid.Rows[static_cast<size_t>(r)]);
    for (int c = 0; c < widget->columnCount(); ++c) {
      // Columns beyond the cells that pointGridCells returns are left blank instead of being
      // indexed past the list.
      auto* item = new QTableWidgetItem(c < cells.size() ? cells[c] : QString());
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      widget->setItem(r, c, item);
    }
  }
  if (grid.CurrentRow >= 0 && grid.CurrentRow < rows)
    widget->setCurrentCell(grid.CurrentRow, 0, QItemSelectionModel::NoUpdate);
  if (grid.SelectedRow >= 0 && grid.SelectedRow < rows) {
    widget->selectRow(grid.SelectedRow);
    widget->scrollToItem(widget->item(grid.SelectedRow, 0));
  } else {
    widget->scrollToTop();
  }
  // Applied last, so a valid TopRow overrides the scroll above and puts that row at the top of the
  // view.
  if (grid.TopRow >= 0 && grid.TopRow < rows)
    widget->scrollToItem(widget->item(grid.TopRow, 0), QAbstractItemView::PositionAtTop);
}

void readSampleListSelection(const QListWidget* widget, SampleListModel& list) {
  list.Selected.clear();
  for (int i = 0; i < widget->count(); ++i) {
    if (widget->item(i)->isSelected()) list.Selected.push_back(i);
  }
  // currentRow is -1 when the list has no current item.
  list.Current = widget->currentRow();
}

std::vector<int> selectedGridRows(const QTableWidget* widget) {
  std::vector<int> rows;
  // selectedRows reports only rows whose every column is selected, which SelectRows provides; it
  // does not promise any order, hence the sort.
  for (const QModelIndex& index : widget->selectionModel()->selectedRows())
    rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

void readPointGridSelection(const QTableWidget* widget, PointGridModel& grid) {
  const std::vector<int> rows = selectedGridRows(widget);
  // The lowest selected row is kept, or -1 when none is selected.
  grid.SelectedRow = rows.empty() ? -1 : rows.front();
  grid.CurrentRow = widget->currentRow();
}

}  // namespace zalto
