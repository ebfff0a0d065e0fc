/*
 * Reads the text of a peer script into input and answer pairs, and looks answers up by exact
 * input. parsePeerScript splits the text into rows, skips blank and # rows, cuts each row at its
 * first "->", trims blanks from both halves and unescapes them. answerFor then scans the pairs in
 * script order. printableBytes renders bytes for messages, and unescape uses it to show an unknown
 * escape.
 */
#include "transport/peerscript.h"

#include <QList>

namespace zalto {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

QByteArray trimBlanks(const QByteArray& s) {
  // b and e close in from both ends; only spaces and tabs are trimmed, so any other control byte
  // stays part of the text.
  qsizetype b = 0, e = s.size();
  while (b < e && isBlank(s[b])) ++b;
  while (e > b && isBlank(s[e - 1])) --e;
  return s.mid(b, e - b);
}

// Gives the value of one hex digit in either case, or -1 for any other byte, which unescape takes
// as a bad \x.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Copies bytes through until a backslash, then turns the escape after it into one byte. On the
// first bad escape it sets why and returns nothing, so why must point at a string.
std::optional<QByteArray> unescape(const QByteArray& s, QString* why) {
  QByteArray out;
  out.reserve(s.size());
  for (qsizetype i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c != '\\') {
      out.append(c);
      continue;
    }
    // A lone backslash at the very end has no escape letter to read.
    if (++i >= s.size()) {
      *why = QStringLiteral("a \\ ends the text");
      return std::nullopt;
    }
    switch (s[i]) {
      case 'r':
        out.append('\r');
        break;
      case 'n':
        out.append('\n');
        break;
      case 't':
        out.append('\t');
        break;
      case 's':
        out.append(' ');
        break;
      case '\\':
        out.append('\\');
        break;
      case 'x': {
        // Both digits are looked at ahead of i, so a short "\x4" at the end fails instead of
        // reading past the text. "\x0D" gives hi 0 and lo 13, so byte 13, and i then skips both
        // digits.
        const int hi = i + 1 < s.size() ? hexDigit(s[i + 1]) : -1;
        const int lo = i + 2 < s.size() ? hexDigit(s[i + 2]) : -1;
        if (hi < 0 || lo < 0) {
          *why = QStringLiteral("\\x needs two hex digits");
          return std::nullopt;
        }
        out.append(char(hi * 16 + lo));
        i += 2;
        break;
      }
      // Any other letter fails, and the letter is shown through printableBytes in case it is not
      // printable.
      default:
        *why =
            QStringLiteral("unknown escape \\") + QString::fromLatin1(printableBytes(s.mid(i, 1)));
        return std::nullopt;
    }
  }
  return out;
}

}  // namespace

// With duplicate inputs the first line wins. An empty answer is still a found answer, which is
// different from nothing.
std::optional<QByteArray> PeerScript::answerFor(const QByteArray& input) const {
  for (const PeerScriptLine& line : lines)
    if (line.input == input) return line.answer;
  return std::nullopt;
}

std::optional<PeerScript> parsePeerScript(const QByteArray& text, QString* error) {
  PeerScript script;
  // Rows are counted from 1 in errors. A CR before each LF is chopped, so CR LF files read like LF
  // ones.
  const QList<QByteArray> rows = text.split('\n');
  for (qsizetype n = 0; n < rows.size(); ++n) {
    QByteArray row = rows[n];
    if (row.endsWith('\r')) row.chop(1);
    const QByteArray trimmed = trimBlanks(row);
    if (trimmed.isEmpty() || trimmed.startsWith('#')) continue;
    // error may be null. The lambda returns nullopt, so each check ends the whole parse at the
    // first bad row.
    const auto fail = [&](const QString& why) {
      if (error)
        *error = QStringLiteral("line ") + QString::number(n + 1) + QStringLiteral(": ") + why;
      return std::nullopt;
    };
    // The split is at the first "->", so an answer may contain "->" but an input cannot.
    const qsizetype arrow = trimmed.indexOf("->");
    if (arrow < 0) return fail(QStringLiteral("no \"->\" between the input and its answer"));
    QString why;
    const auto input = unescape(trimBlanks(trimmed.left(arrow)), &why);
    if (!input) return fail(why);
    // An empty input is refused while an empty answer is allowed.
    if (input->isEmpty()) return fail(QStringLiteral("the input is empty"));
    const auto answer = unescape(trimBlanks(trimmed.mid(arrow + 2)), &why);
    if (!answer) return fail(why);
    script.lines.push_back({*input, *answer});
  }
  return script;
}

// Every byte outside 0x20..0x7E becomes four characters, for example byte 13 becomes "<0D>", so
// out can grow past the size reserved.
QByteArray printableBytes(const QByteArray& bytes) {
  static const char hex[] = "0123456789ABCDEF";
  QByteArray out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F) {
      out.append(c);
    } else {
      out.append('<');
      out.append(hex[u >> 4]);
      out.append(hex[u & 15]);
      out.append('>');
    }
  }
  return out;
}

}  // namespace zalto
