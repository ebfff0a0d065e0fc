#pragma once
// The bridge between the windows' table widgets and the grid helpers.

#include "base/gridcopy.h"

class QTableWidget;

namespace zalto {

// The cell texts of table: the horizontal header labels as the one fixed row,
// then the data rows. A missing item reads as a blank cell.
GridCells gridCellsOf(const QTableWidget& table);

// Empties every cell, the header labels included, and leaves the current cell
// at the first data cell. Runs under the busy pointer with the table's signals
// and repaints held back, so a large grid is blanked in one redraw.
[[nodiscard]] bool MiscBlankGrid(QTableWidget& table);

}  // namespace zalto
