/*
 * Adapts a QPlainTextEdit to the log engine's LogView interface. It counts the log's characters,
 * cuts text from the top, and inserts text at the caret with its line ends folded to paragraph
 * breaks. It converts between LogFont and QTextCharFormat in both directions. moveCaretToEnd puts
 * the caret at the end with the wanted font, so the insertText that follows writes in that font.
 * The current font is reported with gaps filled from the box's own font, and the disk-log check
 * mark is passed on to a handler the owner sets.
 */
#include "base/ui/textlogview.h"

#include <QFont>
#include <QFontInfo>
#include <QPlainTextEdit>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <cmath>

namespace zalto {

TextLogView::TextLogView(QPlainTextEdit* edit) : m_edit(edit) {
  m_edit->setUndoRedoEnabled(false);
  m_edit->document()->setUndoRedoEnabled(false);
}

// For example, an empty box reports 1 and gives 0, and "ab" gives 2.
qsizetype TextLogView::characterCount() const {
  // The document counts the separator that ends its last paragraph.
  return m_edit->document()->characterCount() - 1;
}

void TextLogView::removeFirstCharacters(qsizetype count) {
  const qsizetype available = characterCount();
  // A count of zero or less, or an empty log, changes nothing; a count beyond the length is
  // clamped, so 50 on a 20-character log removes all 20.
  if (count <= 0 || available <= 0) return;
  QTextCursor cursor(m_edit->document());
  cursor.setPosition(0);
  cursor.setPosition(static_cast<int>(std::min(count, available)), QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
}

// Starts from base, so properties LogFont does not carry are kept; weight, italic, underline and
// strike-out are always set, while a size of zero or less keeps base's size.
QTextCharFormat TextLogView::charFormat(const LogFont& font, const QTextCharFormat& base) {
  QTextCharFormat format = base;
  if (!font.name.isEmpty()) format.setFontFamilies(QStringList{font.name});
  if (font.size > 0) format.setFontPointSize(font.size);
  format.setFontWeight(font.bold ? QFont::Bold : QFont::Normal);
  format.setFontItalic(font.italic);
  format.setFontUnderline(font.underline);
  format.setFontStrikeOut(font.strikethrough);
  return format;
}

LogFont TextLogView::logFont(const QTextCharFormat& format) {
  LogFont font;
  const QStringList families = format.fontFamilies().toStringList();
  font.name = families.isEmpty() ? QString() : families.first();
  // The size is rounded, so 10.5 points gives 11; a format with no size set gives 0.
  font.size = static_cast<int>(std::lround(format.fontPointSize()));
  // Any weight from Bold upward counts as bold.
  font.bold = format.fontWeight() >= QFont::Bold;
  font.italic = format.fontItalic();
  font.underline = format.fontUnderline();
  font.strikethrough = format.fontStrikeOut();
  return font;
}

void TextLogView::moveCaretToEnd(const LogFont& font) {
  QTextCursor cursor = m_edit->textCursor();
  cursor.movePosition(QTextCursor::End);
  m_edit->setTextCursor(cursor);
  // The format is set on the caret itself, so the next insertText takes it from
  // cursor.charFormat().
  m_edit->setCurrentCharFormat(charFormat(font, m_edit->currentCharFormat()));
}

void TextLogView::insertText(const QString& text) {
  // Each line end becomes one paragraph break; a CR left alone would make a
  // second one.
  QString lines = text;
  // CRLF must be folded before lone CRs; otherwise "a\r\nb" would give two breaks. For example,
  // "a\r\nb\rc" becomes "a\nb\nc".
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QTextCursor cursor = m_edit->textCursor();
  cursor.insertText(lines, cursor.charFormat());
  // Writing the cursor back leaves the view's caret after the inserted text.
  m_edit->setTextCursor(cursor);
}

bool TextLogView::hasSelection() const { return m_edit->textCursor().hasSelection(); }

QString TextLogView::printableHtml() const {
  const QTextCursor cursor = m_edit->textCursor();
  if (cursor.hasSelection()) return cursor.selection().toHtml();
  return m_edit->document()->toHtml();
}

LogFont TextLogView::applyFontToSelection(const LogFont& font) {
  // The format is built on an empty base, so the merge changes the family only for a non-empty
  // name and the size only for a positive one; weight and styles always change.
  m_edit->mergeCurrentCharFormat(charFormat(font, QTextCharFormat()));
  return logFont(m_edit->currentCharFormat());
}

std::optional<LogFont> TextLogView::currentFont() const {
  // What the format leaves open comes from the box's own font.
  LogFont font = logFont(m_edit->currentCharFormat());
  const QFont boxFont = m_edit->font();
  if (font.name.isEmpty()) font.name = boxFont.family();
  // A box font given in pixels reports no point size, so 10 is used instead.
  if (font.size <= 0) font.size = boxFont.pointSize() > 0 ? boxFont.pointSize() : 10;
  // A family name that only stands for another ("Monospace") is given as the
  // font actually shown, whose styles (bold) the font dialog can offer.
  QFont shown(font.name, font.size);
  shown.setBold(font.bold);
  shown.setItalic(font.italic);
  // QFontInfo reports the family actually matched for these settings.
  font.name = QFontInfo(shown).family();
  return font;
}

void TextLogView::setDiskLogChecked(bool checked) {
  // With no handler set, the check-mark state is dropped.
  if (m_diskLogCheckHandler) m_diskLogCheckHandler(checked);
}

}  // namespace zalto
