#include "base/numberforms.h"

#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>

#include "base/failure.h"
#include "base/inifile.h"
#include "base/rounding.h"

namespace zalto {
namespace {

// Everything is built as Latin-1 in a stack buffer and becomes a QString once:
// the position display formats several numbers on every timer tick.
constexpr std::size_t kBufferSize = 512;

class CharSink {
 public:
  CharSink(char* begin, std::size_t capacity)
      : m_begin(begin), m_pos(begin), m_end(begin + capacity) {}
  void put(char c) {
    if (m_pos < m_end)
      *m_pos++ = c;
    else
      m_overflow = true;
  }
  void put(std::string_view text) {
    for (char c : text) put(c);
  }
  void putRepeated(char c, int count) {
    for (int i = 0; i < count; ++i) put(c);
  }
  // Drops the last character (used to take back optional trailing digits).
  void unput() {
    if (m_pos > m_begin) --m_pos;
  }
  char last() const { return m_pos > m_begin ? m_pos[-1] : '\0'; }
  int size() const { return static_cast<int>(m_pos - m_begin); }
  bool overflow() const { return m_overflow; }
  const char* data() const { return m_begin; }

 private:
  char* m_begin;
  char* m_pos;
  char* m_end;
  bool m_overflow = false;
};

// A finite magnitude as significant decimal digits: digits[0] stands for
// 10^exponent, digits[1] for 10^(exponent-1) and so on. No trailing zeros;
// count == 0 is zero.
struct Decimal {
  char digits[48];
  int count = 0;
  int exponent = 0;
};

void trimTrailingZeros(Decimal& d) {
  while (d.count > 0 && d.digits[d.count - 1] == '0') --d.count;
}

// Reads the "d.ddde+xx" text of std::to_chars in scientific form.
bool parseScientific(const char* first, const char* last, Decimal& d) {
  d = Decimal{};
  const char* p = first;
  if (p < last && *p == '-') ++p;
  for (; p < last && *p != 'e'; ++p) {
    if (*p == '.') continue;
    if (*p < '0' || *p > '9') return false;
    if (d.count == 0 && *p == '0') continue;  // only a zero has a leading zero
    if (d.count >= static_cast<int>(sizeof d.digits)) return false;
    d.digits[d.count++] = *p;
  }
  if (p >= last) return false;
  ++p;  // 'e'
  if (p < last && *p == '+') ++p;
  int exponent = 0;
  auto res = std::from_chars(p, last, exponent);
  if (res.ec != std::errc() || res.ptr != last) return false;
  d.exponent = exponent;
  trimTrailingZeros(d);
  if (d.count == 0) d.exponent = 0;
  return true;
}

// The shortest decimal that reads back as the same value; when that needs
// more than maxDigits, the value correctly rounded to maxDigits.
template <typename T>
bool toDecimal(T value, int maxDigits, Decimal& d) {
  if (!std::isfinite(value)) return false;
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  if (res.ec != std::errc() || !parseScientific(buf, res.ptr, d)) return false;
  if (maxDigits > 0 && d.count > maxDigits) {
    res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, maxDigits - 1);
    if (res.ec != std::errc() || !parseScientific(buf, res.ptr, d)) return false;
  }
  return true;
}

// Keeps the digits that stand for 10^lowest and above, halves rounded away
// from zero (the rounding works on the magnitude).
void roundAt(Decimal& d, int lowest) {
  if (d.count == 0) return;
  const int keep = d.exponent - lowest + 1;
  if (keep >= d.count) return;
  if (keep < 0) {
    d.count = 0;
    d.exponent = 0;
    return;
  }
  const bool up = d.digits[keep] >= '5';
  d.count = keep;
  if (up) {
    int i = keep - 1;
    while (i >= 0 && d.digits[i] == '9') --i;
    if (i < 0) {
      d.digits[0] = '1';
      d.count = 1;
      d.exponent += 1;
    } else {
      ++d.digits[i];
      d.count = i + 1;
    }
  }
  trimTrailingZeros(d);
  if (d.count == 0) d.exponent = 0;
}

char digitAt(const Decimal& d, int power) {
  const int index = d.exponent - power;
  return (index >= 0 && index < d.count) ? d.digits[index] : '0';
}

// One section of a number picture: literal prefix, integer placeholders,
// optional point, fraction placeholders, optional exponent, literal suffix.
struct Section {
  std::string_view prefix;
  std::string_view fraction;  // the '#'/'0' placeholders after the point
  std::string_view suffix;
  int intPlaces = 0;
  int intZeros = 0;  // '0' placeholders before the point: digits always shown
  bool point = false;
  bool exponent = false;
  char exponentChar = 'e';
  bool exponentSignAlways = false;
  int exponentDigits = 0;
};

bool isPlaceholder(char c) { return c == '#' || c == '0'; }

bool parseSection(std::string_view text, Section& s) {
  s = Section{};
  std::size_t i = 0;
  while (i < text.size() && !isPlaceholder(text[i]) && text[i] != '.') ++i;
  s.prefix = text.substr(0, i);
  for (; i < text.size() && isPlaceholder(text[i]); ++i) {
    ++s.intPlaces;
    if (text[i] == '0') ++s.intZeros;
  }
  if (i < text.size() && text[i] == '.') {
    s.point = true;
    const std::size_t start = ++i;
    while (i < text.size() && isPlaceholder(text[i])) ++i;
    s.fraction = text.substr(start, i - start);
  }
  if (i + 2 < text.size() && (text[i] == 'e' || text[i] == 'E') &&
      (text[i + 1] == '+' || text[i + 1] == '-') && text[i + 2] == '0') {
    s.exponent = true;
    s.exponentChar = text[i];
    s.exponentSignAlways = text[i + 1] == '+';
    i += 2;
    while (i < text.size() && text[i] == '0') {
      ++s.exponentDigits;
      ++i;
    }
  }
  s.suffix = text.substr(i);
  return s.intPlaces > 0 || s.point;
}

// Integer part, point and fraction of d (already rounded) by the section.
void writeFixedDigits(const Decimal& d, const Section& s, CharSink& out) {
  const int significant = d.count > 0 ? d.exponent + 1 : 0;
  const int intCount = std::max({significant, s.intZeros, 0});
  for (int power = intCount - 1; power >= 0; --power) out.put(digitAt(d, power));
  if (s.point) out.put('.');
  const int places = static_cast<int>(s.fraction.size());
  for (int k = 0; k < places; ++k) out.put(digitAt(d, -1 - k));
  // '#' places after the point show a digit only when it is not a trailing zero.
  for (int k = places - 1; k >= 0 && s.fraction[k] == '#' && out.last() == '0'; --k) out.unput();
}

void writeSection(Decimal d, bool negative, bool autoSign, const Section& s, CharSink& out) {
  if (negative && autoSign) out.put('-');
  out.put(s.prefix);
  const int places = static_cast<int>(s.fraction.size());
  if (!s.exponent) {
    roundAt(d, -places);
    writeFixedDigits(d, s, out);
  } else {
    // With integer places the mantissa has one digit before the point,
    // without any it is below one (".1234500e+05").
    const int mantissaInt = s.intPlaces > 0 ? 1 : 0;
    int exponent = 0;
    if (d.count > 0) {
      roundAt(d, d.exponent - (mantissaInt + places) + 1);
      exponent = d.exponent + 1 - mantissaInt;
      d.exponent = mantissaInt - 1;
    }
    writeFixedDigits(d, s, out);
    out.put(s.exponentChar);
    if (exponent < 0)
      out.put('-');
    else if (s.exponentSignAlways)
      out.put('+');
    char buf[16];
    auto res = std::to_chars(buf, buf + sizeof buf, exponent < 0 ? -exponent : exponent);
    const int written = static_cast<int>(res.ptr - buf);
    out.putRepeated('0', s.exponentDigits - written);
    out.put(std::string_view(buf, static_cast<std::size_t>(written)));
  }
  out.put(s.suffix);
}

// The part before ";" is for values >= 0, the part after it for negative
// values (which then show only the picture's own sign).
template <typename T>
bool formatNumberPicture(T value, std::string_view picture, CharSink& out) {
  Decimal d;
  if (!toDecimal(value, 0, d)) return false;
  const bool negative = value < 0;
  std::string_view text = picture;
  bool autoSign = true;
  const std::size_t semicolon = picture.find(';');
  if (semicolon != std::string_view::npos) {
    text = picture.substr(0, semicolon);
    std::string_view negativePart = picture.substr(semicolon + 1);
    negativePart = negativePart.substr(0, negativePart.find(';'));
    if (negative && !negativePart.empty()) {
      text = negativePart;
      autoSign = false;
    }
  }
  Section section;
  if (!parseSection(text, section)) return false;
  writeSection(d, negative, autoSign, section, out);
  return !out.overflow();
}

QString rightAligned(const CharSink& text, int width) {
  const int pad = std::max(0, width - text.size());
  QString result(pad + text.size(), QLatin1Char(' '));
  QChar* dst = result.data() + pad;
  const char* src = text.data();
  for (int i = 0; i < text.size(); ++i) dst[i] = QLatin1Char(src[i]);
  return result;
}

QString latin1(const CharSink& text) { return QString::fromLatin1(text.data(), text.size()); }

template <typename T>
QString formatPictureOf(T value, QStringView picture) {
  try {
    std::string narrow;
    narrow.reserve(static_cast<std::size_t>(picture.size()));
    for (QChar c : picture)
      narrow.push_back(c.unicode() < 0x80 ? static_cast<char>(c.unicode()) : '?');
    char buf[kBufferSize];
    CharSink out(buf, sizeof buf);
    if (!formatNumberPicture(value, narrow, out)) return {};
    return latin1(out);
  } catch (...) {
    return {};
  }
}

// Magnitude limits of the position pictures; the picture of row i serves
// magnitudes from limit[i-1] up to below limit[i].
constexpr float kMagnitudeLimits[] = {0.01f,   0.1f,     1.0f,      10.0f,     100.0f,
                                      1000.0f, 10000.0f, 100000.0f, 1000000.0f};
constexpr std::string_view kAutoPositive[] = {"#.000000", "#.000000", "#.000000", "##.00000",
                                              "###.0000", "####.000", "#####.00", "######.0",
                                              "#######.", "#######."};
// One decimal less, so that the sign still fits in eight characters.
constexpr std::string_view kAutoNegative[] = {"##.00000", "##.00000", "##.00000", "###.0000",
                                              "####.000", "#####.00", "######.0", "#######.",
                                              "#######.", "#######."};
constexpr std::string_view kAutoMove[] = {".000000000", "#.00000000", "##.0000000", "###.000000",
                                          "####.00000", "#####.0000", "######.000", "#######.00",
                                          "########.0", "#########."};

int magnitudeRow(float value) {
  const float magnitude = std::fabs(value);
  int row = 0;
  for (float limit : kMagnitudeLimits) {
    if (magnitude < limit) break;
    ++row;
  }
  return row;
}

// The picture is chosen from the value as given; rounding may then carry the
// text across the limit (9.999999 shows as "10.00000"), which still fits.
QString autoFormat(float value, bool moveWindow, const char* title) {
  try {
    const int row = magnitudeRow(value);
    const std::string_view picture =
        moveWindow ? kAutoMove[row] : (value < 0 ? kAutoNegative[row] : kAutoPositive[row]);
    char buf[64];
    CharSink out(buf, sizeof buf);
    if (!formatNumberPicture(value, picture, out)) return {};
    return rightAligned(out, moveWindow ? 10 : 8);
  } catch (const std::exception& e) {
    try {
      (void)failError(QString::fromLocal8Bit(e.what()), QLatin1String(title));
    } catch (...) {
    }
    return {};
  } catch (...) {
    return {};
  }
}

// Sign-blank and plain forms share the digits; they differ in the sign of
// non-negative values and in the zero before the point.
template <typename T>
QString numberText(T value, int precision, bool signBlankForm) {
  try {
    Decimal d;
    if (!toDecimal(value, precision, d)) return {};
    char buf[kBufferSize];
    CharSink out(buf, sizeof buf);
    if (value < 0)
      out.put('-');
    else if (signBlankForm)
      out.put(' ');
    if (d.count == 0) {
      out.put('0');
    } else if (d.exponent < -4 || d.exponent >= precision) {
      out.put(d.digits[0]);
      if (d.count > 1) {
        out.put('.');
        out.put(std::string_view(d.digits + 1, static_cast<std::size_t>(d.count - 1)));
      }
      out.put('E');
      out.put(d.exponent < 0 ? '-' : '+');
      char exp[16];
      auto res = std::to_chars(exp, exp + sizeof exp, d.exponent < 0 ? -d.exponent : d.exponent);
      if (res.ptr - exp < 2) out.put('0');
      out.put(std::string_view(exp, static_cast<std::size_t>(res.ptr - exp)));
    } else if (d.exponent >= 0) {
      for (int power = d.exponent; power >= 0; --power) out.put(digitAt(d, power));
      if (d.count > d.exponent + 1) {
        out.put('.');
        out.put(std::string_view(d.digits + d.exponent + 1,
                                 static_cast<std::size_t>(d.count - d.exponent - 1)));
      }
    } else {
      if (!signBlankForm) out.put('0');
      out.put('.');
      out.putRepeated('0', -d.exponent - 1);
      out.put(std::string_view(d.digits, static_cast<std::size_t>(d.count)));
    }
    if (out.overflow()) return {};
    return latin1(out);
  } catch (...) {
    return {};
  }
}

QString integerText(long long value, bool signBlankForm) {
  try {
    char buf[32];
    char* p = buf;
    if (signBlankForm && value >= 0) *p++ = ' ';
    auto res = std::to_chars(p, buf + sizeof buf, value);
    if (res.ec != std::errc()) return {};
    return QString::fromLatin1(buf, static_cast<int>(res.ptr - buf));
  } catch (...) {
    return {};
  }
}

constexpr int kFloatDigits = 7;
constexpr int kDoubleDigits = 15;

}  // namespace

