// The CSV writer: quoting, and text cells that a spreadsheet shows as text.
#include <gtest/gtest.h>

#include "base/csv.h"
#include "filetesting.h"

namespace zalto {
namespace {

TEST(Csv, TextCellsAreQuotedWhereNeededAndNeverReadAsFormulas) {
  const std::pair<QString, QString> cases[] = {
      {"quartz", "quartz"},
      {"", ""},
      {"Rim, dark", "\"Rim, dark\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\r\nlines", "\"two\r\nlines\""},
      {"=SUM(A1:A9)", "'=SUM(A1:A9)"},
      {"+41 22", "'+41 22"},
      {"-x", "'-x"},
      {"@cmd", "'@cmd"},
      {"\tlead", "'\tlead"},
      {"\rlead", "\"'\rlead\""},
      {"=1,2", "\"'=1,2\""},
      {"a=b", "a=b"},
      {" =x", " =x"},
  };
  for (const auto& [text, cell] : cases) {
    SCOPED_TRACE(text.toStdString());
    EXPECT_EQ(csvText(text), cell);
  }
}

// A row of text and number cells reads back as the texts (each guarded one
// with its apostrophe) and the numbers unchanged.
TEST(Csv, ARowReadsBackCellForCell) {
  const QString row =
      csvRow({csvText("=cmd"), QStringLiteral("-12.5"), csvText("a, \"b\""), QStringLiteral("0")});
  EXPECT_TRUE(row.endsWith(QStringLiteral("\r\n")));
  const auto read = test::parseCsv(row + row);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0], (std::vector<QString>{"'=cmd", "-12.5", "a, \"b\"", "0"}));
  EXPECT_EQ(read[1], read[0]);
}

}  // namespace
}  // namespace zalto
