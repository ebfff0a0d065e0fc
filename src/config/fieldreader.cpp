/*
 * Splits decoded text into rows and fields and turns fields into checked numbers or text. A caller
 * starts each row with nextRow, then calls the typed reads in order. Each read goes through
 * locateField, which finds the next field on the row (or, with spanning on, on a later line), then
 * takes the field and at most one comma after it. readInt and readReal narrow the double that
 * readNumber returns. Any failure stores a FieldError stamped with the current row's line and
 * yields false or nullopt, and failRead turns that error into a message.
 */
#include "config/fieldreader.h"

#include <QFile>
#include <QStringDecoder>
#include <cfloat>
#include <charconv>
#include <cmath>

#include "base/failure.h"
#include "base/numberforms.h"
#include "base/rounding.h"

namespace zalto {

namespace {

bool isBlank(QChar c) {
  // Ctrl-Z ends old DOS text files; it is as good as a blank here.
  return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QChar(0x1A);
}

bool isLineEndChar(QChar c) { return c == QLatin1Char('\n') || c == QLatin1Char('\r'); }

// Sign, digits with an optional point (at least one digit), optional
// exponent. Anything else in the field makes it no number at all, so "12abc"
// is refused rather than read as 12.
bool isNumberText(const QString& t) {
  qsizetype i = 0;
  const qsizetype n = t.size();
  if (i < n && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) ++i;
  int digits = 0;
  while (i < n && t[i].isDigit() && t[i].unicode() < 128) ++i, ++digits;
  if (i < n && t[i] == QLatin1Char('.')) {
    ++i;
    while (i < n && t[i].isDigit() && t[i].unicode() < 128) ++i, ++digits;
  }
  // Digits before and after the point count together, so ".5" and "5." pass while "." or "-" alone
  // fail.
  if (digits == 0) return false;
  // D or d is taken as an exponent letter too, as in "1.5D3"; readNumber turns it into e before
  // converting.
  if (i < n && (t[i] == QLatin1Char('e') || t[i] == QLatin1Char('E') || t[i] == QLatin1Char('d') ||
                t[i] == QLatin1Char('D'))) {
    ++i;
    if (i < n && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) ++i;
    int expDigits = 0;
    while (i < n && t[i].isDigit() && t[i].unicode() < 128) ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  return i == n;
}

}  // namespace

QString FieldError::describe(const QString& path) const {
  QString what;
  switch (kind) {
    case Kind::None:
      what = QStringLiteral("No error");
      break;
    case Kind::EndOfFile:
      what = QStringLiteral("Input past end of file");
      break;
    case Kind::MissingValue:
      what = QStringLiteral("Missing value");
      break;
    case Kind::BadNumber:
      what = QStringLiteral("Type mismatch (\"") + quotedExcerpt(token) +
             QStringLiteral("\" is not a number)");
      break;
    case Kind::Overflow:
      what = QStringLiteral("Overflow (\"") + quotedExcerpt(token) + QStringLiteral("\")");
      break;
  }
  return what + QStringLiteral(" on line ") + signBlank(line) + QStringLiteral(" in ") + path;
}

// m_line starts at 1, while m_rowLine stays 0 until nextRow starts the first row.
FieldReader::FieldReader(QString text) : m_text(std::move(text)), m_line(1) {}

std::optional<FieldReader> FieldReader::fromFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return fromBytes(file.readAll());
}

FieldReader FieldReader::fromBytes(const QByteArray& bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8);
  QString text = utf8.decode(bytes);
  // The suite's own files are in the Windows code page; anything that is not
  // valid UTF-8 is taken byte for byte.
  if (utf8.hasError()) text = QString::fromLatin1(bytes);
  return FieldReader(std::move(text));
}

bool FieldReader::atLineEnd(qsizetype pos) const {
  return pos >= m_text.size() || isLineEndChar(m_text.at(pos));
}

void FieldReader::skipBlanks() {
  while (m_pos < m_text.size() && isBlank(m_text.at(m_pos))) ++m_pos;
}