QString signBlank(float value) { return numberText(value, kFloatDigits, true); }
QString signBlank(double value) { return numberText(value, kDoubleDigits, true); }
QString signBlank(long long value) { return integerText(value, true); }

QString plainForm(float value) { return numberText(value, kFloatDigits, false); }
QString plainForm(double value) { return numberText(value, kDoubleDigits, false); }
QString plainForm(long long value) { return integerText(value, false); }

QString formatPicture(double value, QStringView picture) { return formatPictureOf(value, picture); }
QString formatPicture(float value, QStringView picture) { return formatPictureOf(value, picture); }

QString formatText(const QString& text, QStringView picture) {
  try {
    int width = 0;
    while (width < picture.size() && picture[width] == QLatin1Char('@')) ++width;
    if (width == 0) return text;
    const bool leftAligned = width < picture.size() && picture[width] == QLatin1Char('!');
    return leftAligned ? text.leftJustified(width, QLatin1Char(' '), false)
                       : text.rightJustified(width, QLatin1Char(' '), false);
  } catch (...) {
    return {};
  }
}

QString MiscAutoFormat(float value) { return autoFormat(value, false, "MiscAutoFormat"); }
QString MiscAutoFormatM(float value) { return autoFormat(value, true, "MiscAutoFormatM"); }

