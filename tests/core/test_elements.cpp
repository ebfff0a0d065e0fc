// The element table, the charge table and its creation, the line symbols.
#include <gtest/gtest.h>

#include <QFile>

#include "config/elements.h"
#include "config/filenames.h"
#include "config/tables.h"
#include "shellfixture.h"

namespace zalto::test::golden {
// The fixture files of the hardware-table tests (test_tables.cpp).
QByteArray crystalsFile();
QByteArray elementsFile();
}  // namespace zalto::test::golden

namespace zalto {
namespace {

namespace golden = test::golden;

// Writes the golden crystal and element files under their configured names and loads the crystals
// before any test runs InitElements. The line checks below reject an element whose default crystal
// is not in that table, as the QTZ case shows.
class ElementsTest : public test::ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    writeFile(fileNames().CrystalsFile, golden::crystalsFile());
    writeFile(fileNames().ElementsFile, golden::elementsFile());
    ASSERT_TRUE(InitCrystals());
  }
  // The fixture's ELEMENTS.DAT with line z replaced.
  void replaceElementLine(int z, const char* line) {
    // Splitting on '\n' leaves each line's trailing '\r', so the replacement gets its own '\r' to
    // keep the CRLF form. Line z sits at index z - 1, so z = 14 replaces index 13. Each call
    // starts again from the golden file, so earlier replacements never pile up.
    QList<QByteArray> lines = golden::elementsFile().split('\n');
    lines[z - 1] = QByteArray(line) + '\r';
    writeFile(fileNames().ElementsFile, lines.join('\n'));
  }
  // Asserts that exactly one box was recorded, then checks its text, title and flags. An ASSERT in
  // a void helper returns from the helper only, so the calling test carries on after a size
  // mismatch.
  void expectOneBox(const QString& text, const QString& title, int flags) {
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].text.toStdString(), text.toStdString());
    EXPECT_EQ(op.boxes[0].title.toStdString(), title.toStdString());
    EXPECT_EQ(op.boxes[0].flags, flags);
  }
  // Splitting on '\n' keeps each line's '\r', and a file ending in a newline gives an empty last
  // element, which the size check of 101 relies on.
  QList<QByteArray> chargeLines() {
    QFile f(fileNames().ChargesFile);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll().split('\n');
  }
};

// Tables are indexed by atomic number, so index 14 is silicon and 26 is iron. Symbols are kept
// lower case and display symbols capitalised. elementNumberOf ignores case and surrounding spaces
// (" FE " gives 26) and returns 0 for an unknown or blank symbol.
TEST_F(ElementsTest, TheFixtureLoads) {
  ASSERT_TRUE(InitElements());
  EXPECT_TRUE(op.boxes.empty());
  const Tables& t = tables();
  EXPECT_EQ(t.ElementAtomicNumbers[14], 14);
  EXPECT_EQ(t.ElementSymbols[14], QStringLiteral("si"));
  EXPECT_EQ(t.ElementDisplaySymbols[14], QStringLiteral("Si"));
  EXPECT_EQ(t.ElementDefaultXrays[26], QStringLiteral("ka"));
  EXPECT_EQ(t.ElementDefaultCrystals[26], QStringLiteral("LIF"));
  EXPECT_EQ(t.ElementAtomicWeights[26], 55.845f);
  EXPECT_EQ(t.ElementCations[13], 2);
  EXPECT_EQ(t.ElementOxygens[13], 3);
  // Element 100 is stored with weight 254, which passes the weight check while 254.1 fails it in
  // LineChecks.
  EXPECT_EQ(t.ElementAtomicWeights[100], 254.0f);
  EXPECT_EQ(elementNumberOf(QStringLiteral(" FE ")), 26);
  EXPECT_EQ(elementNumberOf(QStringLiteral("S")), 16);
  EXPECT_EQ(elementNumberOf(QStringLiteral("Xx")), 0);
  EXPECT_EQ(elementNumberOf(QStringLiteral(" ")), 0);
}

// One element line to put in place of line z, and whether InitElements must accept the file with
// it.
struct ElementLineCase {
  int z;
  const char* line;
  bool accepted;
};

