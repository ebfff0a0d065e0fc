/*
 * Reads a QTableWidget's texts into a GridCells value and blanks a table in place. Reading puts
 * the horizontal header first as the single fixed row, then each data row, with absent items read
 * as empty strings. Blanking holds the busy pointer, the table's signals and its repaints for the
 * whole pass and gives them back on return.
 */
#include "base/ui/gridwidgets.h"

#include <QSignalBlocker>
#include <QTableWidget>

#include "base/failure.h"
#include "base/operator.h"
#include "base/seams.h"

namespace zalto {

namespace {

QString headerText(const QTableWidget& table, int column) {
  const QTableWidgetItem* item = table.horizontalHeaderItem(column);
  return item ? item->text() : QString();
}

QString cellText(const QTableWidget& table, int row, int column) {
  const QTableWidgetItem* item = table.item(row, column);
  return item ? item->text() : QString();
}

// Turns a widget's repaints off for its lifetime, then restores the earlier state instead of
// switching them on. A hold nested inside another therefore leaves the outer one in force.
class UpdatesHeld {
 public:
  explicit UpdatesHeld(QWidget& widget) : m_widget(widget), m_was(widget.updatesEnabled()) {
    m_widget.setUpdatesEnabled(false);
  }
  ~UpdatesHeld() { m_widget.setUpdatesEnabled(m_was); }
  UpdatesHeld(const UpdatesHeld&) = delete;
  UpdatesHeld& operator=(const UpdatesHeld&) = delete;

 private:
  QWidget& m_widget;
  bool m_was;
};

}  // namespace

GridCells gridCellsOf(const QTableWidget& table) {
  const int columns = table.columnCount();
  GridCells grid;
  grid.fixedRows = 1;
  // One extra row for the header: a 3-row table gives 4 rows.
  grid.rows.reserve(static_cast<std::size_t>(table.rowCount()) + 1);

  QStringList header;
  header.reserve(columns);
  for (int c = 0; c < columns; ++c) header.append(headerText(table, c));
  grid.rows.push_back(std::move(header));

  for (int r = 0; r < table.rowCount(); ++r) {
    QStringList row;
    row.reserve(columns);
    for (int c = 0; c < columns; ++c) row.append(cellText(table, r, c));
    grid.rows.push_back(std::move(row));
  }
  return grid;
}

bool MiscBlankGrid(QTableWidget& table) {
  // Everything that holds the pointer, the signals and the repaints lives
  // inside the body, so an error has released them before its box appears.
  return guarded(QStringLiteral("MiscBlankGrid"), [&] {
    BusyPointer busy(theOperator());
    const QSignalBlocker blocker(table);
    const UpdatesHeld held(table);
    for (int c = 0; c < table.columnCount(); ++c) {
      if (QTableWidgetItem* item = table.horizontalHeaderItem(c)) item->setText(QString());
    }
    // Only items that exist are emptied. A cell without an item already reads blank, and none is
    // created for it.
    for (int r = 0; r < table.rowCount(); ++r) {
      if (QTableWidgetItem* item = table.verticalHeaderItem(r)) item->setText(QString());
      for (int c = 0; c < table.columnCount(); ++c) {
        if (QTableWidgetItem* item = table.item(r, c)) item->setText(QString());
      }
    }
    // An empty table has no cell to select, so the current cell is left alone.
    if (table.rowCount() > 0 && table.columnCount() > 0) table.setCurrentCell(0, 0);
    return true;
  });
}

}  // namespace zalto
