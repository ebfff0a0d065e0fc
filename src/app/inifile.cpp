/*
 * Parses initialization text into one ordered list of section, key and value entries, then answers
 * lookups from it. load decodes a file as UTF-8, or as Latin-1 when decoding fails, and hands the
 * text to fromText. value searches the list, and text and integer add a fallback plus a length cap
 * or the leading-integer rule.
 */
#include "app/inifile.h"

#include <QFile>
#include <QStringDecoder>

namespace zalto {

std::optional<IniFile> IniFile::load(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = f.readAll();
  // Files written on other systems are Latin-1; accept UTF-8 when valid.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8(bytes);
  // One invalid UTF-8 sequence anywhere makes the whole file Latin-1, so a single stray byte
  // changes how every line decodes.
  if (utf8.hasError()) text = QString::fromLatin1(bytes);
  return fromText(text);
}

IniFile IniFile::fromText(const QString& text) {
  IniFile ini;
  QString section;
  const auto lines = text.split(QLatin1Char('\n'));
  for (QString line : lines) {
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char(';'))) continue;
    if (t.startsWith(QLatin1Char('['))) {
      const qsizetype close = t.indexOf(QLatin1Char(']'));
      // A section line with no closing bracket takes the rest of the line as its name, so "[Axes"
      // gives "axes"; the lines after it belong to that section until the next section line.
      section = (close > 0 ? t.mid(1, close - 1) : t.mid(1)).trimmed().toLower();
      continue;
    }
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // Lines without "=" or starting with it are skipped; entries that come before any section line
    // get an empty section name.
    if (eq <= 0) continue;
    ini.m_entries.push_back({section, line.left(eq).trimmed().toLower(), line.mid(eq + 1).trimmed()});
  }
  return ini;
}

std::optional<QString> IniFile::value(const QString& section, const QString& key) const {
  const QString s = section.toLower();
  const QString k = key.toLower();
  // The first occurrence wins, as the platform's reader does.
  for (const Entry& e : m_entries) {
    if (e.section == s && e.key == k) return e.value;
  }
  return std::nullopt;
}

QString IniFile::text(const QString& section, const QString& key, const QString& fallback) const {
  const auto v = value(section, key);
  if (!v) return fallback;
  return v->left(254);
}

long long leadingInteger(const QString& text) {
  const QString t = text.trimmed();
  qsizetype i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+'))) {
    negative = t[i] == QLatin1Char('-');
    ++i;
  }
  long long v = 0;
  for (; i < t.size() && t[i].isDigit(); ++i) {
    v = v * 10 + t[i].digitValue();
    // Stopping just past 2^40 keeps v from overflowing: "99999999999999" returns its first 13
    // digits, 9999999999999, because 2^40 is 1099511627776.
    if (v > (1LL << 40)) break;  // far beyond any integer setting
  }
  return negative ? -v : v;
}

long long IniFile::integer(const QString& section, const QString& key, long long fallback) const {
  const auto v = value(section, key);
  if (!v) return fallback;
  return leadingInteger(*v);
}

}  // namespace zalto
