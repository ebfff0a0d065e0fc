// The free-format field reader: separators, quoting, comments, row ends and
// the errors a caller turns into its box.
#include <gtest/gtest.h>

#include "config/fieldreader.h"
#include "shellfixture.h"

namespace zalto {
namespace {

using Kind = FieldError::Kind;

TEST(FieldReaderTest, NumbersEndAtBlankCommaOrLineEnd) {
  // Blanks, tabs and commas all separate values. Blanks around a comma count as a single
  // separator, so "1 , 2" gives two values, and "\r\n" ends the row.
  FieldReader r(QStringLiteral("1 , 2,3   4\t5\r\n"));
  ASSERT_TRUE(r.nextRow());
  for (int expected = 1; expected <= 5; ++expected) {
    const auto v = r.readInt();
    ASSERT_TRUE(v) << expected;
    EXPECT_EQ(*v, expected);
  }
  // endRow gives back whatever is left on the row; here that is nothing.
  EXPECT_EQ(r.endRow(), QString());
  EXPECT_TRUE(r.atEnd());
}

TEST(FieldReaderTest, QuotedTextKeepsCommasAndBlanksUnquotedRunsToComma) {
  // A quoted field keeps its commas and doubled blanks. Unquoted text runs up to the comma with
  // its trailing blanks dropped, and "" reads as an empty string.
  FieldReader r(QStringLiteral("  \"a, b  c\"  plain text  , \"\" ,last\n"));
  ASSERT_TRUE(r.nextRow());
  EXPECT_EQ(r.readText(), QStringLiteral("a, b  c"));
  EXPECT_EQ(r.readText(), QStringLiteral("plain text"));
  EXPECT_EQ(r.readText(), QString());
  EXPECT_EQ(r.readText(), QStringLiteral("last"));
}

TEST(FieldReaderTest, RestOfTheRowIsACommentAndTheNextRowStartsOnTheNextLine) {
  FieldReader r(QStringLiteral("\"SP1\"  -2.5  \"Motor Labels\" and more\r\n7 8\r\n"));
  ASSERT_TRUE(r.nextRow());
  EXPECT_EQ(r.readText(), QStringLiteral("SP1"));
  EXPECT_EQ(r.readReal(), -2.5f);
  // The unread rest of the row comes back as one string without the line end. This is how rows
  // carry trailing comments.
  EXPECT_EQ(r.endRow(), QStringLiteral("\"Motor Labels\" and more"));
  ASSERT_TRUE(r.nextRow());
  // line() counts from 1.
  EXPECT_EQ(r.line(), 2);
  EXPECT_EQ(r.readInt(), 7);
  // The row is left with a value unread: the next row still starts on line 3.
  EXPECT_FALSE(r.nextRow());
  EXPECT_EQ(r.error().kind, Kind::EndOfFile);
  EXPECT_EQ(r.error().line, 3);
}

TEST(FieldReaderTest, ARowWithTooFewValuesFailsOnItsOwnLine) {
  FieldReader r(QStringLiteral("1 2\n3 4\n"));
  ASSERT_TRUE(r.nextRow());
  EXPECT_EQ(r.readInt(), 1);
  EXPECT_EQ(r.readInt(), 2);
  EXPECT_FALSE(r.readInt());
  EXPECT_EQ(r.error().kind, Kind::MissingValue);
  EXPECT_EQ(r.error().line, 1);
  // describe puts two spaces before the line number and ends with the file name it is given.
  EXPECT_EQ(r.error().describe(QStringLiteral("/a/MOTORS.DAT")),
            QStringLiteral("Missing value on line  1 in /a/MOTORS.DAT"));
}

TEST(FieldReaderTest, EmptyFieldsBetweenCommasAndATrailingCommaReadEmpty) {
  FieldReader r(QStringLiteral("1,,3,\n"));
  ASSERT_TRUE(r.nextRow());
  EXPECT_EQ(r.readReal(), 1.0f);
  // An empty field between commas reads as 0 for a real.
  EXPECT_EQ(r.readReal(), 0.0f);
  EXPECT_EQ(r.readReal(), 3.0f);
  // The trailing comma leaves one empty field, read here as empty text.
  EXPECT_EQ(r.readText(), QString());
  EXPECT_FALSE(r.readText());  // nothing promised after that
}

// value is checked only when ok is true, and error only when it is false.
struct NumberCase {
  const char* text;
  bool ok;
  double value;
  Kind error;
};

TEST(FieldReaderTest, NumberForms) {
  // Accepted forms include a sign, a leading dot, E or d as the exponent letter (2.5d2 = 250) and
  // a number in quotes. Trailing letters, an exponent with no digits and a lone dot are bad
  // numbers. A value beyond double range is an overflow.
  const NumberCase cases[] = {
      {"42", true, 42, Kind::None},         {"-0.25", true, -0.25, Kind::None},
      {"+.5", true, 0.5, Kind::None},       {"1E-3", true, 0.001, Kind::None},
      {"2.5d2", true, 250, Kind::None},     {"\"7\"", true, 7, Kind::None},
      {"12abc", false, 0, Kind::BadNumber}, {"abc", false, 0, Kind::BadNumber},
      {"1e", false, 0, Kind::BadNumber},    {".", false, 0, Kind::BadNumber},
      {"1e999", false, 0, Kind::Overflow},
  };
  for (const auto& c : cases) {
    FieldReader r(QString::fromLatin1(c.text));
    ASSERT_TRUE(r.nextRow());
    const auto v = r.readDouble();
    EXPECT_EQ(v.has_value(), c.ok) << c.text;
    if (v) {
      EXPECT_DOUBLE_EQ(*v, c.value) << c.text;
    } else {
      EXPECT_EQ(r.error().kind, c.error) << c.text;
    }
  }
}

TEST(FieldReaderTest, IntegersRoundHalvesToEvenAndStayInSixteenBits) {
  const struct {
    const char* text;
    std::optional<int> value;
  } cases[] = {{"2.5", 2},
               {"3.5", 4},
               {"-1.5", -2},
               {"32767", 32767},
               {"-32768", -32768},
               {"32768", std::nullopt},
               {"-32769", std::nullopt}};
  for (const auto& c : cases) {
    FieldReader r(QString::fromLatin1(c.text));
    ASSERT_TRUE(r.nextRow());
    EXPECT_EQ(r.readInt(), c.value) << c.text;
    if (!c.value) {
      EXPECT_EQ(r.error().kind, Kind::Overflow);
    }
  }
}

TEST(FieldReaderTest, RealsBeyondSinglePrecisionOverflow) {
  FieldReader r(QStringLiteral("1e39 1e39"));
  ASSERT_TRUE(r.nextRow());
  // 1e39 is above the single-precision maximum, so readReal fails. The failed field is still
  // consumed: the next readDouble gets the second 1e39.
  EXPECT_FALSE(r.readReal());
  EXPECT_EQ(r.error().kind, Kind::Overflow);
  EXPECT_EQ(r.error().describe(QStringLiteral("F")),
            QStringLiteral("Overflow (\"1e39\") on line  1 in F"));
  EXPECT_EQ(r.readDouble(), 1e39);
}

TEST(FieldReaderTest, EarlyEndAndEmptyText) {
  FieldReader empty(QString{});
  EXPECT_TRUE(empty.atEnd());
  EXPECT_FALSE(empty.nextRow());
  EXPECT_EQ(empty.error().describe(QStringLiteral("X")),
            QStringLiteral("Input past end of file on line  1 in X"));

  // A last line without its line end is still a row; blank lines after the
  // last row count as the end.
  FieldReader r(QStringLiteral("1\r\n2\r\n  \r\n\r\n"));
  ASSERT_TRUE(r.nextRow());
  EXPECT_FALSE(r.atEnd());
  ASSERT_TRUE(r.nextRow());
  EXPECT_EQ(r.readInt(), 2);
  EXPECT_TRUE(r.atEnd());
  FieldReader last(QStringLiteral("1\n2"));
  ASSERT_TRUE(last.nextRow());
  ASSERT_TRUE(last.nextRow());
  EXPECT_EQ(last.readInt(), 2);
  EXPECT_FALSE(last.nextRow());
  EXPECT_EQ(last.error().line, 3);
}

TEST(FieldReaderTest, AnUnclosedQuoteEndsAtTheLineEnd) {
  // An unclosed quote takes the text up to the line end and does not swallow the next line, so "5"
  // still starts row 2.
  FieldReader r(QStringLiteral("\"open text\n5\n"));
  ASSERT_TRUE(r.nextRow());
  EXPECT_EQ(r.readText(), QStringLiteral("open text"));
  ASSERT_TRUE(r.nextRow());
  EXPECT_EQ(r.readInt(), 5);
}

TEST(FieldReaderTest, SpanningReadsTakeValuesFromLaterLines) {
  FieldReader r(QStringLiteral(" 1.5\r\n\r\n -2\r\n\"LIF\"\r\n"));
  r.setSpansLines(true);
  EXPECT_EQ(r.readReal(), 1.5f);
  EXPECT_EQ(r.readReal(), -2.0f);
  EXPECT_EQ(r.line(), 3);
  EXPECT_EQ(r.readText(), QStringLiteral("LIF"));
  EXPECT_FALSE(r.readText());
  EXPECT_EQ(r.error().kind, Kind::EndOfFile);
}

class FieldReaderFileTest : public test::ShellFixture {};

// U.DAT starts with a UTF-8 byte-order mark and writes é as two bytes. L.DAT writes it as one byte
// that is not valid UTF-8, so that file is read one character per byte. Both give the same text,
// and a missing file gives no reader.
TEST_F(FieldReaderFileTest, FilesDecodeAsUtf8ElseByteForByte) {
  writeFile(appPath("U.DAT"), QByteArray("\xEF\xBB\xBF\"\xC3\xA9t\xC3\xA9\"\r\n"));
  writeFile(appPath("L.DAT"), QByteArray("\"\xE9t\xE9\"\r\n"));
  for (const char* name : {"U.DAT", "L.DAT"}) {
    auto r = FieldReader::fromFile(appPath(QString::fromLatin1(name)));
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->nextRow());
    EXPECT_EQ(r->readText(), QStringLiteral("\u00e9t\u00e9")) << name;
  }
  EXPECT_FALSE(FieldReader::fromFile(appPath("NONE.DAT")));
}

TEST_F(FieldReaderFileTest, FailReadShowsTheErrorBoxTitledWithTheReader) {
  FieldReader r(QStringLiteral("1 x\n"));
  ASSERT_TRUE(r.nextRow());
  ASSERT_TRUE(r.readInt());
  ASSERT_FALSE(r.readInt());
  // failRead always returns false, so a caller can return its result directly. The box is titled
  // with the reader name passed in, and the text comes from describe with the file name.
  EXPECT_FALSE(failRead(r, QStringLiteral("/d/T.DAT"), QStringLiteral("InitMotors")));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("InitMotors"));
  EXPECT_EQ(op.boxes[0].flags, 16);
  EXPECT_EQ(op.boxes[0].text,
            QStringLiteral("Type mismatch (\"x\" is not a number) on line  1 in /d/T.DAT"));
}

}  // namespace
}  // namespace zalto