// CR LF is stepped over as one line end, and a lone CR or LF as one each. At the end of text with
// no line end, the line count is left unchanged.
void FieldReader::advanceLine() {
  while (!atLineEnd(m_pos)) ++m_pos;
  if (m_pos >= m_text.size()) return;
  if (m_text.at(m_pos) == QLatin1Char('\r') && m_pos + 1 < m_text.size() &&
      m_text.at(m_pos + 1) == QLatin1Char('\n'))
    ++m_pos;
  ++m_pos;
  ++m_line;
}

bool FieldReader::fail(FieldError::Kind kind, const QString& token) {
  // The error carries m_rowLine, the row being read, even when m_pos has already moved to a later
  // line.
  m_error = FieldError{kind, m_rowLine, token};
  return false;
}

bool FieldReader::atEnd() const {
  qsizetype pos = m_pos;
  // Inside a row, the rest of that row is skipped first, so unread values on it do not count as
  // remaining input.
  if (m_inRow) {
    while (!atLineEnd(pos)) ++pos;
  }
  for (; pos < m_text.size(); ++pos) {
    const QChar c = m_text.at(pos);
    if (!isBlank(c) && !isLineEndChar(c)) return false;
  }
  return true;
}

bool FieldReader::atEndOfValues() const {
  for (qsizetype pos = m_pos; pos < m_text.size(); ++pos) {
    const QChar c = m_text.at(pos);
    if (!isBlank(c) && !isLineEndChar(c)) return false;
  }
  return true;
}

bool FieldReader::nextRow() {
  const bool wasInRow = m_inRow;
  if (m_inRow) advanceLine();
  m_inRow = false;
  m_pendingComma = false;
  if (m_pos >= m_text.size()) {
    // The missing row is the one after the last, ended or not.
    m_rowLine = wasInRow ? m_rowLine + 1 : m_line;
    return fail(FieldError::Kind::EndOfFile);
  }
  m_rowLine = m_line;
  m_inRow = true;
  return true;
}

QString FieldReader::endRow() {
  if (!m_inRow) return {};
  const qsizetype start = m_pos;
  while (!atLineEnd(m_pos)) ++m_pos;
  m_pendingComma = false;
  return m_text.mid(start, m_pos - start).trimmed();
}

bool FieldReader::locateField() {
  if (!m_inRow && !nextRow()) return false;
  skipBlanks();
  if (!atLineEnd(m_pos)) return true;
  // "1, 2," promises one more field, an empty one.
  if (m_pendingComma && !m_spansLines) return true;
  if (!m_spansLines) return fail(FieldError::Kind::MissingValue);
  // When spanning lines, blank lines are passed over and m_rowLine follows to the line where the
  // value is found, so errors name that line.
  for (;;) {
    if (m_pos >= m_text.size()) {
      m_rowLine = m_line;
      return fail(FieldError::Kind::EndOfFile);
    }
    advanceLine();
    m_rowLine = m_line;
    skipBlanks();
    if (!atLineEnd(m_pos)) return true;
  }
}

// Only one comma is consumed: in "1,,2" the second comma begins an empty field, so three readInt
// calls return 1, 0 and 2.
void FieldReader::takeSeparator() {
  skipBlanks();
  if (m_pos < m_text.size() && m_text.at(m_pos) == QLatin1Char(',')) {
    ++m_pos;
    m_pendingComma = true;
  } else {
    m_pendingComma = false;
  }
}

// Text fields (toCommaOnly) keep inner blanks and lose trailing ones; number fields also stop at
// the first blank.
QString FieldReader::takeBareField(bool toCommaOnly) {
  const qsizetype start = m_pos;
  while (!atLineEnd(m_pos) && m_text.at(m_pos) != QLatin1Char(',') &&
         (toCommaOnly || !isBlank(m_text.at(m_pos))))
    ++m_pos;
  QString field = m_text.mid(start, m_pos - start);
  if (toCommaOnly) {
    while (!field.isEmpty() && isBlank(field.back())) field.chop(1);
  }
  takeSeparator();
  return field;
}

