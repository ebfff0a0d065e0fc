#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>

#include "base/numberforms.h"
#include "base/rounding.h"

// Every expected text below was worked out by hand from the formatting rules:
// shortest decimal of the value first, then decimal rounding with halves away
// from zero, then the picture's places.

namespace zalto {
namespace {

// ---------------------------------------------------------------------------
// Number pictures, double values

struct PictureCase {
  double value;
  const char* picture;
  const char* expected;
};

void PrintTo(const PictureCase& c, std::ostream* os) {
  *os << c.value << " with \"" << c.picture << "\" -> \"" << c.expected << "\"";
}

class NumberPictureTest : public ::testing::TestWithParam<PictureCase> {};

TEST_P(NumberPictureTest, FormatsValue) {
  const PictureCase& c = GetParam();
  EXPECT_EQ(formatPicture(c.value, QString::fromLatin1(c.picture)),
            QString::fromLatin1(c.expected));
}

// Each picture the program uses appears at least once.
constexpr PictureCase kPictureCases[] = {
    // "##.00": the shortest decimal 12.345 is rounded, not the binary value
    // (which lies just below 12.345).
    {12.345, "##.00", "12.35"},
    {-12.345, "##.00", "-12.35"},
    {0.0, "##.00", ".00"},
    {3.14159, "###.00", "3.14"},
    {999.5, "###.00", "999.50"},
    {999.999, "###.00", "1000.00"},
    // "#######.": whole number and point; "#" never cuts integer digits.
    {12345678.0, "#######.", "12345678."},
    {0.5, "#######.", "1."},
    {-0.5, "#######.", "-1."},
    {0.4, "#######.", "."},
    {-0.4, "#######.", "-."},
    {12.34, "######.0", "12.3"},
    {1234.5678, "#####.00", "1234.57"},
    {1.0005, "####.000", "1.001"},
    {0.00005, "###.0000", ".0001"},
    {0.123456, "##.00000", ".12346"},
    {-0.000001, "##.00000", "-.00000"},
    {0.5, "#.000000", ".500000"},
    {0.0, "#.000000", ".000000"},
    {0.12345678, ".0000000", ".1234568"},
    // No integer places, but the integer digit is still shown.
    {5.0, ".0000000", "5.0000000"},
    {1234.56789, "####.0000", "1234.5679"},
    {123456789.0, "#########.", "123456789."},
    {1234567.89, "########.0", "1234567.9"},
    {0.125, "#######.00", ".13"},
    {-0.125, "#######.00", "-.13"},
    {99.9995, "######.000", "100.000"},
    {65.4321, "#######.0000", "65.4321"},
    {-0.00004, "#####.0000", "-.0000"},
    {3.000005, "####.00000", "3.00001"},
    {0.0000005, "###.000000", ".000001"},
    {0.123456789, "##.0000000", ".1234568"},
    {0.05, "#.00000000", ".05000000"},
    {0.001, ".000000000", ".001000000"},
    {98765432109.0, "###########.", "98765432109."},
    {2.25, "##########.0", "2.3"},
    {-2.25, "##########.0", "-2.3"},
    {7.0, "#########.00", "7.00"},
    {-0.0005, "########.000", "-.001"},
    {1e-5, "######.00000", ".00001"},
    {42.5, "#####.000000", "42.500000"},
    {0.1, "####.0000000", ".1000000"},
    // Integer pictures: the "0" place shows a zero.
    {0.0, "#0", "0"},
    {7.5, "#0", "8"},
    {-7.5, "##0", "-8"},
    {0.4, "##0", "0"},
    {-0.4, "###0", "-0"},
    {123.4, "###0", "123"},
    {12345.0, "####0", "12345"},
    {99999.5, "#####0", "100000"},
    {1234567.4, "#######0", "1234567"},
    // Exponent pictures: one digit before the point when there is an integer
    // place, the exponent with its sign and at least two digits.
    {12345.0, "#.00e+00", "1.23e+04"},
    {0.0, "#.00e+00", ".00e+00"},
    {-9.995, "#.00e+00", "-1.00e+01"},
    {1e100, "#.00e+00", "1.00e+100"},
    {0.000123456, "#.0000e+00", "1.2346e-04"},
    {5.0, "#.0000e+00", "5.0000e+00"},
    // Two parts: the picture's own sign, a mantissa below one.
    {12345.0, "+.0000000e+00;-.0000000e+00", "+.1234500e+05"},
    {-0.00123, "+.0000000e+00;-.0000000e+00", "-.1230000e-02"},
    {0.0, "+.0000000e+00;-.0000000e+00", "+.0000000e+00"},
    {0.999999999, "+.0000000e+00;-.0000000e+00", "+.1000000e+01"},
    {-1e-30, "+.0000000e+00;-.0000000e+00", "-.1000000e-29"},
};

INSTANTIATE_TEST_SUITE_P(Table, NumberPictureTest, ::testing::ValuesIn(kPictureCases));

// ---------------------------------------------------------------------------
// Number pictures, float values: the float's own shortest decimal is rounded.

struct FloatPictureCase {
  float value;
  const char* picture;
  const char* expected;
};

void PrintTo(const FloatPictureCase& c, std::ostream* os) {
  *os << c.value << "f with \"" << c.picture << "\" -> \"" << c.expected << "\"";
}

class FloatNumberPictureTest : public ::testing::TestWithParam<FloatPictureCase> {};

TEST_P(FloatNumberPictureTest, FormatsValue) {
  const FloatPictureCase& c = GetParam();
  EXPECT_EQ(formatPicture(c.value, QString::fromLatin1(c.picture)),
            QString::fromLatin1(c.expected));
}

constexpr FloatPictureCase kFloatPictureCases[] = {
    {5e-7f, "#.000000", ".000001"},
    {0.0f, "#.000000", ".000000"},
    // 0.3f is 0.30000001192...: its shortest decimal is 0.3.
    {0.3f, "#.00000000", ".30000000"},
    // 2.675f lies just below 2.675; the decimal 2.675 rounds up.
    {2.675f, "##.00", "2.68"},
    {1.005f, "##.00", "1.01"},
    {-0.000001f, "##.00000", "-.00000"},
    {123456.7f, "#######.", "123457."},
    // 12345678 needs all eight digits as a float.
    {12345678.0f, "#######.", "12345678."},
};

INSTANTIATE_TEST_SUITE_P(Table, FloatNumberPictureTest, ::testing::ValuesIn(kFloatPictureCases));

TEST(NumberPicture, NegativeZeroCountsAsZero) {
  EXPECT_EQ(formatPicture(-0.0, u"#.000000"), QStringLiteral(".000000"));
  EXPECT_EQ(formatPicture(-0.0f, u"+.0000000e+00;-.0000000e+00"), QStringLiteral("+.0000000e+00"));
}

TEST(NumberPicture, NotFiniteOrNoPlacesGivesEmptyText) {
  EXPECT_TRUE(formatPicture(std::numeric_limits<double>::quiet_NaN(), u"####.000").isEmpty());
  EXPECT_TRUE(formatPicture(std::numeric_limits<float>::infinity(), u"####.000").isEmpty());
  EXPECT_TRUE(formatPicture(1.5, u"").isEmpty());
  EXPECT_TRUE(formatPicture(1.5, u"abc").isEmpty());
}

TEST(NumberPicture, HugeDoubleKeepsEveryIntegerDigit) {
  const QString text = formatPicture(1e300, u"#######.");
  ASSERT_EQ(text.size(), 302);
  EXPECT_TRUE(text.startsWith(QLatin1String("1000")));
  EXPECT_TRUE(text.endsWith(QLatin1String("000.")));
}

// ---------------------------------------------------------------------------
// Text pictures

struct TextPictureCase {
  const char* text;
  const char* picture;
  const char* expected;
};

void PrintTo(const TextPictureCase& c, std::ostream* os) {
  *os << "\"" << c.text << "\" with \"" << c.picture << "\" -> \"" << c.expected << "\"";
}

class TextPictureTest : public ::testing::TestWithParam<TextPictureCase> {};

TEST_P(TextPictureTest, AlignsText) {
  const TextPictureCase& c = GetParam();
  EXPECT_EQ(formatText(QString::fromLatin1(c.text), QString::fromLatin1(c.picture)),
            QString::fromLatin1(c.expected));
}

constexpr TextPictureCase kTextPictureCases[] = {
    {"x", "@@", " x"},
    {"Zalto", "@@@@@@@@", "   Zalto"},
    {"", "@@@", "   "},
    {"Zalto", "@@@@@@@@@@", "     Zalto"},
    // A longer text is never cut, either way.
    {"ABCDEFGHIJK", "@@@@@@@@@@", "ABCDEFGHIJK"},
    {"ab", "@@@@@@@@@@@@!", "ab          "},
    {"Standard 12", "@@@@@@@@@@@@@@@@!", "Standard 12     "},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "@@@@@@@@@@@@@@@@@@@@@@@@!", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
};

INSTANTIATE_TEST_SUITE_P(Table, TextPictureTest, ::testing::ValuesIn(kTextPictureCases));

// ---------------------------------------------------------------------------
// MiscAutoFormat (8 characters) and MiscAutoFormatM (10 characters)

struct AutoFormatCase {
  float value;
  const char* expected;
};

void PrintTo(const AutoFormatCase& c, std::ostream* os) {
  os->precision(9);
  *os << c.value << "f -> \"" << c.expected << "\"";
}

class MiscAutoFormatTest : public ::testing::TestWithParam<AutoFormatCase> {};
class MiscAutoFormatMTest : public ::testing::TestWithParam<AutoFormatCase> {};

TEST_P(MiscAutoFormatTest, PicksPictureByMagnitude) {
  EXPECT_EQ(MiscAutoFormat(GetParam().value), QString::fromLatin1(GetParam().expected));
}

TEST_P(MiscAutoFormatMTest, PicksPictureByMagnitude) {
  EXPECT_EQ(MiscAutoFormatM(GetParam().value), QString::fromLatin1(GetParam().expected));
}

// The float just below each limit: below 0.01f it reads 0.009999999, below
// 0.1f 0.09999999, below 1 0.99999994, below 10 9.999999, below 1e6 999999.94.
const float kBelowHundredth = std::nextafter(0.01f, 0.0f);
const float kBelowTenth = std::nextafter(0.1f, 0.0f);
const float kBelowOne = std::nextafter(1.0f, 0.0f);
const float kBelowTen = std::nextafter(10.0f, 0.0f);
const float kBelowMillion = std::nextafter(1e6f, 0.0f);

const AutoFormatCase kAutoFormatCases[] = {
    {0.0f, " .000000"},
    {12.5f, " 12.5000"},
    {-12.5f, " -12.500"},
    {123456.7f, " 123457."},
    // Below 0.01 and up to 1: "#.000000" / "##.00000".
    {0.005f, " .005000"},
    {-0.005f, " -.00500"},
    {0.0099f, " .009900"},
    {-0.0099f, " -.00990"},
    {0.01f, " .010000"},
    {-0.01f, " -.01000"},
    {0.099f, " .099000"},
    {-0.099f, " -.09900"},
    {0.1f, " .100000"},
    {-0.1f, " -.10000"},
    {0.999f, " .999000"},
    {-0.999f, " -.99900"},
    {-0.000001f, " -.00000"},
    // 1 to below 10: "##.00000" / "###.0000".
    {1.0f, " 1.00000"},
    {-1.0f, " -1.0000"},
    {9.99f, " 9.99000"},
    {-9.99f, " -9.9900"},
    // 10 to below 100: "###.0000" / "####.000".
    {10.0f, " 10.0000"},
    {-10.0f, " -10.000"},
    {99.9f, " 99.9000"},
    {-99.9f, " -99.900"},
    // 100 to below 1000: "####.000" / "#####.00".
    {100.0f, " 100.000"},
    {-100.0f, " -100.00"},
    {999.9f, " 999.900"},
    {-999.9f, " -999.90"},
    // 1000 to below 10000: "#####.00" / "######.0".
    {1000.0f, " 1000.00"},
    {-1000.0f, " -1000.0"},
    {9999.9f, " 9999.90"},
    {-9999.9f, " -9999.9"},
    // 10000 to below 100000: "######.0" / "#######.".
    {10000.0f, " 10000.0"},
    {-10000.0f, " -10000."},
    {99999.9f, " 99999.9"},
    {-99999.9f, "-100000."},
    // 100000 and above: "#######." for both signs; wider values are not cut.
    {100000.0f, " 100000."},
    {-100000.0f, "-100000."},
    {999999.0f, " 999999."},
    {-999999.0f, "-999999."},
    {1e6f, "1000000."},
    {-1e6f, "-1000000."},
    {12345678.0f, "12345678."},
};

INSTANTIATE_TEST_SUITE_P(Table, MiscAutoFormatTest, ::testing::ValuesIn(kAutoFormatCases));

const AutoFormatCase kAutoFormatMCases[] = {
    // Below 0.01: ".000000000"; with its sign the text takes 11 characters.
    {0.0f, ".000000000"},
    {0.005f, ".005000000"},
    {-0.005f, "-.005000000"},
    // 0.01 to below 0.1: "#.00000000".
    {0.01f, " .01000000"},
    {-0.01f, "-.01000000"},
    {0.099f, " .09900000"},
    {-0.099f, "-.09900000"},
    // 0.1 to below 1: "##.0000000".
    {0.1f, "  .1000000"},
    {-0.1f, " -.1000000"},
    // 1 to below 10: "###.000000".
    {1.0f, "  1.000000"},
    {-1.0f, " -1.000000"},
    {9.99f, "  9.990000"},
    // 10 to below 100: "####.00000".
    {10.0f, "  10.00000"},
    {-10.0f, " -10.00000"},
    {99.9f, "  99.90000"},
    // 100 to below 1000: "#####.0000".
    {100.0f, "  100.0000"},
    {-100.0f, " -100.0000"},
    {999.9f, "  999.9000"},
    // 1000 to below 10000: "######.000".
    {1000.0f, "  1000.000"},
    {-1000.0f, " -1000.000"},
    {9999.9f, "  9999.900"},
    // 10000 to below 100000: "#######.00".
    {10000.0f, "  10000.00"},
    {-10000.0f, " -10000.00"},
    {99999.9f, "  99999.90"},
    // 100000 to below 1000000: "########.0".
    {100000.0f, "  100000.0"},
    {-100000.0f, " -100000.0"},
    {123456.7f, "  123456.7"},
    {999999.0f, "  999999.0"},
    // 1000000 and above: "#########.".
    {1e6f, "  1000000."},
    {-1e6f, " -1000000."},
    {12345678.0f, " 12345678."},
};

INSTANTIATE_TEST_SUITE_P(Table, MiscAutoFormatMTest, ::testing::ValuesIn(kAutoFormatMCases));

// The picture comes from the value before rounding: a value just below a
// limit keeps the smaller range's picture even when its rounded text reaches
// the limit.
TEST(MiscAutoFormat, JustBelowEachLimitKeepsTheLowerPicture) {
  EXPECT_EQ(MiscAutoFormat(kBelowHundredth), QStringLiteral(" .010000"));
  EXPECT_EQ(MiscAutoFormatM(kBelowHundredth), QStringLiteral(".009999999"));
  EXPECT_EQ(MiscAutoFormatM(-kBelowHundredth), QStringLiteral("-.009999999"));

  EXPECT_EQ(MiscAutoFormat(kBelowTenth), QStringLiteral(" .100000"));
  EXPECT_EQ(MiscAutoFormatM(kBelowTenth), QStringLiteral(" .09999999"));

  EXPECT_EQ(MiscAutoFormat(kBelowOne), QStringLiteral("1.000000"));
  EXPECT_EQ(MiscAutoFormat(-kBelowOne), QStringLiteral("-1.00000"));
  EXPECT_EQ(MiscAutoFormatM(kBelowOne), QStringLiteral("  .9999999"));
  EXPECT_EQ(MiscAutoFormatM(-kBelowOne), QStringLiteral(" -.9999999"));

  EXPECT_EQ(MiscAutoFormat(kBelowMillion), QStringLiteral("1000000."));
  EXPECT_EQ(MiscAutoFormatM(kBelowMillion), QStringLiteral("  999999.9"));
}

TEST(MiscAutoFormat, RoundingAcrossTenUsesThePictureBelowTen) {
  ASSERT_EQ(kBelowTen, 9.999999f);
  // "##.00000" and "###.0000" (the pictures below 10) round it up to ten.
  EXPECT_EQ(MiscAutoFormat(9.999999f), QStringLiteral("10.00000"));
  EXPECT_EQ(MiscAutoFormat(-9.999999f), QStringLiteral("-10.0000"));
  // "###.000000" keeps all its digits.
  EXPECT_EQ(MiscAutoFormatM(9.999999f), QStringLiteral("  9.999999"));
  EXPECT_EQ(MiscAutoFormatM(-9.999999f), QStringLiteral(" -9.999999"));
}

TEST(MiscAutoFormat, NegativeZeroAndNotFinite) {
  EXPECT_EQ(MiscAutoFormat(-0.0f), QStringLiteral(" .000000"));
  EXPECT_EQ(MiscAutoFormatM(-0.0f), QStringLiteral(".000000000"));
  EXPECT_TRUE(MiscAutoFormat(std::numeric_limits<float>::quiet_NaN()).isEmpty());
  EXPECT_TRUE(MiscAutoFormat(-std::numeric_limits<float>::infinity()).isEmpty());
  EXPECT_TRUE(MiscAutoFormatM(std::numeric_limits<float>::infinity()).isEmpty());
}

// ---------------------------------------------------------------------------
// Sign-blank and plain forms

struct FloatFormCase {
  float value;
  const char* signBlank;
  const char* plain;
};

struct DoubleFormCase {
  double value;
  const char* signBlank;
  const char* plain;
};

void PrintTo(const FloatFormCase& c, std::ostream* os) {
  *os << c.value << "f -> \"" << c.signBlank << "\" / \"" << c.plain << "\"";
}
void PrintTo(const DoubleFormCase& c, std::ostream* os) {
  *os << c.value << " -> \"" << c.signBlank << "\" / \"" << c.plain << "\"";
}

class SignBlankFloatTest : public ::testing::TestWithParam<FloatFormCase> {};
class SignBlankDoubleTest : public ::testing::TestWithParam<DoubleFormCase> {};

TEST_P(SignBlankFloatTest, WritesBothForms) {
  EXPECT_EQ(signBlank(GetParam().value), QString::fromLatin1(GetParam().signBlank));
  EXPECT_EQ(plainForm(GetParam().value), QString::fromLatin1(GetParam().plain));
}

TEST_P(SignBlankDoubleTest, WritesBothForms) {
  EXPECT_EQ(signBlank(GetParam().value), QString::fromLatin1(GetParam().signBlank));
  EXPECT_EQ(plainForm(GetParam().value), QString::fromLatin1(GetParam().plain));
}

// Single precision: exponent form below 1E-04 and from 1E+07 on; at most
// seven significant digits.
constexpr FloatFormCase kFloatFormCases[] = {
    {0.0f, " 0", "0"},
    {-0.0f, " 0", "0"},
    {6.09f, " 6.09", "6.09"},
    {-6.09f, "-6.09", "-6.09"},
    {0.5f, " .5", "0.5"},
    {-0.25f, "-.25", "-0.25"},
    {3.0f, " 3", "3"},
    {123.456f, " 123.456", "123.456"},
    {1e8f, " 1E+08", "1E+08"},
    {-1e8f, "-1E+08", "-1E+08"},
    {1.5e-5f, " 1.5E-05", "1.5E-05"},
    {-1.5e-5f, "-1.5E-05", "-1.5E-05"},
    {1e38f, " 1E+38", "1E+38"},
    // The limits: 1E-04 and 9999999 still plain, 1E-05 and 1E+07 not.
    {0.0001f, " .0001", "0.0001"},
    {-0.0001f, "-.0001", "-0.0001"},
    {0.00001f, " 1E-05", "1E-05"},
    {1e6f, " 1000000", "1000000"},
    {9999999.0f, " 9999999", "9999999"},
    {1e7f, " 1E+07", "1E+07"},
    // Floats whose shortest decimal needs eight digits are cut to seven.
    {12345678.0f, " 1.234568E+07", "1.234568E+07"},
    {3.14159274f, " 3.141593", "3.141593"},
    {1.0000001f, " 1", "1"},
};

INSTANTIATE_TEST_SUITE_P(Table, SignBlankFloatTest, ::testing::ValuesIn(kFloatFormCases));

// Double precision: exponent form below 1E-04 and from 1E+15 on; at most 15
// significant digits.
const DoubleFormCase kDoubleFormCases[] = {
    {0.0, " 0", "0"},
    {0.5, " .5", "0.5"},
    {-0.25, "-.25", "-0.25"},
    {6.09, " 6.09", "6.09"},
    {1e8, " 100000000", "100000000"},
    {1.5e-5, " 1.5E-05", "1.5E-05"},
    {0.0001, " .0001", "0.0001"},
    {999999999999999.0, " 999999999999999", "999999999999999"},
    {1e15, " 1E+15", "1E+15"},
    {-1e15, "-1E+15", "-1E+15"},
    {1e100, " 1E+100", "1E+100"},
    {1e-300, " 1E-300", "1E-300"},
    {123456.7, " 123456.7", "123456.7"},
    // 0.30000000000000004 needs 17 digits; at 15 it is 0.3.
    {0.1 + 0.2, " .3", "0.3"},
    {1.0 / 3.0, " .333333333333333", "0.333333333333333"},
    // The float 0.1 widened to double shows its binary error.
    {static_cast<double>(0.1f), " .100000001490116", "0.100000001490116"},
};

INSTANTIATE_TEST_SUITE_P(Table, SignBlankDoubleTest, ::testing::ValuesIn(kDoubleFormCases));

TEST(SignBlank, IntegersHaveNoPoint) {
  EXPECT_EQ(signBlank(3), QStringLiteral(" 3"));
  EXPECT_EQ(signBlank(-3), QStringLiteral("-3"));
  EXPECT_EQ(signBlank(0), QStringLiteral(" 0"));
  EXPECT_EQ(signBlank(static_cast<int16_t>(-32768)), QStringLiteral("-32768"));
  EXPECT_EQ(signBlank(1234567890123LL), QStringLiteral(" 1234567890123"));
  EXPECT_EQ(plainForm(3), QStringLiteral("3"));
  EXPECT_EQ(plainForm(-3), QStringLiteral("-3"));
  EXPECT_EQ(plainForm(static_cast<int16_t>(32767)), QStringLiteral("32767"));
}

TEST(SignBlank, NotFiniteGivesEmptyText) {
  EXPECT_TRUE(signBlank(std::numeric_limits<float>::quiet_NaN()).isEmpty());
  EXPECT_TRUE(signBlank(std::numeric_limits<double>::infinity()).isEmpty());
  EXPECT_TRUE(plainForm(-std::numeric_limits<double>::infinity()).isEmpty());
}

// The version in the welcome line: two blanks stand before 6.09.
TEST(SignBlank, VersionInWelcomeLine) {
  EXPECT_EQ(QStringLiteral(" v. ") + signBlank(6.09f), QStringLiteral(" v.  6.09"));
}

TEST(TypedNumber, ReadsWholeDecimalNumbersOnly) {
  struct Case {
    const char* text;
    std::optional<float> value;
  };
  const Case cases[] = {
      {" 12.5", 12.5f},      {"-.25", -0.25f},       {"123457.", 123457.0f},
      {"1.5E-05", 1.5e-5f},  {"+3", 3.0f},           {"0", 0.0f},
      {"", std::nullopt},    {"   ", std::nullopt},  {"abc", std::nullopt},
      {"12x", std::nullopt}, {"1,5", std::nullopt},  {"1e", std::nullopt},
      {"inf", std::nullopt}, {"nan", std::nullopt},  {"1e50", std::nullopt},
      {".", std::nullopt},   {"0x10", std::nullopt}, {"1.5.2", std::nullopt},
      {"- 3", std::nullopt}, {"\t-7\n", -7.0f},
  };
  for (const Case& c : cases) EXPECT_EQ(typedNumber(c.text), c.value) << c.text;
}

TEST(TypedNumber, InRangeIncludesBothEnds) {
  EXPECT_TRUE(typedInRange(" 10", 10.0f, 10000.0f));
  EXPECT_TRUE(typedInRange("1e4", 10.0f, 10000.0f));
  EXPECT_FALSE(typedInRange("9.99", 10.0f, 10000.0f));
  EXPECT_FALSE(typedInRange("ten", 10.0f, 10000.0f));
}

// The same text rule in double precision, as a whole number in a range, and
// the lenient leading-number reading some boxes keep.
TEST(TypedNumber, TheFamilyReadsOneTextRule) {
  const struct {
    const char* text;
    std::optional<double> wide;
    std::optional<long long> whole;  // within -32768 to 32767
    double leading;
  } cases[] = {
      {" 12", 12.0, 12, 12.0},
      {"+3", 3.0, 3, 3.0},
      {"-40", -40.0, -40, -40.0},
      {"1e2", 100.0, 100, 100.0},
      {"2.0", 2.0, 2, 2.0},
      {"2.5", 2.5, std::nullopt, 2.5},
      {"70000", 70000.0, std::nullopt, 70000.0},  // beyond a 16-bit box
      {"123456789.25", 123456789.25, std::nullopt, 123456789.25},
      {"1e50", 1e50, std::nullopt, 1e50},  // beyond single, within double
      {"12 abc", std::nullopt, std::nullopt, 12.0},
      {"abc", std::nullopt, std::nullopt, 0.0},
      {"", std::nullopt, std::nullopt, 0.0},
      {"nan", std::nullopt, std::nullopt, 0.0},
      {"inf", std::nullopt, std::nullopt, 0.0},
      {"1e400", std::nullopt, std::nullopt, HUGE_VAL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(typedDouble(c.text), c.wide);
    EXPECT_EQ(typedWholeNumber(c.text, -32768, 32767), c.whole);
    EXPECT_EQ(typedLeadingNumber(c.text), c.leading);
  }
}

// ---- values from outside ----

TEST(StoredValues, ShowAsTheyAre) {
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(storedValueText(1e30f), QStringLiteral("1E+30"));
  EXPECT_EQ(storedValueText(-2.5f), QStringLiteral("-2.5"));
  EXPECT_EQ(storedValueText(inf), QStringLiteral("Inf"));
  EXPECT_EQ(storedValueText(-inf), QStringLiteral("-Inf"));
  EXPECT_EQ(storedValueText(std::numeric_limits<double>::quiet_NaN()), QStringLiteral("NaN"));
}

TEST(StoredValues, BecomeIntegersOnlyWhenTheyFit) {
  constexpr long long lo = std::numeric_limits<long long>::min();
  constexpr long long hi = std::numeric_limits<long long>::max();
  const struct {
    double value;
    long long lowest, highest;
    std::optional<long long> expected;
  } cases[] = {
      {2.5, lo, hi, 3},
      {-2.5, lo, hi, -3},
      {1e30, lo, hi, std::nullopt},
      {-1e30, lo, hi, std::nullopt},
      {9223372036854775808.0, lo, hi, std::nullopt},  // 2^63
      {-9223372036854775808.0, lo, hi, lo},
      {std::numeric_limits<double>::infinity(), lo, hi, std::nullopt},
      {std::numeric_limits<double>::quiet_NaN(), lo, hi, std::nullopt},
      {32767.4, -32768, 32767, 32767},
      {32767.5, -32768, 32767, std::nullopt},
      {-32768.5, -32768, 32767, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(roundedInteger(c.value, c.lowest, c.highest), c.expected);
  }
}

// The three rules side by side at the halves, either side of them and on
// both signs: they differ only where a value is exactly a half.
TEST(Rounding, ThreeRulesDifferOnlyAtTheHalves) {
  struct Case {
    double value, halfEven, halfUp, halfAway;
  };
  const Case cases[] = {
      {0.5, 0.0, 1.0, 1.0},         {1.5, 2.0, 2.0, 2.0},
      {2.5, 2.0, 3.0, 3.0},         {-0.5, -0.0, 0.0, -1.0},
      {-1.5, -2.0, -1.0, -2.0},     {-2.5, -2.0, -2.0, -3.0},
      {0.49, 0.0, 0.0, 0.0},        {0.51, 1.0, 1.0, 1.0},
      {-0.51, -1.0, -1.0, -1.0},    {-0.49, -0.0, 0.0, -0.0},
      {3.0, 3.0, 3.0, 3.0},         {-3.0, -3.0, -3.0, -3.0},
      {359.5, 360.0, 360.0, 360.0}, {-359.5, -360.0, -359.0, -360.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(roundHalfEven(c.value), c.halfEven);
    EXPECT_EQ(roundHalfUp(static_cast<float>(c.value)), static_cast<float>(c.halfUp));
    EXPECT_EQ(roundHalfAway(c.value), c.halfAway);
  }
  // The largest float below a half: a float sum would round it up to 1.
  EXPECT_EQ(roundHalfUp(std::nextafter(0.5f, 0.0f)), 0.0f);
  EXPECT_TRUE(std::isnan(roundHalfEven(std::nan(""))));
  EXPECT_EQ(roundHalfEven(1e300), 1e300);
}

TEST(QuotedExcerpt, CutsLongTextsWithAnEllipsis) {
  const QString fits(MaxQuotedLength, QLatin1Char('a'));
  EXPECT_EQ(quotedExcerpt(fits), fits);
  EXPECT_EQ(quotedExcerpt(QString()), QString());
  const QString huge = QString(1 << 20, QLatin1Char('b'));
  const QString cut = quotedExcerpt(huge);
  EXPECT_EQ(cut.size(), MaxQuotedLength);
  EXPECT_EQ(cut, huge.left(MaxQuotedLength - 3) + QStringLiteral("..."));
  // A character of two UTF-16 units is kept whole or not at all.
  const QString wide = QString(MaxQuotedLength - 4, QLatin1Char('c')) +
                       QString::fromUcs4(U"\U0001F600\U0001F600\U0001F600");
  EXPECT_EQ(quotedExcerpt(wide), QString(MaxQuotedLength - 4, QLatin1Char('c')) + "...");
}

}  // namespace
}  // namespace zalto
