// The hardware tables: a realistic fixture (one fixed and two tunable
// spectrometers, three stage motors) loaded to known tables, single-cell
// mutations of it mapped to their messages, the default DETECTORS.DAT, the
// crystal look-up and the debug echo.
#include <gtest/gtest.h>

#include <QFile>
#include <vector>

#include "base/log.h"
#include "base/numberforms.h"
#include "capturelog.h"
#include "config/elements.h"
#include "config/filenames.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "shellfixture.h"

namespace zalto::test::golden {

// A table as rows of cells (each cell as written, quotes included) and a
// comment; written one row per line, CR LF.
struct Row {
  // Each cell is held exactly as it is to be written, so string cells carry their own quote marks
  // and number cells carry none.
  QStringList cells;
  // Written after three blanks; left out when empty.
  QString comment;
};
using Table = std::vector<Row>;

// Renders a table as file bytes. QString::arg with width 10 right-aligns each cell with leading
// blanks and never cuts one, so "25.745" becomes four blanks and the number, and a cell longer
// than ten characters runs straight into the next.
QByteArray render(const Table& table) {
  QByteArray out;
  for (const Row& row : table) {
    QString line;
    for (const QString& c : row.cells) line += QStringLiteral("%1").arg(c, 10);
    if (!row.comment.isEmpty()) line += QStringLiteral("   ") + row.comment;
    // CR LF is appended as bytes after UTF-8 encoding, so every line ends with it, the last one
    // included.
    out += line.toUtf8() + "\r\n";
  }
  return out;
}

// Builds a row from Latin-1 literals; an empty comment makes render write none.
Row row(std::initializer_list<const char*> cells, const char* comment) {
  Row r;
  for (const char* c : cells) r.cells << QString::fromLatin1(c);
  r.comment = QString::fromLatin1(comment);
  return r;
}

Table crystals() {
  // Six records in file order, read back with 1-based indexes. Record 3 is LIF and record 5 is an
  // all-empty place holder. Record 6 has an X-ray line in upper case with a trailing blank, which
  // the loader must store as written.
  return {
      row({"\"TAP\"", "25.745", "0.000324", "\"Mg\"", "\"ka\""}, "thallium acid phthalate"),
      row({"\"PET\"", "8.742", "0.000144", "\"Ti\"", "\"ka\""}, "pentaerythritol"),
      row({"\"LIF\"", "4.0267", "0.000058", "\"Fe\"", "\"ka\""}, "lithium fluoride, reference"),
      row({"\"LDE1\"", "59.8", "0", "\"O\"", "\"ka\""}, "W/Si multilayer"),
      row({"\"\"", "0", "0", "\"\"", "\"\""}, "spare place"),
      row({"\"LIFH\"", "4.0267", "0.000058", "\"Cu\"", "\"KA \""}, "large lithium fluoride"),
  };
}

// Symbol, atomic weight, cations and oxygens of the common oxide.
struct ElementData {
  const char* symbol;
  float weight;
  int cations;
  int oxygens;
};

// Indexed by atomic number minus one, hydrogen to fermium; elements() walks it in that order to
// number its rows.
const ElementData kElements[100] = {
    {"H", 1.008f, 2, 1},   {"He", 4.003f, 1, 0},  {"Li", 6.94f, 2, 1},   {"Be", 9.012f, 1, 1},
    {"B", 10.81f, 2, 3},   {"C", 12.011f, 1, 2},  {"N", 14.007f, 2, 5},  {"O", 15.999f, 1, 0},
    {"F", 18.998f, 1, 0},  {"Ne", 20.18f, 1, 0},  {"Na", 22.99f, 2, 1},  {"Mg", 24.305f, 1, 1},
    {"Al", 26.982f, 2, 3}, {"Si", 28.085f, 1, 2}, {"P", 30.974f, 2, 5},  {"S", 32.06f, 1, 3},
    {"Cl", 35.45f, 1, 0},  {"Ar", 39.948f, 1, 0}, {"K", 39.098f, 2, 1},  {"Ca", 40.078f, 1, 1},
    {"Sc", 44.956f, 2, 3}, {"Ti", 47.867f, 1, 2}, {"V", 50.942f, 2, 3},  {"Cr", 51.996f, 2, 3},
    {"Mn", 54.938f, 1, 1}, {"Fe", 55.845f, 1, 1}, {"Co", 58.933f, 1, 1}, {"Ni", 58.693f, 1, 1},
    {"Cu", 63.546f, 1, 1}, {"Zn", 65.38f, 1, 1},  {"Ga", 69.723f, 2, 3}, {"Ge", 72.63f, 1, 2},
    {"As", 74.922f, 2, 3}, {"Se", 78.971f, 1, 2}, {"Br", 79.904f, 1, 0}, {"Kr", 83.798f, 1, 0},
    {"Rb", 85.468f, 2, 1}, {"Sr", 87.62f, 1, 1},  {"Y", 88.906f, 2, 3},  {"Zr", 91.224f, 1, 2},
    {"Nb", 92.906f, 2, 5}, {"Mo", 95.95f, 1, 3},  {"Tc", 98.0f, 2, 7},   {"Ru", 101.07f, 1, 2},
    {"Rh", 102.91f, 2, 3}, {"Pd", 106.42f, 1, 1}, {"Ag", 107.87f, 2, 1}, {"Cd", 112.41f, 1, 1},
    {"In", 114.82f, 2, 3}, {"Sn", 118.71f, 1, 2}, {"Sb", 121.76f, 2, 3}, {"Te", 127.6f, 1, 2},
    {"I", 126.9f, 1, 0},   {"Xe", 131.29f, 1, 0}, {"Cs", 132.91f, 2, 1}, {"Ba", 137.33f, 1, 1},
    {"La", 138.91f, 2, 3}, {"Ce", 140.12f, 1, 2}, {"Pr", 140.91f, 2, 3}, {"Nd", 144.24f, 2, 3},
    {"Pm", 145.0f, 2, 3},  {"Sm", 150.36f, 2, 3}, {"Eu", 151.96f, 2, 3}, {"Gd", 157.25f, 2, 3},
    {"Tb", 158.93f, 2, 3}, {"Dy", 162.5f, 2, 3},  {"Ho", 164.93f, 2, 3}, {"Er", 167.26f, 2, 3},
    {"Tm", 168.93f, 2, 3}, {"Yb", 173.05f, 2, 3}, {"Lu", 174.97f, 2, 3}, {"Hf", 178.49f, 1, 2},
    {"Ta", 180.95f, 2, 5}, {"W", 183.84f, 1, 3},  {"Re", 186.21f, 1, 2}, {"Os", 190.23f, 1, 2},
    {"Ir", 192.22f, 1, 2}, {"Pt", 195.08f, 1, 2}, {"Au", 196.97f, 1, 0}, {"Hg", 200.59f, 1, 1},
    {"Tl", 204.38f, 2, 3}, {"Pb", 207.2f, 1, 1},  {"Bi", 208.98f, 2, 3}, {"Po", 209.0f, 1, 2},
    {"At", 210.0f, 1, 0},  {"Rn", 222.0f, 1, 0},  {"Fr", 223.0f, 2, 1},  {"Ra", 226.0f, 1, 1},
    {"Ac", 227.0f, 2, 3},  {"Th", 232.04f, 1, 2}, {"Pa", 231.04f, 2, 5}, {"U", 238.03f, 1, 2},
    {"Np", 237.0f, 1, 2},  {"Pu", 244.0f, 1, 2},  {"Am", 243.0f, 1, 2},  {"Cm", 247.0f, 1, 2},
    {"Bk", 247.0f, 1, 2},  {"Cf", 251.0f, 1, 2},  {"Es", 252.0f, 1, 2},  {"Fm", 254.0f, 1, 2},
};

// Fermium (257) is written as 254, the largest weight the table takes.
// One line per element: look-up symbol in lower case, display symbol as
// written; K lines up to zinc, L lines up to lutetium, M lines above.
Table elements() {
  // Writes one row per element from kElements: the number, the symbol quoted in lower case and
  // again as written, the X-ray line, a crystal, then weight, cations and oxygens.
  Table t;
  for (int z = 1; z <= 100; ++z) {
    const ElementData& e = kElements[z - 1];
    const QString symbol = QString::fromLatin1(e.symbol);
    // Zinc (30) is the last ka row and gallium (31) the first la row; lutetium (71) is the last la
    // row and hafnium (72) the first ma row.
    const char* line = z <= 30 ? "ka" : (z <= 71 ? "la" : "ma");
    // The crystal is chosen in three passes that must stay in this order, each overriding the one
    // before. K lines get LDE1 up to 9, TAP to 14, PET to 23 and LIF to 30. L lines get TAP to 40,
    // PET to 60 and LIF to 71. Every M line gets PET. So iron (26) gets LIF and tin (50) gets PET.
    const char* crystal = z <= 9 ? "LDE1" : (z <= 14 ? "TAP" : (z <= 23 ? "PET" : "LIF"));
    if (z > 30) crystal = z <= 40 ? "TAP" : (z <= 60 ? "PET" : "LIF");
    if (z > 71) crystal = "PET";
    Row r;
    r.cells << QString::number(z) << QLatin1Char('"') + symbol.toLower() + QLatin1Char('"')
            << QLatin1Char('"') + symbol + QLatin1Char('"')
            << QLatin1Char('"') + QString::fromLatin1(line) + QLatin1Char('"')
            << QLatin1Char('"') + QString::fromLatin1(crystal) + QLatin1Char('"')
            << QString::number(e.weight) << QString::number(e.cations)
            << QString::number(e.oxygens);
    t.push_back(r);
  }
  return t;
}

// Two tunable spectrometers, then X, Y, Z (and W when withW).
Table motors(bool withW) {
  Table t = {
      row({"\"SP1\"", "\"SP2\"", "\"X\"", "\"Y\"", "\"Z\""}, "\"Motor Labels\""),
      row({"17000", "17000", "-20000", "-20000", "-500"}, "\"Low Limits\""),
      row({"88000", "88000", "20000", "20000", "500"}, "\"High Limits\""),
      row({"10", "10", "250", "250", "100"}, "\"Steps per Unit\""),
      row({"0.0001", "0.0001", "1", "1", "1"}, "\"Microns per Unit\""),
      row({"1", "1", "2", "2", "1"}, "\"Minimum Steps\""),
      row({"100", "100", "-200", "200", "50"}, "\"Backlash Factors\""),
  };
  for (int k = 1; k <= 7; ++k) {
    const QString v = QString::number(k * 1000.5, 'f', 1);
    Row r;
    for (int m = 0; m < 5; ++m) r.cells << v;
    r.comment = QStringLiteral("\"DCX V%1\"").arg(k);
    t.push_back(r);
  }
  t.push_back(row({"7", "7", "11", "11", "11"}, "\"DCX V8\""));
  t.push_back(row({"10", "10", "25", "25", "5"}, "\"Joystick 1\""));
  t.push_back(row({"100", "100", "250", "250", "50"}, "\"Joystick 2\""));
  t.push_back(row({"0", "0.001", "0", "0.0005", "0.01"}, "\"Tolerances\""));
  t.push_back(row({"0", "50000", "0", "100", "0"}, "\"Park Positions\""));
  // Adds a sixth column to all 19 rows, so w needs exactly one entry per row. The column sets
  // backlash 5, tolerance 0.2 and park position 500, which lies outside its own -360..360. A
  // linear motor is refused each of these in kMutations; TheRotationMotorIsFreeOfTheLinearRules
  // relies on them being accepted here.
  if (withW) {
    const char* w[19] = {"\"W\"", "-360", "360", "100", "1",  "1", "5", "1",   "1",  "1",
                         "1",     "1",    "1",   "1",   "11", "1", "1", "0.2", "500"};
    for (int r = 0; r < 19; ++r) t[r].cells << QString::fromLatin1(w[r]);
  }
  return t;
}

// One fixed spectrometer (silicon K alpha on TAP), two tunable ones.
Table scalers() {
  return {
      row({"\"EDS\"", "\"WDS 1\"", "\"WDS 2\""}, "\"Scaler Labels\""),
      row({"\"si\"", "\"\"", "\"\""}, "\"Fixed Elements\""),
      row({"\"ka\"", "\"\"", "\"\""}, "\"Fixed X-ray Lines\""),
      row({"0", "1", "2"}, "\"Crystal Flip Flags\""),
      row({"0", "0", "45000"}, "\"Crystal Flip Positions\""),
      row({"1", "2", "2"}, "\"Number of Crystals\""),
      row({"\"TAP\"", "\"TAP\"", "\"pet \""}, "\"Crystal 1\""),
      row({"\"\"", "\"lif\"", "\"LIF\""}, "\"Crystal 2\""),
      row({"\"\"", "\"\"", "\"\""}, "\"Crystal 3\""),
      row({"\"\"", "\"\"", "\"\""}, "\"Crystal 4\""),
      row({"\"\"", "\"\"", "\"\""}, "\"Crystal 5\""),
      row({"\"\"", "\"\"", "\"\""}, "\"Crystal 6\""),
      row({"3", "3", "2.5"}, "\"Dead Times (us)\""),
      row({"0", "100", "100"}, "\"Off-peak Factors\""),
      row({"0", "50", "50"}, "\"Wavescan Factors\""),
      row({"0", "200", "200"}, "\"Peakscan Factors\""),
      row({"0", "40", "40"}, "\"Spare\""),
      row({"0", "20", "20"}, "\"Spare\""),
      row({"0", "200", "200"}, "\"Peaking Start Sizes\""),
      row({"0", "20", "20"}, "\"Peaking Stop Sizes\""),
      row({"0", "10", "10"}, "\"Spare\""),
      row({"0", "10", "10"}, "\"Spare\""),
      row({"0", "50", "50"}, "\"Spare\""),
      row({"0.5", "0.5", "0.5"}, "\"PHA Baselines\""),
      row({"4", "4", "4"}, "\"PHA Windows\""),
      row({"16", "16", "16"}, "\"PHA Gains\""),
      row({"1650", "1650", "1650"}, "\"PHA Biases\""),
      row({"1", "1", "1"}, "\"Baseline Factors\""),
      row({"1", "1", "1"}, "\"Window Factors\""),
      row({"1", "1", "1"}, "\"Gain Factors\""),
      row({"1", "1", "1"}, "\"Bias Factors\""),
      row({"100", "100", "100"}, "\"Rowland Positions\""),
      row({"0", "2", "-1"}, "\"Crystal Flip Times\""),
      row({"0", "-5", "300"}, "\"Spare\""),
      row({"0", "0", "0"}, "\"SX50 Deadtime Codes\""),
  };
}

// WDS 1 has two slit sizes (exchanged at a position), WDS 2 two detector
// modes; the fixed spectrometer has none.
Table detectors() {
  Table t;
  t.push_back(row({"\"eds\"", "\" WDS 1\"", "\"wds 2\""}, "\"Scaler Labels\""));
  // Appends a count line and twelve name lines, with the two given names in the WDS 1 column only.
  // It captures t by reference, so the lines land in call order.
  const auto names = [&](const char* count, const char* first, const char* second) {
    t.push_back(row({"0", count, "0"}, "\"Number\""));
    for (int k = 1; k <= 12; ++k)
      t.push_back(k == 1   ? row({"\"\"", first, "\"\""}, "\"Names\"")
                  : k == 2 ? row({"\"\"", second, "\"\""}, "\"Names\"")
                           : row({"\"\"", "\"\"", "\"\""}, "\"Names\""));
  };
  names("2", "\"Open\"", "\"300um\"");  // slit sizes
  names("0", "\"\"", "\"\"");           // slit positions
  // Detector modes on WDS 2.
  t.push_back(row({"0", "0", "2"}, "\"Number of Detector Modes\""));
  t.push_back(row({"\"\"", "\"\"", "\"Low\""}, "\"Modes\""));
  t.push_back(row({"\"\"", "\"\"", "\"High\""}, "\"Modes\""));
  for (int k = 3; k <= 12; ++k) t.push_back(row({"\"\"", "\"\"", "\"\""}, "\"Modes\""));
  names("0", "\"\"", "\"\"");  // unused
  t.push_back(row({"0", "2", "0"}, "\"Slit Size Exchange Flags\""));
  t.push_back(row({"0", "0", "0"}, "\"Slit Position Exchange Flags\""));
  t.push_back(row({"0", "0", "1"}, "\"Detector Mode Exchange Flags\""));
  t.push_back(row({"0", "0", "0"}, "\"Unused Exchange Flags\""));
  t.push_back(row({"0", "50000", "0"}, "\"Slit Size Exchange Positions\""));
  t.push_back(row({"0", "0", "0"}, "\"Slit Position Exchange Positions\""));
  t.push_back(row({"0", "0", "0"}, "\"Detector Mode Exchange Positions\""));
  t.push_back(row({"0", "0", "0"}, "\"Unused Exchange Positions\""));
  t.push_back(row({"0", "120", "0"}, "\"Slit Size Exchange Rowlands\""));
  t.push_back(row({"0", "0", "0"}, "\"Slit Position Exchange Rowlands\""));
  t.push_back(row({"0", "0", "0"}, "\"Detector Mode Exchange Rowlands\""));
  t.push_back(row({"0", "0", "0"}, "\"Unused Exchange Rowlands\""));
  t.push_back(row({"0", "2", "1"}, "\"Default Slit Size Indexes\""));
  t.push_back(row({"3", "0", "1"}, "\"Default Slit Position Indexes\""));
  t.push_back(row({"0", "1", "2"}, "\"Default Detector Mode Indexes\""));
  t.push_back(row({"1", "1", "1"}, "\"Default Unused Indexes\""));
  return t;
}

// Sets the fixed, tunable and stage motor counts in settings(), narrowed to int16_t.
void useCounts(int fixed, int tunable, int stage) {
  settings().NumberOfFixedSpecs = static_cast<int16_t>(fixed);
  settings().NumberOfTunableSpecs = static_cast<int16_t>(tunable);
  settings().NumberOfStageMotors = static_cast<int16_t>(stage);
}

// Replaces the whole file. If the ASSERT fails it returns from this helper only, not from the
// calling test; the file is closed when f goes out of scope.
void writeTo(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// F = 1, T = 2, S = 3, every table of the fixture in the application directory.
void writeAll() {
  // The counts are set with the files so both describe the same hardware: one fixed and two
  // tunable spectrometers plus three stage motors, which gives the five motor columns.
  useCounts(1, 2, 3);
  writeTo(fileNames().CrystalsFile, render(crystals()));
  writeTo(fileNames().ElementsFile, render(elements()));
  writeTo(fileNames().MotorsFile, render(motors(false)));
  writeTo(fileNames().ScalersFile, render(scalers()));
  writeTo(fileNames().DetectorsFile, render(detectors()));
}

// The files as bytes, for the element tests.
QByteArray crystalsFile() { return render(crystals()); }
QByteArray elementsFile() { return render(elements()); }

// The loading order of the start-up sequence.
bool loadAll() {
  // && stops at the first reader that returns false, so later files are not read after a failure.
  // Each reader runs after the tables it is compared with: scalers after crystals, detectors after
  // scalers.
  return InitCrystals() && InitElements() && InitMotors() && InitScalers() && InitDetectors();
}

}  // namespace zalto::test::golden

namespace zalto {
namespace {

namespace golden = test::golden;

class TablesTest : public test::ShellFixture {
 protected:
  // Writes the full fixture after the base set-up, so every test starts from files that load; a
  // test then overwrites only the file it changes.
  void SetUp() override {
    ShellFixture::SetUp();
    golden::writeAll();
  }
  // Expects exactly one entry in op.boxes, with this text, title and flags. The value checks use
  // the default 48; the reader errors below pass 16.
  void expectOneBox(const QString& text, const QString& title, int flags = 48) {
    // ASSERT, not EXPECT, so boxes[0] is never read when the count is wrong. The strings are
    // compared as std::string so a failure prints them readably.
    ASSERT_EQ(op.boxes.size(), 1u) << op.boxes.size();
    EXPECT_EQ(op.boxes[0].text.toStdString(), text.toStdString());
    EXPECT_EQ(op.boxes[0].title.toStdString(), title.toStdString());
    EXPECT_EQ(op.boxes[0].flags, flags);
  }
};

TEST_F(TablesTest, GoldenFixtureLoadsToKnownTables) {
  const bool loaded = golden::loadAll();
  // The boxes are checked before the result so that a failed load shows its message. The streamed
  // text is only evaluated when the assertion fails, which means a box exists.
  ASSERT_TRUE(op.boxes.empty()) << op.boxes[0].text.toStdString();
  ASSERT_TRUE(loaded);
  const Tables& t = tables();

  // Crystals: an empty record holds its place.
  EXPECT_EQ(t.NumberOfCrystalRecords, 6);
  EXPECT_EQ(t.CrystalNames[3], QStringLiteral("LIF"));
  // Indexes are 1-based: record 3 is LIF and record 1 is TAP. The exact comparisons expect the
  // parsed text to give the same float as the literal.
  EXPECT_EQ(t.Crystal2ds[3], 4.0267f);
  EXPECT_EQ(t.CrystalKs[1], 0.000324f);
  EXPECT_EQ(t.CrystalNames[5], QString());
  // The upper case and trailing blank of "KA " survive loading.
  EXPECT_EQ(t.CrystalXrays[6], QStringLiteral("KA "));

  // Motors.
  EXPECT_EQ(t.MotLabels[1], QStringLiteral("SP1"));
  EXPECT_EQ(t.MotLabels[5], QStringLiteral("Z"));
  EXPECT_EQ(t.MotLoLimits[3], -20000.0f);
  EXPECT_EQ(t.MotHiLimits[1], 88000.0f);
  EXPECT_EQ(t.MotMinimumSteps[3], 2);
  EXPECT_EQ(t.MotBacklashFactors[3], -200.0f);
  EXPECT_EQ(t.MotDcxMotionValues[2][0], 1000.5);
  EXPECT_EQ(t.MotDcxMotionValues[2][6], 7003.5);
  EXPECT_EQ(t.MotDcxMotionV8[3], 11);
  EXPECT_EQ(t.MotTolerances[1], 0.002f);  // 0 replaced
  EXPECT_EQ(t.MotTolerances[2], 0.001f);
  EXPECT_EQ(t.MotTolerances[3], 0.002f);
  EXPECT_EQ(t.MotParkPositions[1], 88000.0f);  // spectrometer: its high limit
  EXPECT_EQ(t.MotParkPositions[2], 50000.0f);
  EXPECT_EQ(t.MotParkPositions[3], 0.0f);  // X: the midpoint of -20000..20000
  EXPECT_EQ(t.MotParkPositions[5], 0.0f);  // Z: midpoint of -500..500

  // Scalers.
  EXPECT_EQ(t.ScalLabels[2], QStringLiteral("WDS 1"));
  EXPECT_EQ(t.ScalFixedElements[1], QStringLiteral("si"));
  EXPECT_EQ(t.ScalFixedElements[2], QStringLiteral(" "));  // blank read as one blank
  EXPECT_EQ(t.ScalCrystalFlipFlags[3], 2);
  EXPECT_EQ(t.ScalNumberOfCrystals[2], 2);
  // Each scaler gets six crystal slots. Names keep their case ("lif"), and empty ones read as one
  // blank.
  EXPECT_EQ(t.ScalCrystalNames[2], (QStringList{"TAP", "lif", " ", " ", " ", " "}));
  EXPECT_EQ(t.ScalDeadTimes[1], 3.0f / 1000000.0f);
  EXPECT_FLOAT_EQ(t.ScalDeadTimes[1], 3e-6f);
  EXPECT_EQ(t.ScalSX50DeadtimeCodes[1], 3);
  EXPECT_EQ(t.ScalSX50DeadtimeCodes[3], 2);  // 2.5 us: halves to even
  EXPECT_EQ(t.ScalPeakingStartSizes[2], 200.0f);
  EXPECT_EQ(t.ScalDefaultBiases[3], 1650.0f);
  EXPECT_EQ(t.ScalCrystalFlipTimes[3], -1.0f);
  EXPECT_EQ(t.ScalSpareReal3[1], 400.0f);  // 0 or less replaced
  EXPECT_EQ(t.ScalSpareReal3[2], 400.0f);
  EXPECT_EQ(t.ScalSpareReal3[3], 300.0f);
  // No line of the fixture sets this; it must read zero after loading.
  EXPECT_EQ(t.ScalInteDiffModes[2], 0);

  // Detectors.
  EXPECT_EQ(t.ScalNumberOfSlitSizes[2], 2);
  // Twelve names are kept per scaler whatever the count says. [2][1] is the second name of scaler
  // 2, counted from 0.
  EXPECT_EQ(t.ScalSlitSizeNames[2].size(), 12);
  EXPECT_EQ(t.ScalSlitSizeNames[2][1], QStringLiteral("300um"));
  EXPECT_EQ(t.ScalSlitSizeExchangeFlags[2], 2);
  EXPECT_EQ(t.ScalSlitSizeExchangePositions[2], 50000.0f);
  EXPECT_EQ(t.ScalSlitSizeExchangeRowlands[2], 120.0f);
  EXPECT_EQ(t.ScalDefaultSlitSizeIndexes[2], 2);
  EXPECT_EQ(t.ScalNumberOfDetectorModes[3], 2);
  // Scaler and index are both 1-based here: mode 2 of scaler 3 is High.
  EXPECT_EQ(detectorModeName(3, 2), QStringLiteral("High"));
  EXPECT_EQ(detectorSlitSizeName(2, t.ScalDefaultSlitSizeIndexes[2]), QStringLiteral("300um"));
  // The fixed scaler has no slit positions: its default index 3 is accepted,
  // and looking past the twelve names gives a blank.
  EXPECT_EQ(t.ScalDefaultSlitPositionIndexes[1], 3);
  EXPECT_EQ(detectorSlitPositionName(1, 3), QStringLiteral(" "));
  // Index 13, index 0, scaler 0 and scaler 99 all give one blank rather than a failure.
  EXPECT_EQ(detectorSlitPositionName(1, 13), QStringLiteral(" "));
  EXPECT_EQ(detectorSlitSizeName(1, 0), QStringLiteral(" "));
  EXPECT_EQ(detectorModeName(0, 1), QStringLiteral(" "));
  EXPECT_EQ(detectorModeName(99, 1), QStringLiteral(" "));
  // A clean load leaves no recorded failure.
  EXPECT_EQ(lastTableFailure(), TableFailure::None);
}

// ---- single-cell mutations ----

enum class File { Crystals, Motors, Scalers, Detectors };

// One cell to change and what loading must then do. row and column are the 1-based file line and
// column. A nullptr message means the files must load with no box, and failure is None in that
// case.
struct Mutation {
  File file;
  int row;
  int column;
  const char* value;
  // Expected text; {c} {m} {s} {d} stand for the paths. Empty: loads.
  const char* message;
  const char* title;
  TableFailure failure;
};

constexpr auto After = TableFailure::EndAfterLoading;
constexpr auto AtOnce = TableFailure::EndAtOnce;

const Mutation kMutations[] = {
    // MOTORS.DAT
    {File::Motors, 3, 3, "-20000", "Low is greater than or equal to high in {m} on line  3",
     "InitMotors", After},
    {File::Motors, 3, 1, "16999", "Low is greater than or equal to high in {m} on line  3",
     "InitMotors", After},
    {File::Motors, 4, 2, "0", "Invalid motor data in {m} on line  4", "InitMotors", After},
    {File::Motors, 5, 4, "0", "Invalid motor data in {m} on line  5", "InitMotors", After},
    {File::Motors, 6, 1, "0", "Invalid motor data in {m} on line  6", "InitMotors", After},
    {File::Motors, 7, 3, "5", "Invalid motor data in {m} on line  7", "InitMotors", After},
    {File::Motors, 7, 3, "-10", nullptr, nullptr, TableFailure::None},
    {File::Motors, 8, 4, "0", "Invalid DCX motion data in {m} on line  8", "InitMotors", After},
    {File::Motors, 14, 1, "-1", "Invalid DCX motion data in {m} on line  14", "InitMotors", After},
    {File::Motors, 15, 5, "9", "Invalid DCX motion data in {m} on line  15", "InitMotors", After},
    {File::Motors, 16, 1, "0", "Invalid joystick data in {m} on line  16", "InitMotors", After},
    {File::Motors, 17, 2, "-1", "Invalid joystick data in {m} on line  17", "InitMotors", After},
    {File::Motors, 18, 3, "0.2", "Invalid motor data in {m} on line  18", "InitMotors", After},
    {File::Motors, 18, 3, "-0.1", nullptr, nullptr, TableFailure::None},
    {File::Motors, 18, 3, "0.000009", "Invalid motor data in {m} on line  18", "InitMotors", After},
    {File::Motors, 19, 1, "90000", "Invalid motor data in {m} on line  19", "InitMotors", After},
    {File::Motors, 19, 4, "-20001", "Invalid motor data in {m} on line  19", "InitMotors", After},
    // CRYSTALS.DAT
    {File::Crystals, 2, 2, "1", "Invalid crystal data in {c} on line  2", "InitCrystals", After},
    {File::Crystals, 2, 2, "300.1", "Invalid crystal data in {c} on line  2", "InitCrystals",
     After},
    {File::Crystals, 2, 3, "-0.0001", "Invalid crystal data in {c} on line  2", "InitCrystals",
     After},
    {File::Crystals, 4, 5, "\"kc\"", "Invalid crystal data in {c} on line  4", "InitCrystals",
     After},
    {File::Crystals, 5, 3, "7", nullptr, nullptr, TableFailure::None},  // empty name: unchecked
    // SCALERS.DAT
    {File::Scalers, 2, 1, "\"Xx\"", "Bad fixed spectrometer element symbol on line  2 in {s}",
     "InitScalers", AtOnce},
    {File::Scalers, 2, 1, "\"\"", "Bad fixed spectrometer element symbol on line  2 in {s}",
     "InitScalers", AtOnce},
    {File::Scalers, 2, 2, "\"Xx\"", nullptr, nullptr, TableFailure::None},  // tunable
    {File::Scalers, 3, 1, "\"kc\"", "Bad fixed element xray symbol on line  3 in {s}",
     "InitScalers", AtOnce},
    {File::Scalers, 4, 2, "5", "Invalid crystal flip flag on line  4 in {s}", "InitScalers",
     AtOnce},
    {File::Scalers, 5, 3, "0", "Invalid scaler data values in {s} on line  5", "InitScalers",
     After},
    {File::Scalers, 6, 3, "7", "Invalid number of crystals on scaler  3 on line  6 in {s}",
     "InitScalers", AtOnce},
    {File::Scalers, 6, 1, "0", "Invalid number of crystals on scaler  1 on line  6 in {s}",
     "InitScalers", AtOnce},
    {File::Scalers, 8, 3, "\"\"",
     "Crystal name  , on line  8 in {s} does not match any crystal from {c}", "InitScalers",
     AtOnce},
    {File::Scalers, 7, 2, "\"QTZ\"",
     "Crystal name QTZ, on line  7 in {s} does not match any crystal from {c}", "InitScalers",
     AtOnce},
    {File::Scalers, 9, 3, "\"QTZ\"", nullptr, nullptr, TableFailure::None},  // beyond 2 crystals
    {File::Scalers, 13, 1, "0.05", "Invalid scaler data values in {s} on line  13", "InitScalers",
     After},
    {File::Scalers, 13, 3, "10.5", "Invalid scaler data values in {s} on line  13", "InitScalers",
     After},
    {File::Scalers, 14, 2, "10", "Invalid scaler data values in {s} on line  14", "InitScalers",
     After},
    {File::Scalers, 16, 3, "501", "Invalid scaler data values in {s} on line  16", "InitScalers",
     After},
    {File::Scalers, 17, 2, "201", "Invalid scaler data values in {s} on line  17", "InitScalers",
     After},
    {File::Scalers, 18, 3, "4", "Invalid scaler data values in {s} on line  18", "InitScalers",
     After},
    {File::Scalers, 19, 2, "11", "Peaking start size is too small in {s} on line  19",
     "InitScalers", After},
    {File::Scalers, 19, 3, "1184", "Peaking start size is too large in {s} on line  19",
     "InitScalers", After},
    {File::Scalers, 20, 2, "0", "Invalid scaler data values in {s} on line  20", "InitScalers",
     After},
    {File::Scalers, 20, 2, "200",
     "Peaking stop size is greater than or equal to peaking start size in {s} on line  20",
     "InitScalers", After},
    {File::Scalers, 23, 3, "9", "Invalid scaler data values in {s} on line  23", "InitScalers",
     After},
    {File::Scalers, 27, 1, "0", "Invalid scaler data values in {s} on line  27", "InitScalers",
     After},
    {File::Scalers, 32, 2, "0", "Invalid scaler data values in {s} on line  32", "InitScalers",
     After},
    {File::Scalers, 33, 1, "-0.5", "Invalid scaler data values in {s} on line  33", "InitScalers",
     After},
    {File::Scalers, 35, 1, "11", "Invalid scaler data values in {s} on line  35", "InitScalers",
     After},
    {File::Scalers, 35, 2, "-1", "Invalid scaler data values in {s} on line  35", "InitScalers",
     After},
    // DETECTORS.DAT
    {File::Detectors, 1, 3, "\"wDs 2 \"", nullptr, nullptr, TableFailure::None},
    {File::Detectors, 1, 3, "\"WDS 3\"",
     "Invalid scaler labels in {d} (must be the same as those in {s})", "InitDetectors", After},
    {File::Detectors, 2, 2, "13", "Too many slit sizes defined in {d} on line  2", "InitDetectors",
     After},
    {File::Detectors, 2, 1, "-1", "Too many slit sizes defined in {d} on line  2", "InitDetectors",
     After},
    {File::Detectors, 15, 3, "13", "Too many slit positions defined in {d} on line  15",
     "InitDetectors", After},
    {File::Detectors, 28, 1, "-2", "Too many detector modes defined in {d} on line  28",
     "InitDetectors", After},
    {File::Detectors, 41, 1, "13", "Too many unused defined in {d} on line  41", "InitDetectors",
     After},
    {File::Detectors, 54, 1, "3", "Invalid detector data values in {d} on line  54",
     "InitDetectors", After},
    {File::Detectors, 57, 3, "-1", "Invalid detector data values in {d} on line  57",
     "InitDetectors", After},
    {File::Detectors, 58, 2, "16999", "Position out of range in {d} on line  58", "InitDetectors",
     After},
    {File::Detectors, 58, 1, "16999", nullptr, nullptr, TableFailure::None},  // fixed: unchecked
    {File::Detectors, 66, 2, "3", "Detector default index out of range in {d} on line  66",
     "InitDetectors", After},
    {File::Detectors, 66, 2, "0", "Detector default index out of range in {d} on line  66",
     "InitDetectors", After},
    {File::Detectors, 66, 1, "-1", "Invalid detector data values in {d} on line  66",
     "InitDetectors", After},
    {File::Detectors, 68, 3, "3", "Detector default index out of range in {d} on line  68",
     "InitDetectors", After},
    {File::Detectors, 67, 1, "12", nullptr, nullptr, TableFailure::None},  // no positions
};

// Lets gtest print a failing case as file, row, column and value. Argument-dependent lookup finds
// it because it sits in Mutation's namespace.
void PrintTo(const Mutation& c, std::ostream* os) {
  *os << "file " << static_cast<int>(c.file) << " row " << c.row << " column " << c.column << " = "
      << c.value;
}

class TableMutationTest : public TablesTest, public ::testing::WithParamInterface<Mutation> {};

TEST_P(TableMutationTest, GivesItsMessageTitleAndReaction) {
  const Mutation& c = GetParam();
  golden::Table table;
  QString path;
  // Starts from the fixture table of the named file, changes one cell and writes it over the copy
  // SetUp wrote, so the other files stay golden.
  switch (c.file) {
    case File::Crystals:
      table = golden::crystals();
      path = fileNames().CrystalsFile;
      break;
    case File::Motors:
      table = golden::motors(false);
      path = fileNames().MotorsFile;
      break;
    case File::Scalers:
      table = golden::scalers();
      path = fileNames().ScalersFile;
      break;
    case File::Detectors:
      table = golden::detectors();
      path = fileNames().DetectorsFile;
      break;
  }
  // row and column are 1-based; at() checks the row.
  table.at(c.row - 1).cells[c.column - 1] = QString::fromLatin1(c.value);
  golden::writeTo(path, golden::render(table));

  // The readers run in start-up order and stop at the first failure, so the single expected box
  // must come from the reader of the changed file.
  const bool loaded = golden::loadAll();
  if (!c.message) {
    EXPECT_TRUE(loaded);
    // The streamed text is only built when the expectation fails, which here means a box exists.
    EXPECT_TRUE(op.boxes.empty()) << op.boxes.front().text.toStdString();
    return;
  }
  EXPECT_FALSE(loaded);
  QString text = QString::fromLatin1(c.message);
  // Each replace returns the same string, so the chain puts the real paths in place of {c}, {m},
  // {s} and {d}.
  text.replace(QStringLiteral("{c}"), fileNames().CrystalsFile)
      .replace(QStringLiteral("{m}"), fileNames().MotorsFile)
      .replace(QStringLiteral("{s}"), fileNames().ScalersFile)
      .replace(QStringLiteral("{d}"), fileNames().DetectorsFile);
  expectOneBox(text, QString::fromLatin1(c.title));
  // The failure must also record the expected way of ending the program.
  EXPECT_EQ(lastTableFailure(), c.failure);
}

INSTANTIATE_TEST_SUITE_P(Cells, TableMutationTest, ::testing::ValuesIn(kMutations));

TEST_F(TablesTest, AFailedFileKeepsNothingOfIt) {
  ASSERT_TRUE(golden::loadAll());
  auto table = golden::motors(false);
  table[0].cells[0] = QStringLiteral("\"NEW\"");
  table[18].cells[0] = QStringLiteral("99999");
  golden::writeTo(fileNames().MotorsFile, golden::render(table));
  EXPECT_FALSE(InitMotors());
  // The label still reads SP1: a file that fails commits none of its values, not even those on
  // lines before the failure.
  EXPECT_EQ(tables().MotLabels[1], QStringLiteral("SP1"));
}

TEST_F(TablesTest, TheRotationMotorIsFreeOfTheLinearRules) {
  // Four stage motors make six motor columns, matching motors(true).
  golden::useCounts(1, 2, 4);
  golden::writeTo(fileNames().MotorsFile, golden::render(golden::motors(true)));
  // Only the two readers this case needs are run; the end-of-line comment lists the W values a
  // linear motor would be refused.
  ASSERT_TRUE(InitCrystals() && InitMotors());  // backlash 5, tolerance 0.2, park 500
  EXPECT_EQ(tables().MotBacklashFactors[6], 5.0f);
  EXPECT_EQ(tables().MotTolerances[6], 0.2f);
  EXPECT_EQ(tables().MotParkPositions[6], 500.0f);
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(TablesTest, UnreadableTablesGiveTheErrorBoxOfTheirReader) {
  // A value that is not a number, a short row, a short file, a missing file.
  auto garbled = golden::motors(false);
  garbled[5].cells[0] = QStringLiteral("one");
  golden::writeTo(fileNames().MotorsFile, golden::render(garbled));
  ASSERT_TRUE(InitCrystals());
  EXPECT_FALSE(InitMotors());
  expectOneBox(QStringLiteral("Type mismatch (\"one\" is not a number) on line  6 in ") +
                   fileNames().MotorsFile,
               QStringLiteral("InitMotors"), 16);

  op.boxes.clear();
  auto shortRow = golden::motors(false);
  shortRow[9].cells.removeLast();
  shortRow[9].comment.clear();
  golden::writeTo(fileNames().MotorsFile, golden::render(shortRow));
  EXPECT_FALSE(InitMotors());
  expectOneBox(QStringLiteral("Missing value on line  10 in ") + fileNames().MotorsFile,
               QStringLiteral("InitMotors"), 16);

  op.boxes.clear();
  auto shortFile = golden::scalers();
  shortFile.pop_back();
  golden::writeTo(fileNames().ScalersFile, golden::render(shortFile));
  // The motors file was left broken above, so it is rewritten and reloaded before the scalers,
  // together with the elements, as in loadAll.
  golden::writeTo(fileNames().MotorsFile, golden::render(golden::motors(false)));
  ASSERT_TRUE(InitElements() && InitMotors());
  EXPECT_FALSE(InitScalers());
  expectOneBox(QStringLiteral("Input past end of file on line  35 in ") + fileNames().ScalersFile,
               QStringLiteral("InitScalers"), 16);
  // A reader error ends the program after loading, like the range checks.
  EXPECT_EQ(lastTableFailure(), TableFailure::EndAfterLoading);

  op.boxes.clear();
  QFile::remove(fileNames().CrystalsFile);
  // With the file removed the reader stops at the open.
  EXPECT_FALSE(InitCrystals());
  expectOneBox(QStringLiteral("Unable to open file ") + fileNames().CrystalsFile,
               QStringLiteral("InitCrystals"), 16);
}

TEST_F(TablesTest, AGivenCodeZeroTakesTheDeadTimeRoundedAndZeroIsRefused) {
  struct Case {
    const char* micro;
    int code;  // 0: refused on line 35
  };
  for (const Case& c :
       {Case{"3", 3}, Case{"0.6", 1}, Case{"9.6", 10}, Case{"0.3", 0}, Case{"0.1", 0}}) {
    SCOPED_TRACE(c.micro);
    op.boxes.clear();
    auto table = golden::scalers();
    table[12].cells[1] = QString::fromLatin1(c.micro);
    golden::writeTo(fileNames().ScalersFile, golden::render(table));
    if (c.code == 0) {
      EXPECT_FALSE(golden::loadAll());
      expectOneBox(QStringLiteral("Invalid scaler data values in ") + fileNames().ScalersFile +
                       QStringLiteral(" on line  35"),
                   QStringLiteral("InitScalers"));
      EXPECT_EQ(lastTableFailure(), TableFailure::EndAfterLoading);
    } else {
      ASSERT_TRUE(golden::loadAll());
      EXPECT_EQ(tables().ScalSX50DeadtimeCodes[2], c.code);
    }
  }
}

// A megabyte-long field is quoted cut short: laying it out whole in a box
// holds the program for seconds.
TEST_F(TablesTest, AHugeFieldIsQuotedCutShortInItsBox) {
  // A field of 1 MiB; render writes it whole, since arg never cuts a cell.
  const QString huge(1 << 20, QLatin1Char('Q'));
  // The expected quote: MaxQuotedLength minus three Qs plus three dots, MaxQuotedLength characters
  // in all.
  const QString excerpt = QString(MaxQuotedLength - 3, QLatin1Char('Q')) + QStringLiteral("...");
  ASSERT_TRUE(InitCrystals());

  auto motors = golden::motors(false);
  motors[5].cells[0] = huge;
  golden::writeTo(fileNames().MotorsFile, golden::render(motors));
  EXPECT_FALSE(InitMotors());
  expectOneBox(QStringLiteral("Type mismatch (\"") + excerpt +
                   QStringLiteral("\" is not a number) on line  6 in ") + fileNames().MotorsFile,
               QStringLiteral("InitMotors"), 16);

  op.boxes.clear();
  // Restores a loadable motors file before the scalers check.
  golden::writeTo(fileNames().MotorsFile, golden::render(golden::motors(false)));
  auto scalers = golden::scalers();
  scalers[6].cells[1] = QLatin1Char('"') + huge + QLatin1Char('"');
  golden::writeTo(fileNames().ScalersFile, golden::render(scalers));
  ASSERT_TRUE(InitElements() && InitMotors());
  EXPECT_FALSE(InitScalers());
  expectOneBox(QStringLiteral("Crystal name ") + excerpt + QStringLiteral(", on line  7 in ") +
                   fileNames().ScalersFile + QStringLiteral(" does not match any crystal from ") +
                   fileNames().CrystalsFile,
               QStringLiteral("InitScalers"));
}

// ---- CRYSTALS.DAT ----

// The position calculation refuses a missing reference 2d and a K of 1 or
// more (test_xray); the table loads them.
TEST_F(TablesTest, AShortTableABlankReferenceAndAKOfOneOrMoreLoad) {
  auto two = golden::crystals();
  // Only two records: the file may hold fewer than six, and the record count follows the file.
  two.resize(2);
  golden::writeTo(fileNames().CrystalsFile, golden::render(two));
  ASSERT_TRUE(InitCrystals());
  EXPECT_EQ(tables().NumberOfCrystalRecords, 2);
  EXPECT_TRUE(op.boxes.empty());

  auto emptyThird = golden::crystals();
  // Blanking record 3 still loads, and ReferenceCrystal's 2d is then expected to be 0.
  emptyThird[2] = golden::row({"\"\"", "0", "0", "\"\"", "\"\""}, "");
  golden::writeTo(fileNames().CrystalsFile, golden::render(emptyThird));
  ASSERT_TRUE(InitCrystals());
  EXPECT_EQ(tables().Crystal2ds[ReferenceCrystal], 0.0f);

  auto refraction = golden::crystals();
  // A K of 1.5 on record 2 loads, while -0.0001 is refused in kMutations.
  refraction[1].cells[2] = QStringLiteral("1.5");
  golden::writeTo(fileNames().CrystalsFile, golden::render(refraction));
  ASSERT_TRUE(InitCrystals());
  EXPECT_EQ(tables().CrystalKs[2], 1.5f);
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(TablesTest, CrystalsStopAtFortyRecords) {
  // The six fixture records plus 39 more make 45, followed by a line that cannot be read. The load
  // succeeds with 40 records, so reading stops after the fortieth and never reaches the bad line.
  golden::Table many = golden::crystals();
  for (int i = 7; i <= 45; ++i)
    many.push_back(golden::row({"\"X\"", "2", "0", "\"\"", "\"ka\""}, ""));
  many.push_back(golden::row({"garbage that would not read", "x"}, ""));
  golden::writeTo(fileNames().CrystalsFile, golden::render(many));
  ASSERT_TRUE(InitCrystals());
  EXPECT_EQ(tables().NumberOfCrystalRecords, 40);
}

TEST_F(TablesTest, CrystalLookUpIgnoresCaseAndBlanksAndTakesTheFirstMatch) {
  auto table = golden::crystals();
  // A second LIF record with other values, appended as record 7.
  table.push_back(golden::row({"\"lif\"", "4.5", "0.0001", "\"Cu\"", "\"kb\""}, "duplicate"));
  golden::writeTo(fileNames().CrystalsFile, golden::render(table));
  ASSERT_TRUE(InitCrystals());

  // Blanks around the name and its case are ignored, and the first match, record 3, wins over
  // record 7.
  const auto lif = MiscGetCrystalParameters(QStringLiteral("  Lif "));
  ASSERT_TRUE(lif);
  EXPECT_EQ(lif->twoD, 4.0267f);
  EXPECT_EQ(lif->k, 0.000058f);
  EXPECT_EQ(lif->element, QStringLiteral("Fe"));
  EXPECT_EQ(lif->xray, QStringLiteral("ka"));
  EXPECT_EQ(crystalRecordOf(QStringLiteral("lif")), 3);
  EXPECT_TRUE(op.boxes.empty());

  // An empty record is a place holder, not a crystal named "".
  EXPECT_FALSE(MiscGetCrystalParameters(QStringLiteral(" ")));
  // The failed look-up raises its own box, with the default flags.
  expectOneBox(
      QStringLiteral("Crystal name not found in crystal list from ") + fileNames().CrystalsFile,
      QStringLiteral("MiscGetCrystalParameters"));
  op.boxes.clear();
  EXPECT_FALSE(MiscGetCrystalParameters(QStringLiteral("QTZ")));
  // An unknown name also raises exactly one box.
  ASSERT_EQ(op.boxes.size(), 1u);
}

// ---- DETECTORS.DAT creation ----

// Two scalers, "EDS" and a label longer than the field.
const char kDefaultDetectors[] =
    "   \"EDS\"\"Spectro1\"        \"Scaler Labels\"\r\n"
    "       0       0        \"Number of Slit Sizes\"\r\n"
    "      \"\"      \"\"        \"Slit Size Strings [1]\"\r\n"
    "      \"\"      \"\"        \"Slit Size Strings [2]\"\r\n"
    "      \"\"      \"\"        \"Slit Size Strings [3]\"\r\n"
    "      \"\"      \"\"        \"Slit Size Strings [4]\"\r\n"
    "      \"\"      \"\"        \"Slit Size Strings [5]\"\r\n"
    "      \"\"      \"\"        \"Slit Size Strings [6]\"\r\n"
    "      \"\"      \"\"        \"Slit Size Strings [7]\"\r\n"
    "      \"\"      \"\"        \"Slit Size Strings [8]\"\r\n"
    "      \"\"      \"\"        \"Slit Size Strings [9]\"\r\n"
    "      \"\"      \"\"        \"Slit Size Strings [10]\"\r\n"
    "      \"\"      \"\"        \"Slit Size Strings [11]\"\r\n"
    "      \"\"      \"\"        \"Slit Size Strings [12]\"\r\n"
    "       0       0        \"Number of Slit Positions\"\r\n"
    "      \"\"      \"\"        \"Slit Position Strings [1]\"\r\n"
    "      \"\"      \"\"        \"Slit Position Strings [2]\"\r\n"
    "      \"\"      \"\"        \"Slit Position Strings [3]\"\r\n"
    "      \"\"      \"\"        \"Slit Position Strings [4]\"\r\n"
    "      \"\"      \"\"        \"Slit Position Strings [5]\"\r\n"
    "      \"\"      \"\"        \"Slit Position Strings [6]\"\r\n"
    "      \"\"      \"\"        \"Slit Position Strings [7]\"\r\n"
    "      \"\"      \"\"        \"Slit Position Strings [8]\"\r\n"
    "      \"\"      \"\"        \"Slit Position Strings [9]\"\r\n"
    "      \"\"      \"\"        \"Slit Position Strings [10]\"\r\n"
    "      \"\"      \"\"        \"Slit Position Strings [11]\"\r\n"
    "      \"\"      \"\"        \"Slit Position Strings [12]\"\r\n"
    "       0       0        \"Number of Detector Modes\"\r\n"
    "      \"\"      \"\"        \"Detector Mode Strings [1]\"\r\n"
    "      \"\"      \"\"        \"Detector Mode Strings [2]\"\r\n"
    "      \"\"      \"\"        \"Detector Mode Strings [3]\"\r\n"
    "      \"\"      \"\"        \"Detector Mode Strings [4]\"\r\n"
    "      \"\"      \"\"        \"Detector Mode Strings [5]\"\r\n"
    "      \"\"      \"\"        \"Detector Mode Strings [6]\"\r\n"
    "      \"\"      \"\"        \"Detector Mode Strings [7]\"\r\n"
    "      \"\"      \"\"        \"Detector Mode Strings [8]\"\r\n"
    "      \"\"      \"\"        \"Detector Mode Strings [9]\"\r\n"
    "      \"\"      \"\"        \"Detector Mode Strings [10]\"\r\n"
    "      \"\"      \"\"        \"Detector Mode Strings [11]\"\r\n"
    "      \"\"      \"\"        \"Detector Mode Strings [12]\"\r\n"
    "       0       0        \"Number of Unused\"\r\n"
    "      \"\"      \"\"        \"Unused Strings [1]\"\r\n"
    "      \"\"      \"\"        \"Unused Strings [2]\"\r\n"
    "      \"\"      \"\"        \"Unused Strings [3]\"\r\n"
    "      \"\"      \"\"        \"Unused Strings [4]\"\r\n"
    "      \"\"      \"\"        \"Unused Strings [5]\"\r\n"
    "      \"\"      \"\"        \"Unused Strings [6]\"\r\n"
    "      \"\"      \"\"        \"Unused Strings [7]\"\r\n"
    "      \"\"      \"\"        \"Unused Strings [8]\"\r\n"
    "      \"\"      \"\"        \"Unused Strings [9]\"\r\n"
    "      \"\"      \"\"        \"Unused Strings [10]\"\r\n"
    "      \"\"      \"\"        \"Unused Strings [11]\"\r\n"
    "      \"\"      \"\"        \"Unused Strings [12]\"\r\n"
    "       0       0        \"Slit Size Exchange Flags [0=none, 1=any position, 2=at "
    "position]\"\r\n"
    "       0       0        \"Slit Position Exchange Flags [0=none, 1=any position, 2=at "
    "position]\"\r\n"
    "       0       0        \"Detector Mode Exchange Flags [0=none, 1=any position, 2=at "
    "position]\"\r\n"
    "       0       0        \"Unused Exchange Flags [0=none, 1=any position, 2=at "
    "position]\"\r\n"
    "     0.0     0.0        \"Slit Size Exchange Positions\"\r\n"
    "     0.0     0.0        \"Slit Position Exchange Positions\"\r\n"
    "     0.0     0.0        \"Detector Mode Exchange Positions\"\r\n"
    "     0.0     0.0        \"Unused Exchange Positions\"\r\n"
    "     0.0     0.0        \"Slit Size Exchange Rowlands\"\r\n"
    "     0.0     0.0        \"Slit Position Exchange Rowlands\"\r\n"
    "     0.0     0.0        \"Detector Mode Exchange Rowlands\"\r\n"
    "     0.0     0.0        \"Unused Exchange Rowlands\"\r\n"
    "       1       1        \"Default Slit Size Indexes [1 to Number of Slit Sizes]\"\r\n"
    "       1       1        \"Default Slit Position Indexes [1 to Number of Slit "
    "Positions]\"\r\n"
    "       1       1        \"Default Detector Mode Indexes [1 to Number of Detector "
    "Modes]\"\r\n"
    "       1       1        \"Default Unused Indexes [1 to Number of Unused]\"\r\n";

TEST_F(TablesTest, AMissingDetectorsFileIsWrittenByteForByteAndReadsBack) {
  // One fixed and one tunable spectrometer give two scaler columns. The labels are set straight
  // into tables(), and the created file is expected to carry them.
  golden::useCounts(1, 1, 3);
  tables().ScalLabels[1] = QStringLiteral("EDS");
  tables().ScalLabels[2] = QStringLiteral("Spectro1");
  QFile::remove(fileNames().DetectorsFile);

  ASSERT_TRUE(InitDetectorsCreate());
  QFile f(fileNames().DetectorsFile);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Each cell is right-aligned in eight characters. Quoted "EDS" is five wide, so it gets three
  // leading blanks; quoted "Spectro1" is ten wide and follows with no blank. Each label comes
  // after eight blanks. Counts are 0, exchange positions and Rowlands 0.0, and default indexes 1.
  EXPECT_EQ(f.readAll(), QByteArray(kDefaultDetectors));
  f.close();

  // The created file must load: default index 1 is accepted with zero entries, and the empty names
  // read back as one blank each.
  ASSERT_TRUE(InitDetectors());
  EXPECT_TRUE(op.boxes.empty());
  for (int s = 1; s <= 2; ++s) {
    EXPECT_EQ(tables().ScalNumberOfSlitSizes[s], 0);
    EXPECT_EQ(tables().ScalDefaultDetectorModeIndexes[s], 1);
    EXPECT_EQ(tables().ScalSlitSizeNames[s], QStringList(12, QStringLiteral(" ")));
    EXPECT_EQ(detectorSlitSizeName(s, 1), QStringLiteral(" "));
  }
}

// ---- the debug echo ----

TEST_F(TablesTest, DebugModeEchoesTheRowsUnderTheirHeadings) {
  // Collects what is logged while it is in scope; its text is checked below.
  test::CapturedLog view;
  settings().DebugMode = true;
  ASSERT_TRUE(golden::loadAll());
  ASSERT_TRUE(IODumpLog());
  const QString& log = view.text;

  // Each section starts with two blank lines and a heading. Cells are right-aligned in eight
  // characters without their quotes, and the quoted label follows after two blanks.
  EXPECT_TRUE(log.startsWith(
      QStringLiteral("\r\n\r\nMotors Configuration Information:\r\n"
                     "     SP1     SP2       X       Y       Z  \"Motor Labels\"\r\n")));
  // The echo shows the file's values, not the derived ones: SP1's park position reads 0 here,
  // though the table holds 88000. Scalers follow motors.
  EXPECT_TRUE(
      log.contains(QStringLiteral("       0   50000       0     100       0  \"Park Positions\"\r\n"
                                  "\r\n\r\nScalers Configuration Information:\r\n")));
  EXPECT_TRUE(log.contains(QStringLiteral("     EDS   WDS 1   WDS 2  \"Scaler Labels\"\r\n")));
  EXPECT_TRUE(
      log.contains(QStringLiteral("       0       0       0  \"SX50 Deadtime Codes\"\r\n"
                                  "\r\n\r\nDetectors Configuration Information:\r\n")));
  // Detectors come last, so the log ends with their default unused indexes.
  EXPECT_TRUE(
      log.endsWith(QStringLiteral("       1       1       1  \"Default Unused Indexes\"\r\n")));
  EXPECT_FALSE(log.contains(QStringLiteral("thallium")));  // crystals are not echoed
}

}  // namespace
}  // namespace zalto
