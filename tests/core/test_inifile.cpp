/*
 * Tests the INI reader. A parameterised suite feeds small byte buffers through IniFile::fromBytes
 * and checks value() for one section and key, which gives the string or nullopt. Separate tests
 * cover the integer() and text() fallbacks, the free leadingInteger and leadingNumber parsers, the
 * 254-character cut on text values, and that load on a nonexistent path tests false.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "base/inifile.h"

namespace zalto::test {
namespace {

// One look-up in one small file: the value, or nullopt for "missing".
struct LookupCase {
  const char* name;
  QByteArray bytes;
  const char* section;
  const char* key;
  // nullopt means value() must report the key as absent, while an empty string means the key is
  // present with nothing after the '='.
  std::optional<QString> expected;
};

// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

class IniLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(IniLookup, GivesTheValueOrMissing) {
  const LookupCase& c = GetParam();
  const IniFile ini = IniFile::fromBytes(c.bytes);
  // The name is streamed because the generated test names are only indices.
  EXPECT_EQ(ini.value(QLatin1String(c.section), QLatin1String(c.key)), c.expected) << c.name;
}

// A named nullopt, so table rows read "missing" rather than an empty optional that is easy to
// confuse with "".
const std::optional<QString> missing;

// Each instance is named by its position in the list, and PrintTo supplies the readable label.
INSTANTIATE_TEST_SUITE_P(
    Semantics, IniLookup,
    ::testing::Values(
        LookupCase{"case of names", "[General]\nKiloVolts=20\n", "GENERAL", "kilovolts", "20"},
        LookupCase{"blanks and tabs", "  [ General ]  \n\t KiloVolts \t=\t 20 \t\n", "general",
                   "KiloVolts", "20"},
        LookupCase{"double quotes", "[S]\nK=\" a b \"\n", "S", "K", " a b "},
        LookupCase{"single quotes", "[S]\nK='x'\n", "S", "K", "x"},
        LookupCase{"unmatched quotes stay", "[S]\nK=\"x'\n", "S", "K", "\"x'"},
        LookupCase{"inner quotes stay", "[S]\nK=\"a\"b\"\n", "S", "K", "a\"b"},
        LookupCase{"a lone quote stays", "[S]\nK=\"\n", "S", "K", "\""},
        LookupCase{"inline text is the value", "[Serial]\nParity=N ; none\n", "Serial", "Parity",
                   "N ; none"},
        LookupCase{"comment line", "[S]\n;K=5\n", "S", "K", missing},
        LookupCase{"indented comment line", "[S]\n  ;K=5\n", "S", "K", missing},
        LookupCase{"first section of a name", "[S]\nA=1\n[T]\nB=0\n[s]\nA=2\nB=3\n", "S", "A", "1"},
        LookupCase{"later duplicate section unsearched", "[S]\nA=1\n[T]\n[S]\nB=3\n", "S", "B",
                   missing},
        LookupCase{"first key wins", "[S]\nA=1\na=2\n", "S", "A", "1"},
        LookupCase{"byte-order mark", "\xEF\xBB\xBF[S]\nA=1\n", "S", "A", "1"},
        LookupCase{"CR LF", "[S]\r\nA=1\r\nB=2\r\n", "S", "A", "1"},
        LookupCase{"no final line end", "[S]\nA=1", "S", "A", "1"},
        LookupCase{"Ctrl-Z at the end", "[S]\nA=1\x1A", "S", "A", "1"},
        LookupCase{"line without =", "[S]\nA\nA=2\n", "S", "A", missing},
        LookupCase{"before the first section", "A=1\n[S]\nB=2\n", "S", "A", missing},
        LookupCase{"empty value is present", "[S]\nA=\n", "S", "A", ""},
        LookupCase{"missing section", "[S]\nA=1\n", "T", "A", missing},
        LookupCase{"text after the last ]", "[S] ; c\nA=1\n", "S", "A", "1"},
        LookupCase{"name up to the last ]", "[S]x]\nA=1\n", "S]x", "A", "1"},
        LookupCase{"value keeps its = signs", "[S]\nA=b=c\n", "S", "A", "b=c"},
        LookupCase{"UTF-8", "[S]\nA=caf\xC3\xA9\n", "S", "A", QStringLiteral("caf\u00E9")},
        LookupCase{"Latin-1 when not UTF-8", "[S]\nA=caf\xE9\n", "S", "A",
                   QStringLiteral("caf\u00E9")}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(IniFile, SectionsAndKeysMatchWithoutRegardToCase) {
  const IniFile ini = IniFile::fromText(
      "; comment\r\n[ZALTO]\r\nFormMAIN=12\r\nformmove = 7 trailing\r\n[Other]\r\nFormMAIN=3\n");
  EXPECT_EQ(ini.integer("zalto", "FORMMAIN", 1), 12);
  // The key was written "formmove = 7 trailing", so spaces around '=' are trimmed and integer()
  // takes only the leading 7.
  EXPECT_EQ(ini.integer("Zalto", "FormMOVE", 1), 7);
  EXPECT_EQ(ini.integer("other", "formmain", 1), 3);
  EXPECT_EQ(ini.integer("ZALTO", "FormMissing", 5), 5);
  EXPECT_EQ(ini.integer("Missing", "FormMAIN", 4), 4);
  // text() returns the whole trimmed value, including what follows the number.
  EXPECT_EQ(ini.text("ZALTO", "FormMOVE", "x"), "7 trailing");
}

TEST(IniFile, IntegersFollowTheLeadingIntegerRuleAndEmptyGivesTheFallback) {
  const IniFile ini =
      IniFile::fromText("[S]\nPt=12 pt\nHalf=1.5\nHex=0x240\nEmpty=\nWord=yes\nNone\n");
  EXPECT_EQ(ini.integer("S", "Pt", 9), 12);
  EXPECT_EQ(ini.integer("S", "Half", 9), 1);
  EXPECT_EQ(ini.integer("S", "Hex", 9), 0);  // decimal only
  EXPECT_EQ(ini.integer("S", "Empty", 9), 9);
  EXPECT_EQ(ini.integer("S", "Word", 9), 0);
  // The "None" line has no '=', so the key does not exist.
  EXPECT_EQ(ini.integer("S", "None", 9), 9);
}

TEST(IniFile, LeadingIntegerRule) {
  const struct {
    const char* text;
    long long value;
  } cases[] = {{"42", 42}, {"-7abc", -7}, {"+3", 3}, {"  15 ", 15},
               {"abc", 0}, {"", 0},       {"-", 0},  {"\t-12", -12}};
  for (const auto& c : cases) EXPECT_EQ(leadingInteger(c.text), c.value) << c.text;
  // Far beyond any setting, still beyond 32 bits rather than wrapped.
  EXPECT_GT(leadingInteger("99999999999999999999999999"), 1LL << 32);
  EXPECT_LT(leadingInteger("-99999999999999999999999999"), -(1LL << 32));
}

TEST(IniFile, LeadingNumberRule) {
  const struct {
    const char* text;
    double value;
  } cases[] = {{"0.2 s", 0.2}, {"0,5", 0.0},    {"  -1.5e2x", -150.0},
               {".5", 0.5},    {"abc", 0.0},    {"1e", 1.0},
               {"1e+", 1.0},   {"-", 0.0},      {"1E-3", 0.001},
               {"+3.", 3.0},   {"-.25", -0.25}, {".", 0.0},
               {"2.5.1", 2.5}, {"1 2", 1.0},    {"", 0.0},
               {"7d2", 7.0}};
  // For example, "1e+" gives 1.0 because an exponent with no digits is not consumed, and "0,5"
  // gives 0 because a comma is not a decimal point.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(leadingNumber(c.text), c.value) << c.text;
  // An exponent too large overflows to infinity, and one too small underflows to zero.
  EXPECT_TRUE(std::isinf(leadingNumber("1e999")));
  EXPECT_EQ(leadingNumber("1e-99999999"), 0.0);
}

TEST(IniFile, TextValuesAreCutAt254CharactersAfterTheQuotesGo) {
  const IniFile ini =
      IniFile::fromText("[S]\nK=" + QString(300, 'a') + "\nQ=\"" + QString(254, 'b') + "\"\n");
  // 300 'a' characters come back as 254.
  EXPECT_EQ(ini.text("S", "K", "").size(), 254);
  // The quotes are removed before the cut, so all 254 'b' characters survive even though the raw
  // value is 256 long.
  EXPECT_EQ(ini.text("S", "Q", ""), QString(254, 'b'));
  EXPECT_EQ(ini.text("S", "Missing", "fallback"), "fallback");
}

// load gives something that tests false when the path cannot be opened.
TEST(IniFile, AMissingFileIsReported) { EXPECT_FALSE(IniFile::load("/nonexistent/x.ini")); }

}  // namespace
}  // namespace zalto::test
