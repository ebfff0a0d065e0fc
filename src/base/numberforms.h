#pragma once
// How numbers become text: the sign-blank and plain forms of messages and log
// lines, the picture formats of fixed-width fields, and the magnitude-chosen
// position formats of the main window and the move windows.
//
// All of them are locale-free. A value that is not finite, a picture without
// a digit place or the point, or an unexpected error gives empty text; none
// of them throws.

#include <QString>
#include <QStringView>
#include <cstdint>
#include <limits>
#include <optional>

namespace zalto {

// Sign-blank form: a leading blank for non-negative values, "-" otherwise;
// shortest decimal digits (7 significant for single, 15 for double), no zero
// before the point, exponent form ("1E+08") when too large or too small.
QString signBlank(float value);
QString signBlank(double value);
QString signBlank(long long value);
inline QString signBlank(int value) { return signBlank(static_cast<long long>(value)); }
inline QString signBlank(int16_t value) { return signBlank(static_cast<long long>(value)); }

// Plain form: the same digits without the leading blank and with a zero
// before the point ("0.5", "-0.25").
QString plainForm(float value);
QString plainForm(double value);
QString plainForm(long long value);
inline QString plainForm(int value) { return plainForm(static_cast<long long>(value)); }
inline QString plainForm(int16_t value) { return plainForm(static_cast<long long>(value)); }

// A number picture ("####.000", "#0", "#.00e+00", "+.0000000e+00;-.0000000e+00").
// A float is first turned into its shortest decimal, then rounded in decimal,
// halves away from zero. A negative value that rounds to zero keeps its "-"
// ("-.00000"); -0.0 counts as zero.
QString formatPicture(double value, QStringView picture);
QString formatPicture(float value, QStringView picture);

// A text picture: "@@@@@@@@" right-aligns in 8 characters, "@@@@@@@@@@@@!"
// left-aligns in 12; a longer text is never cut.
QString formatText(const QString& text, QStringView picture);

// Picture chosen by magnitude, right-aligned in 8 (MiscAutoFormat) or 10
// (MiscAutoFormatM) characters.
QString MiscAutoFormat(float value);
QString MiscAutoFormatM(float value);

// A number as the operator types it into a box: blanks around it, an
// optional sign, digits with at most one point, an optional exponent; never
// the locale's separators, hexadecimal, "inf" or "nan". nullopt for any other
// text and for a value beyond the single range.
std::optional<float> typedNumber(const QString& text);
// The same, true only for a number within low to high (both included).
bool typedInRange(const QString& text, float low, float high);
// The same rule kept in double precision, for a field scaled before it is
// stored; nullopt beyond the double range.
std::optional<double> typedDouble(const QString& text);
// The same rule for a whole number ("12", "+3", "1e2") within low to high;
// nullopt for a fraction and for any other text.
std::optional<long long> typedWholeNumber(const QString& text, long long low, long long high);
// The lenient reading some boxes keep: the leading number of the text, the
// rest ignored, 0 when there is none ("12 abc" reads 12, "abc" 0), as the
// settings files are read (leadingNumber).
double typedLeadingNumber(const QString& text);

// A number read from a file or a database, shown as it is: the plain form,
// or "Inf", "-Inf" or "NaN" where that has no digits.
QString storedValueText(double value);
QString storedValueText(float value);

// The nearest integer to value (halves away from zero) when value is finite
// and that integer lies within [lowest, highest]; std::nullopt otherwise.
// Every value from outside passes here before it becomes an integer: a
// conversion of one beyond the type's range is undefined.
std::optional<long long> roundedInteger(double value,
                                        long long lowest = std::numeric_limits<long long>::min(),
                                        long long highest = std::numeric_limits<long long>::max());

// Text from a file quoted into a message, cut to at most MaxQuotedLength
// characters: a longer one keeps its start and ends with "...". A box that
// lays out a megabyte-long line holds the program for seconds.
inline constexpr int MaxQuotedLength = 120;
QString quotedExcerpt(const QString& text);

}  // namespace zalto