// Fields are number, symbol, display symbol, default X-ray, default crystal, weight, cations and
// oxygens. The two symbols need only agree apart from case, and X-ray and crystal match regardless
// of case and spaces. Weights of 0.99 or 254.1 fail, as do 0 or 10 cations, -1 or 10 oxygens and a
// number of 0 or 101.
TEST_F(ElementsTest, LineChecks) {
  const ElementLineCase cases[] = {
      {14, "14 \"SI\" \"si\" \"ka\" \"TAP\" 28.085 1 2", true},  // case only
      {14, "14 \"si\" \"S\" \"ka\" \"TAP\" 28.085 1 2", false},
      {14, "14 \"si\" \"Si\" \"kc\" \"TAP\" 28.085 1 2", false},
      {14, "14 \"si\" \"Si\" \" KB\" \"tap \" 28.085 1 2", true},
      {14, "14 \"si\" \"Si\" \"ka\" \"QTZ\" 28.085 1 2", false},  // no such crystal
      {14, "14 \"si\" \"Si\" \"ka\" \"\" 28.085 1 2", false},     // nor an empty record
      {14, "14 \"si\" \"Si\" \"ka\" \"TAP\" 254.1 1 2", false},
      {14, "14 \"si\" \"Si\" \"ka\" \"TAP\" 0.99 1 2", false},
      {1, "1 \"h\" \"H\" \"ka\" \"LDE1\" 1 2 1", true},
      {14, "14 \"si\" \"Si\" \"ka\" \"TAP\" 28.085 0 2", false},
      {14, "14 \"si\" \"Si\" \"ka\" \"TAP\" 28.085 10 2", false},
      {14, "14 \"si\" \"Si\" \"ka\" \"TAP\" 28.085 1 -1", false},
      {14, "14 \"si\" \"Si\" \"ka\" \"TAP\" 28.085 1 10", false},
      {14, "0 \"si\" \"Si\" \"ka\" \"TAP\" 28.085 1 2", false},
      {14, "101 \"si\" \"Si\" \"ka\" \"TAP\" 28.085 1 2", false},
  };
  // Boxes are cleared per case so expectOneBox sees only this case's message.
  for (const auto& c : cases) {
    op.boxes.clear();
    replaceElementLine(c.z, c.line);
    EXPECT_EQ(InitElements(), c.accepted) << c.line;
    if (c.accepted) {
      EXPECT_TRUE(op.boxes.empty()) << c.line;
    } else {
      // The text has two spaces before the line number, which is c.z, the line replaced. Invalid
      // data carries flags 48 here, while running past the end of the file carries 16.
      expectOneBox(QStringLiteral("Invalid element data in ") + fileNames().ElementsFile +
                       QStringLiteral(" on line  ") + QString::number(c.z),
                   QStringLiteral("InitElements"), 48);
    }
  }
}

TEST_F(ElementsTest, AShortFileIsAnErrorOfTheReader) {
  QList<QByteArray> lines = golden::elementsFile().split('\n');
  writeFile(fileNames().ElementsFile, lines.mid(0, 99).join('\n') + '\n');
  EXPECT_FALSE(InitElements());
  expectOneBox(QStringLiteral("Input past end of file on line  100 in ") + fileNames().ElementsFile,
               QStringLiteral("InitElements"), 16);
  EXPECT_EQ(tables().ElementSymbols[1], QString());  // nothing kept
}

// Oxygen gives -2, the noble gases 2, 10, 18, 36, 54 and 86 give 0 even with an oxygen, and
// chlorine without oxygen gives -1. The other cases fit 2 × oxygens / cations rounded half to
// even. Iron at 4 cations gives 0.5 → 0, 1.5 → 2, 2.5 → 2 and 3.5 → 4, and 2:7 gives 7.
TEST(ElementChargeTest, DefaultCharges) {
  const struct {
    int z, cations, oxygens, charge;
  } cases[] = {
      {8, 1, 0, -2}, {2, 1, 0, 0},  {10, 1, 1, 0}, {18, 1, 0, 0},  {36, 1, 0, 0},
      {54, 1, 0, 0}, {86, 1, 0, 0}, {14, 1, 2, 4}, {17, 1, 0, -1}, {13, 2, 3, 3},
      {26, 4, 1, 0}, {26, 4, 3, 2}, {26, 4, 5, 2}, {26, 4, 7, 4},  {43, 2, 7, 7},
  };
  for (const auto& c : cases)
    EXPECT_EQ(defaultCharge(c.z, c.cations, c.oxygens), c.charge)
        << c.z << " " << c.cations << ":" << c.oxygens;
}

