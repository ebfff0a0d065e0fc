#include <gtest/gtest.h>

#include "app/inifile.h"

namespace zalto::test {
namespace {

TEST(IniFile, SectionsAndKeysMatchWithoutRegardToCase) {
  const IniFile ini = IniFile::fromText(
      "; comment\r\n[ZALTO]\r\nFormMAIN=12\r\nformmove = 7 trailing\r\n[Other]\r\nFormMAIN=3\n");
  EXPECT_EQ(ini.integer("zalto", "FORMMAIN", 1), 12);
  EXPECT_EQ(ini.integer("Zalto", "FormMOVE", 1), 7);
  EXPECT_EQ(ini.integer("other", "formmain", 1), 3);
  EXPECT_EQ(ini.integer("ZALTO", "FormMissing", 5), 5);
  EXPECT_EQ(ini.integer("Missing", "FormMAIN", 4), 4);
  EXPECT_EQ(ini.text("ZALTO", "FormMOVE", "x"), "7 trailing");
}

TEST(IniFile, LeadingIntegerRule) {
  const struct {
    const char* text;
    long long value;
  } cases[] = {{"42", 42}, {"-7abc", -7}, {"+3", 3}, {"  15 ", 15}, {"abc", 0}, {"", 0}, {"-", 0}};
  for (const auto& c : cases) EXPECT_EQ(leadingInteger(c.text), c.value) << c.text;
}

TEST(IniFile, TextValuesAreCutAt254Characters) {
  const IniFile ini = IniFile::fromText("[S]\nK=" + QString(300, 'a') + "\n");
  EXPECT_EQ(ini.text("S", "K", "").size(), 254);
}

TEST(IniFile, AMissingFileIsReported) { EXPECT_FALSE(IniFile::load("/nonexistent/x.ini")); }

}  // namespace
}  // namespace zalto::test