std::optional<QString> FieldReader::readText() {
  if (!locateField()) return std::nullopt;
  QString value;
  if (atLineEnd(m_pos)) {
    // Clearing the promise means a further read on this row fails with MissingValue instead of
    // returning another empty field.
    m_pendingComma = false;  // the promised empty field
  } else if (m_text.at(m_pos) == QLatin1Char('"')) {
    ++m_pos;
    const qsizetype start = m_pos;
    while (!atLineEnd(m_pos) && m_text.at(m_pos) != QLatin1Char('"')) ++m_pos;
    // An unclosed quote takes the value to the line end.
    value = m_text.mid(start, m_pos - start);
    if (!atLineEnd(m_pos)) ++m_pos;  // the closing quote
    takeSeparator();
  } else {
    value = takeBareField(true);
  }
  m_lastToken = value;
  return value;
}

std::optional<double> FieldReader::readNumber() {
  if (!locateField()) return std::nullopt;
  QString token;
  if (atLineEnd(m_pos)) {
    m_pendingComma = false;
  } else if (m_text.at(m_pos) == QLatin1Char('"')) {
    // A quoted number, such as a quoted " 2.5 ", is read as text and trimmed before the number
    // check.
    auto text = readText();
    if (!text) return std::nullopt;
    token = text->trimmed();
  } else {
    token = takeBareField(false);
  }
  m_lastToken = token;
  // An empty field between commas reads as 0, as the suite's writers expect.
  if (token.isEmpty()) return 0.0;
  if (!isNumberText(token)) {
    fail(FieldError::Kind::BadNumber, token);
    return std::nullopt;
  }
  // The checked text is plain ASCII: the quick conversion reads it unless it
  // lies beyond the double range, which the general one judges.
  QByteArray ascii = token.toLatin1();
  // Fortran-style D exponents become e, which both converters below understand.
  ascii.replace('d', 'e').replace('D', 'e');
  const char* first = ascii.constData();
  // std::from_chars refuses a leading plus sign, so it is skipped here; isNumberText has already
  // allowed at most one.
  if (*first == '+') ++first;
  double quick = 0.0;
  const auto [end, ec] = std::from_chars(first, ascii.constData() + ascii.size(), quick);
  if (ec == std::errc() && end == ascii.constData() + ascii.size() && std::isfinite(quick))
    return quick;
  bool ok = false;
  const double value = QString::fromLatin1(ascii).toDouble(&ok);
  if (!ok || !std::isfinite(value)) {
    fail(FieldError::Kind::Overflow, token);
    return std::nullopt;
  }
  return value;
}

std::optional<int> FieldReader::readInt() {
  const auto value = readNumber();
  if (!value) return std::nullopt;
  // Halves go to the even neighbour: "2.5" gives 2 and "3.5" gives 4. "40000" fails as an Overflow
  // carrying its text.
  const double rounded = roundHalfEven(*value);
  if (rounded < -32768.0 || rounded > 32767.0) {
    fail(FieldError::Kind::Overflow, m_lastToken);
    return std::nullopt;
  }
  return static_cast<int>(rounded);
}

std::optional<float> FieldReader::readReal() {
  const auto value = readNumber();
  if (!value) return std::nullopt;
  // Only magnitudes above FLT_MAX are refused: "1e39" is an Overflow, while a tiny value such as
  // "1e-50" passes and narrows toward zero.
  if (std::fabs(*value) > static_cast<double>(FLT_MAX)) {
    fail(FieldError::Kind::Overflow, m_lastToken);
    return std::nullopt;
  }
  return static_cast<float>(*value);
}

std::optional<double> FieldReader::readDouble() { return readNumber(); }

bool failRead(const FieldReader& reader, const QString& path, const QString& title) {
  return failError(reader.error().describe(path), title);
}

}  // namespace zalto
