#pragma once
// The CSV writer: every comma-separated file the program writes builds its
// rows here, so quoting and the guard against spreadsheet formulas are the
// same in all of them. Lines end in CR LF.

#include <QString>
#include <QStringList>

namespace zalto {

// A text cell (a name, a description, a key), written so a spreadsheet shows
// it as text: text beginning with =, +, -, @, a tab or a CR (which a
// spreadsheet would take for a formula) gets a leading apostrophe; a cell
// holding a comma, a double quote or a line break is put in double quotes
// with its double quotes doubled.
QString csvText(const QString& text);

// One row: the cells joined by commas, then CR LF. Text cells come from
// csvText; a number's text goes in as it is.
QString csvRow(const QStringList& cells);

}  // namespace zalto