std::optional<double> typedDouble(const QString& text) {
  static const QRegularExpression number(
      QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
  const QString trimmed = text.trimmed();
  if (!number.match(trimmed).hasMatch()) return std::nullopt;
  bool ok = false;
  const double value = trimmed.toDouble(&ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<float> typedNumber(const QString& text) {
  const std::optional<double> value = typedDouble(text);
  if (!value) return std::nullopt;
  const float single = static_cast<float>(*value);
  if (!std::isfinite(single)) return std::nullopt;
  return single;
}

std::optional<long long> typedWholeNumber(const QString& text, long long low, long long high) {
  const std::optional<double> value = typedDouble(text);
  if (!value || std::trunc(*value) != *value) return std::nullopt;
  return roundedInteger(*value, low, high);
}

double typedLeadingNumber(const QString& text) { return leadingNumber(text); }

bool typedInRange(const QString& text, float low, float high) {
  const std::optional<float> v = typedNumber(text);
  return v && *v >= low && *v <= high;
}

namespace {

template <typename T>
QString storedText(T value) {
  if (std::isnan(value)) return QStringLiteral("NaN");
  if (std::isinf(value)) return value < 0 ? QStringLiteral("-Inf") : QStringLiteral("Inf");
  return plainForm(value);
}

}  // namespace

QString storedValueText(double value) { return storedText(value); }
QString storedValueText(float value) { return storedText(value); }

std::optional<long long> roundedInteger(double value, long long lowest, long long highest) {
  if (!std::isfinite(value)) return std::nullopt;
  const double whole = roundHalfAway(value);
  // -2^63 and 2^63 are exact doubles; the long long range is [-2^63, 2^63).
  constexpr double bound = 9223372036854775808.0;
  if (whole < -bound || whole >= bound) return std::nullopt;
  const auto n = static_cast<long long>(whole);
  if (n < lowest || n > highest) return std::nullopt;
  return n;
}

QString quotedExcerpt(const QString& text) {
  if (text.size() <= MaxQuotedLength) return text;
  const QLatin1String ellipsis("...");
  qsizetype keep = MaxQuotedLength - ellipsis.size();
  // Never split a character that takes two UTF-16 units.
  if (text.at(keep - 1).isHighSurrogate()) --keep;
  return text.left(keep) + ellipsis;
}

}  // namespace zalto
