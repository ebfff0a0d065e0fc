#pragma once
// The grid copy: the text the windows' grids put on the clipboard.

#include <QString>
#include <QStringList>
#include <vector>

namespace zalto {

// A grid's cell texts, row by row; the first fixedRows rows are headers.
struct GridCells {
  int fixedRows = 1;
  std::vector<QStringList> rows;
};

// The non-blank cells of the top row, each followed by a tab, then CR LF;
// then each row below the fixed rows whose first cell is not blank, its
// non-blank cells each followed by a tab, then CR LF.
QString MiscCopyGridText(const GridCells& grid);

// Empties the clipboard and puts the grid copy on it.
[[nodiscard]] bool MiscCopyGrid(int mode, const GridCells& grid);

}  // namespace zalto
