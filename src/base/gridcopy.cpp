/*
 * Turns a grid's cell texts into tab-separated, CR LF-ended text and puts it on the clipboard
 * through the operator. rowIsCopied decides which rows go out, and MiscCopyGridText walks the rows
 * twice: once to size the buffer, once to fill it.
 */
#include "base/gridcopy.h"

#include <algorithm>

#include "base/failure.h"
#include "base/operator.h"
#include "base/seams.h"

namespace zalto {

namespace {

bool isBlank(const QString& cell) { return cell.trimmed().isEmpty(); }

bool rowIsCopied(const GridCells& grid, std::size_t row) {
  // Row 0 is always copied, even when several rows are fixed. With fixedRows 3, rows 1 and 2 are
  // skipped, and row 3 onward is copied when its first cell has text.
  if (row == 0) return true;
  if (row < static_cast<std::size_t>(std::max(grid.fixedRows, 1))) return false;
  const QStringList& cells = grid.rows[row];
  return !cells.isEmpty() && !isBlank(cells.first());
}

}  // namespace

QString MiscCopyGridText(const GridCells& grid) {
  // Sized in a first pass so that a large grid is built without repeated
  // reallocation.
  qsizetype size = 0;
  for (std::size_t r = 0; r < grid.rows.size(); ++r) {
    if (!rowIsCopied(grid, r)) continue;
    for (const QString& cell : grid.rows[r]) size += cell.size() + 1;
    size += 2;
  }

  QString text;
  text.reserve(size);
  for (std::size_t r = 0; r < grid.rows.size(); ++r) {
    if (!rowIsCopied(grid, r)) continue;
    for (const QString& cell : grid.rows[r]) {
      if (isBlank(cell)) continue;
      text += cell;
      text += QLatin1Char('\t');
    }
    text += QLatin1String("\r\n");
  }
  return text;
}

bool MiscCopyGrid(int mode, const GridCells& grid) {
  return guarded(QStringLiteral("MiscCopyGrid"), [&] {
    // Every window copies its whole grid; no partial copy exists.
    if (mode != 1)
      return failWarning(QStringLiteral("Invalid grid copy mode"), QStringLiteral("MiscCopyGrid"));
    theOperator().setClipboardText(MiscCopyGridText(grid));
    return true;
  });
}

}  // namespace zalto