TEST_F(ElementsTest, ChargesAreWrittenFromTheElementTableAndReadBack) {
  ASSERT_TRUE(InitElements());
  // One oxygen to four cations: 0.5, which rounds to the even 0.
  tables().ElementCations[26] = 4;
  tables().ElementOxygens[26] = 1;
  // Removed so the lines checked below come from this creation.
  QFile::remove(fileNames().ChargesFile);
  ASSERT_TRUE(InitChargesCreate());

  const QList<QByteArray> lines = chargeLines();
  ASSERT_EQ(lines.size(), 101);  // 100 lines and the empty rest after the last
  EXPECT_EQ(lines[13], QByteArray("  14  \"Si\"     4\r"));
  EXPECT_EQ(lines[7], QByteArray("   8   \"O\"    -2\r"));
  EXPECT_EQ(lines[99], QByteArray(" 100  \"Fm\"     4\r"));

  ASSERT_TRUE(InitCharges());
  EXPECT_TRUE(op.boxes.empty());
  const Tables& t = tables();
  EXPECT_EQ(t.ElementCharges[8], -2.0f);
  for (int z : {2, 10, 18, 36, 54, 86}) EXPECT_EQ(t.ElementCharges[z], 0.0f) << z;
  EXPECT_EQ(t.ElementCharges[14], 4.0f);
  EXPECT_EQ(t.ElementCharges[17], -1.0f);  // chlorine: no oxygen
  EXPECT_EQ(t.ElementCharges[79], -1.0f);
  // Iron's ratio of 4 cations to 1 oxygen, set before creation, survives the write and read back
  // as 0.
  EXPECT_EQ(t.ElementCharges[26], 0.0f);
  EXPECT_EQ(t.ElementCharges[13], 3.0f);
  EXPECT_EQ(t.ElementCharges[1], 1.0f);
}

TEST_F(ElementsTest, ChargeChecks) {
  ASSERT_TRUE(InitElements());
  ASSERT_TRUE(InitChargesCreate());
  QList<QByteArray> lines = chargeLines();

  lines[4] = "5, \"B\", 10.5\r";
  writeFile(fileNames().ChargesFile, lines.join('\n'));
  EXPECT_FALSE(InitCharges());
  expectOneBox(QStringLiteral("Invalid charge data in ") + fileNames().ChargesFile +
                   QStringLiteral(" on line  5"),
               QStringLiteral("InitCharges"), 48);

  op.boxes.clear();
  lines[4] = "5, \"B\", -10\r";
  writeFile(fileNames().ChargesFile, lines.join('\n'));
  EXPECT_TRUE(InitCharges());
  EXPECT_EQ(tables().ElementCharges[5], -10.0f);

  op.boxes.clear();
  // Keeping only 50 lines, with no final newline, makes the reader run short, which fails with
  // flags 16 like the short element file.
  writeFile(fileNames().ChargesFile, lines.mid(0, 50).join('\n'));
  EXPECT_FALSE(InitCharges());
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("InitCharges"));
  EXPECT_EQ(op.boxes[0].flags, 16);
}

// Indices 1 to 6 hold the six X-ray lines and index 7 is empty. xrayLineIndex ignores case and
// surrounding spaces and gives 0 for an empty or unknown name.
TEST(XraySymbolTest, SixLinesAndAnEmptySeventh) {
  const auto& s = xraySymbols();
  EXPECT_EQ(s[1], QStringLiteral("ka"));
  EXPECT_EQ(s[6], QStringLiteral("mb"));
  EXPECT_TRUE(s[7].isEmpty());
  EXPECT_EQ(xrayLineIndex(QStringLiteral(" LB ")), 4);
  EXPECT_EQ(xrayLineIndex(QString()), 0);
  EXPECT_EQ(xrayLineIndex(QStringLiteral("kc")), 0);
}

}  // namespace
}  // namespace zalto
