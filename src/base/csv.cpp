/*
 * Builds CSV cells and rows, guarding text against being read as a spreadsheet formula.
 */
#include "base/csv.h"

namespace zalto {

namespace {

bool looksLikeFormula(const QString& text) {
  if (text.isEmpty()) return false;
  // Only the first character counts: "-5" gets the apostrophe, "a-5" does not.
  switch (text.front().unicode()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
      return true;
    default:
      return false;
  }
}

}  // namespace

QString csvText(const QString& text) {
  QString cell = looksLikeFormula(text) ? QLatin1Char('\'') + text : text;
  if (!cell.contains(QLatin1Char(',')) && !cell.contains(QLatin1Char('"')) &&
      !cell.contains(QLatin1Char('\r')) && !cell.contains(QLatin1Char('\n')))
    return cell;
  // Quotes are doubled before wrapping, so a"b, x becomes "a""b, x".
  cell.replace(QStringLiteral("\""), QStringLiteral("\"\""));
  return QLatin1Char('"') + cell + QLatin1Char('"');
}

QString csvRow(const QStringList& cells) {
  return cells.join(QLatin1Char(',')) + QStringLiteral("\r\n");
}

}  // namespace zalto
