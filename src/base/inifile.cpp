/*
 * Parses initialization text into an ordered list of sections, each holding its entries in file
 * order, plus lower-case hash indexes to the first section and first entry of each name. fromBytes
 * decodes, fromText splits and classifies lines, and findSection and value look names up, while
 * text and integer shape the raw value.
 */
#include "base/inifile.h"

#include <locale.h>

#include <QFile>
#include <QStringDecoder>
#include <clocale>
#include <cstdlib>

namespace zalto {

namespace {

bool isIniBlank(QChar c) {
  const char16_t u = c.unicode();
  return u == u' ' || u == u'\t' || u == u'\r' || u == 0x1A;
}

QString unquoted(const QString& value) {
  if (value.size() >= 2) {
    const QChar first = value.front();
    if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
      return value.mid(1, value.size() - 2);
  }
  return value;
}

}  // namespace

QString iniTrimmed(const QString& text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && isIniBlank(text[begin])) ++begin;
  while (end > begin && isIniBlank(text[end - 1])) --end;
  return text.mid(begin, end - begin);
}

std::optional<IniFile> IniFile::load(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  return fromBytes(f.readAll());
}

IniFile IniFile::fromBytes(const QByteArray& bytes) {
  QByteArrayView data(bytes);
  if (data.startsWith("\xEF\xBB\xBF")) data = data.sliced(3);
  // Files written on other systems are often Latin-1: take UTF-8 only when
  // the whole file is valid.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8(data);
  // hasError is checked after the whole view is decoded, so one bad byte anywhere sends the entire
  // file to Latin-1, which decodes any byte.
  if (utf8.hasError()) text = QString::fromLatin1(data);
  return fromText(text);
}

IniFile IniFile::fromText(const QString& text) {
  IniFile ini;
  Section* current = nullptr;
  qsizetype start = 0;
  // The loop runs while start <= size so that a last line without LF is read. A text ending in LF
  // gives one extra empty line, which is skipped.
  while (start <= text.size()) {
    qsizetype end = text.indexOf(QLatin1Char('\n'), start);
    if (end < 0) end = text.size();
    const QString line = iniTrimmed(text.mid(start, end - start));
    start = end + 1;

    if (line.isEmpty() || line.front() == QLatin1Char(';')) continue;
    if (line.front() == QLatin1Char('[')) {
      const qsizetype close = line.lastIndexOf(QLatin1Char(']'));
      // A line such as "[" or "[abc" has no closing bracket after position 0, so it falls through
      // and is read as a key of the current section.
      if (close > 0) {
        const QString name = iniTrimmed(line.mid(1, close - 1));
        ini.m_sections.push_back({name, {}, {}});
        current = &ini.m_sections.back();
        continue;
      }
    }
    if (!current) continue;

    Entry entry;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0) {
      entry.key = line;
    } else {
      entry.key = iniTrimmed(line.left(eq));
      entry.value = unquoted(iniTrimmed(line.mid(eq + 1)));
    }
    if (entry.key.isEmpty()) continue;
    const QString lower = entry.key.toLower();
    // Every entry is kept, but only the first of a name is indexed, so a repeated key never
    // shadows the earlier one.
    if (!current->firstEntry.contains(lower))
      current->firstEntry.insert(lower, qsizetype(current->entries.size()));
    current->entries.push_back(std::move(entry));
  }

  // A later section of the same name is never searched.
  for (qsizetype i = 0; i < qsizetype(ini.m_sections.size()); ++i) {
    const QString lower = ini.m_sections[size_t(i)].name.toLower();
    if (!ini.m_firstSection.contains(lower)) ini.m_firstSection.insert(lower, i);
  }
  return ini;
}

const IniFile::Section* IniFile::findSection(const QString& name) const {
  const auto it = m_firstSection.constFind(name.toLower());
  return it == m_firstSection.cend() ? nullptr : &m_sections[size_t(*it)];
}

std::optional<QString> IniFile::value(const QString& section, const QString& key) const {
  const Section* s = findSection(section);
  if (!s) return std::nullopt;
  const auto it = s->firstEntry.constFind(key.toLower());
  if (it == s->firstEntry.cend()) return std::nullopt;
  return s->entries[size_t(*it)].value;
}

QString IniFile::text(const QString& section, const QString& key, const QString& fallback) const {
  const auto v = value(section, key);
  if (!v) return fallback;
  // Values longer than MaxTextLength are cut: 300 characters come back as the first 254.
  return v->left(MaxTextLength);
}

long long leadingInteger(const QString& text) {
  qsizetype i = 0;
  while (i < text.size() && isIniBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
    negative = text[i] == QLatin1Char('-');
    ++i;
  }
  long long v = 0;
  for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
    // Digits stop accumulating once v reaches 2^40, so a run like 99999999999999999999 returns a
    // large value instead of wrapping; the remaining digits are still stepped over.
    if (v < (1LL << 40)) v = v * 10 + (text[i].unicode() - u'0');  // saturates far out
  }
  return negative ? -v : v;
}

double leadingNumber(const QString& text) {
  qsizetype i = 0;
  const qsizetype n = text.size();
  while (i < n && isIniBlank(text[i])) ++i;
  const auto isDigit = [&](qsizetype k) {
    return k < n && text[k] >= QLatin1Char('0') && text[k] <= QLatin1Char('9');
  };
  QByteArray number;
  if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
    number.append(char(text[i++].unicode()));
  bool digits = false;
  while (isDigit(i)) {
    number.append(char(text[i++].unicode()));
    digits = true;
  }
  if (i < n && text[i] == QLatin1Char('.')) {
    number.append('.');
    ++i;
    while (isDigit(i)) {
      number.append(char(text[i++].unicode()));
      digits = true;
    }
  }
  // A sign or a lone "." with no digit gives 0 before any exponent is looked at, so "-.e5" reads
  // as 0.
  if (!digits) return 0.0;
  if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
    qsizetype k = i + 1;
    if (k < n && (text[k] == QLatin1Char('-') || text[k] == QLatin1Char('+'))) ++k;
    // An e not followed by a digit (after an optional sign) is left out of number, so "2e" and
    // "2e+" both read as 2.
    if (isDigit(k)) {
      number.append('e');
      number.append(QStringView(text).mid(i + 1, k - i - 1).toLatin1());
      // Long exponents only push the value to 0 or infinity.
      int exponentDigits = 0;
      while (isDigit(k)) {
        if (exponentDigits++ < 6) number.append(char(text[k].unicode()));
        ++k;
      }
    }
  }
  // The decimal point is "." whatever the user's locale says.
  static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
  return strtod_l(number.constData(), nullptr, cLocale);
}

long long IniFile::integer(const QString& section, const QString& key, long long fallback) const {
  const auto v = value(section, key);
  // An empty value gives fallback here, where leadingInteger would give 0; text like "abc" still
  // gives 0.
  if (!v || v->isEmpty()) return fallback;
  return leadingInteger(*v);
}

}  // namespace zalto
