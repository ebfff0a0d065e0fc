/*
 * Tests the files writeAppDirectory writes for the fixture and demo plans: their binary layouts,
 * their contents, and that the program's own readers accept them. AppDirKitTest writes a plan into
 * the fixture's directory and asserts that no message box was shown. op.boxes collects every box,
 * so most tests also end by checking it is empty. Where it can, the test checks values against
 * xraylib or against arithmetic done here rather than against the kit's own tables. The reader
 * tests run once for each plan through a bool parameter.
 */
#include <gtest/gtest.h>
#include <xraylib.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "appdir/appdirkit.h"
#include "base/inifile.h"
#include "base/misc.h"
#include "config/datafiles.h"
#include "config/elements.h"
#include "config/filenames.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "instrument/initdata.h"
#include "instrument/lookups.h"
#include "positiondb/databasefile.h"
#include "positiondb/positions.h"
#include "positiondb/standards.h"
#include "rawdb.h"
#include "shellfixture.h"

namespace zalto {
namespace {

class AppDirKitTest : public test::ShellFixture {
 protected:
  // Writes the instrument into the fixture's application directory; no box expected.
  void writeKit(const AppDirPlan& kitPlan) {
    ASSERT_TRUE(writeAppDirectory(dir->path(), kitPlan));
    // op.boxes.front() is only evaluated when the assertion fails, that is when a box exists.
    ASSERT_TRUE(op.boxes.empty()) << op.boxes.front().text.toStdString();
  }
  QByteArray bytesOf(const QString& name) const {
    QFile f(appPath(name));
    // A missing file reads as empty, so the size checks fail instead of reading garbage.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  static float floatAt(const QByteArray& bytes, qint64 offset) {
    // Reads four little-endian bytes at offset as an IEEE float; offset + 4 must lie within bytes.
    const quint32 bits = qFromLittleEndian<quint32>(bytes.constData() + offset);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
};

// ---- XLINE.DAT ----

struct LineCase {
  int z;
  int line;  // 0 ka, 1 kb, 2 la, 3 lb, 4 ma, 5 mb
  float electronVolts;
};

class XLineTest : public AppDirKitTest, public ::testing::WithParamInterface<LineCase> {};

// Reference energies from the X-ray data booklet, independent of xraylib.
INSTANTIATE_TEST_SUITE_P(KnownLines, XLineTest,
                         ::testing::Values(LineCase{26, 0, 6400.0f}, LineCase{14, 0, 1740.0f},
                                           LineCase{29, 0, 8041.0f}, LineCase{82, 4, 2345.5f},
                                           LineCase{26, 1, 7058.0f}, LineCase{82, 2, 10551.5f},
                                           LineCase{82, 3, 12613.7f}, LineCase{79, 4, 2122.9f},
                                           LineCase{92, 5, 3336.6f}, LineCase{47, 2, 2984.3f}));

TEST_P(XLineTest, RecordOfElementHoldsTheLineEnergyInElectronVolts) {
  writeKit(fixturePlan());
  const QByteArray x = bytesOf(QStringLiteral("XLINE.DAT"));
  const LineCase c = GetParam();
  // Record z + 2, counted from 1, so element z starts (z + 1) records in.
  const qint64 offset = qint64(c.z + 1) * 188;
  ASSERT_EQ(xlineRecordOffset(c.z), offset);
  ASSERT_LE(offset + 188, x.size());
  // The energy must lie within 5 eV of the reference.
  EXPECT_NEAR(floatAt(x, offset + 4 * c.line), c.electronVolts, 5.0f);
}

TEST_F(AppDirKitTest, XLineFileHasFixedRecordsAndNoLineWhereThereIsNone) {
  writeKit(fixturePlan());
  const QByteArray x = bytesOf(QStringLiteral("XLINE.DAT"));
  // 102 records: the two empty ones before hydrogen and one for each of the elements 1 to 100.
  ASSERT_EQ(x.size(), 102 * 188);
  // The two records before hydrogen hold nothing.
  EXPECT_EQ(x.left(2 * 188), QByteArray(2 * 188, '\0'));
  // Hydrogen has no K lines; sodium no M lines; every record's tail is zero.
  EXPECT_EQ(floatAt(x, xlineRecordOffset(1)), 0.0f);
  EXPECT_EQ(floatAt(x, xlineRecordOffset(11) + 4 * 4), 0.0f);
  for (int z = 1; z <= 100; ++z) {
    // Only the first 24 bytes of a record, six floats, are used; the other 164 must be zero.
    EXPECT_EQ(x.mid(xlineRecordOffset(z) + 24, 188 - 24), QByteArray(188 - 24, '\0')) << z;
    for (int line = 0; line < 6; ++line)
      EXPECT_GE(floatAt(x, xlineRecordOffset(z) + 4 * line), 0.0f);
  }
}

// ---- element and crystal data ----

TEST_F(AppDirKitTest, ElementSymbolsAndWeightsAgreeWithXraylib) {
  // kitElements is indexed by z - 1.
  ASSERT_EQ(kitElements().size(), 100u);
  for (int z = 1; z <= 100; ++z) {
    // AtomicNumberToSymbol allocates the string, so it is freed with xrlFree after the comparison.
    char* symbol = AtomicNumberToSymbol(z, nullptr);
    ASSERT_NE(symbol, nullptr) << z;
    EXPECT_STREQ(kitElements()[z - 1].symbol, symbol) << z;
    xrlFree(symbol);
    EXPECT_GE(kitAtomicWeight(z), 1.0) << z;
    EXPECT_LE(kitAtomicWeight(z), 254.0) << z;
  }
  // Iron's weight ties the table to real values beyond the range check.
  EXPECT_NEAR(kitAtomicWeight(26), 55.845, 0.01);
}

TEST_F(AppDirKitTest, DefaultLinesOnDefaultCrystalsLandInsideTheDemoSpectrometerLimits) {
  const AppDirPlan demo = demoPlan();
  const KitMotor& m = demo.tunable.front().motor;
  const float reference2d = kitCrystals()[2].twoD;
  static const char* const lines[] = {"ka", "kb", "la", "lb", "ma", "mb"};
  // Below boron no line reaches a crystal of the table.
  for (int z = 5; z <= 100; ++z) {
    const KitElement& e = kitElements()[z - 1];
    // Turns the element's default line name into the 0..5 index kitLineEnergy takes; a name
    // outside the list would give 6.
    const int line = int(std::find_if(std::begin(lines), std::end(lines),
                                      [&](const char* l) { return std::strcmp(l, e.line) == 0; }) -
                         std::begin(lines));
    const float ev = kitLineEnergy(z, line);
    if (ev <= 0) continue;  // no data for the heaviest elements' lines
    const auto crystal =
        std::find_if(kitCrystals().begin(), kitCrystals().end(),
                     [&](const KitCrystal& c) { return std::strcmp(c.name, e.crystal) == 0; });
    ASSERT_NE(crystal, kitCrystals().end()) << e.symbol;
    // 12398.54 / eV gives the wavelength in angstroms: Fe ka near 6400 eV is about 1.937.
    const float lambda = 12398.54f / ev;
    // The wavelength in motor units is scaled from the element's crystal, with its 2d corrected by
    // k, to the reference crystal's 2d. It is then held against the first tunable motor's limits.
    const float position =
        lambda / m.micronsPerUnit * reference2d / (crystal->twoD * (1 - crystal->k));
    EXPECT_GE(position, m.low) << e.symbol << " " << e.line << " on " << e.crystal;
    EXPECT_LE(position, m.high) << e.symbol << " " << e.line << " on " << e.crystal;
  }
}

TEST_F(AppDirKitTest, ReferenceCrystalIsThirdAndUsual) {
  ASSERT_GE(kitCrystals().size(), 3u);
  EXPECT_STREQ(kitCrystals()[2].name, "PET");
  // index 2 must be PET, the crystal the position test scales to. Every crystal's 2d must lie in
  // 1..300 and its k in 0..1.
  EXPECT_GT(kitCrystals()[2].twoD, 1.0f);
  for (const KitCrystal& c : kitCrystals()) {
    EXPECT_GT(c.twoD, 1.0f) << c.name;
    EXPECT_LE(c.twoD, 300.0f) << c.name;
    EXPECT_GE(c.k, 0.0f) << c.name;
    EXPECT_LT(c.k, 1.0f) << c.name;
  }
}

// ---- STANDARD.MDB ----

TEST_F(AppDirKitTest, StandardDatabaseListsStandardsWithCompositionsSummingToOne) {
  writeKit(fixturePlan());
  test::Raw db(appPath(QStringLiteral("STANDARD.MDB")), test::Raw::Mode::ReadOnly);
  ASSERT_TRUE(db.isOpen());
  std::vector<int> numbers;
  for (const auto& row : db.textRows("SELECT Numbers, Names, Descriptions FROM Standard")) {
    numbers.push_back(std::stoi(row[0]));
    EXPECT_NE(row[1], "NULL");
    EXPECT_NE(row[2], "NULL");
  }
  EXPECT_GE(numbers.size(), 20u);
  EXPECT_EQ(numbers.size(), kitStandards().size());
  // The set drops duplicates, so any repeated standard number makes it smaller.
  EXPECT_EQ(std::set<int>(numbers.begin(), numbers.end()).size(), numbers.size());

  std::map<int, double> sums;
  std::map<std::pair<int, std::string>, double> fractions;
  test::Raw::Statement st(db, "SELECT Numbers, Elements, WeightFractions FROM Composition");
  while (st.next()) {
    const int n = static_cast<int>(st.integer(0));
    const double w = st.number(2);
    // Each standard's weight fractions are summed over its composition rows and must reach 1
    // within 1e-6.
    sums[n] += w;
    fractions[{n, st.text(1)}] = w;
  }
  for (int n : numbers) EXPECT_NEAR(sums[n], 1.0, 1e-6) << n;
  // Independent arithmetic: Si in quartz 28.086 / 60.084, Fe in hematite
  // 2 x 55.845 / 159.69, Fe in fayalite 2 x 55.845 / 203.77.
  EXPECT_NEAR((fractions[{103, "Si"}]), 0.4674, 0.0005);
  EXPECT_NEAR((fractions[{107, "Fe"}]), 0.6994, 0.0005);
  EXPECT_NEAR((fractions[{122, "Fe"}]), 0.5481, 0.0005);

  EXPECT_EQ(db.text("SELECT Type FROM File"), QStringLiteral("STANDARD"));
}

// ---- demo1.bmp ----

TEST_F(AppDirKitTest, DemoImageIsAnUncompressedGreyBitmapOfTheAskedSize) {
  AppDirPlan kitPlan = fixturePlan();
  kitPlan.imageSize = 256;
  writeKit(kitPlan);
  const QByteArray b = bytesOf(QStringLiteral("demo1.bmp"));
  // The 8-bit pixels follow 1078 bytes of header and palette: 54 header bytes and 256 four-byte
  // palette entries, checked below.
  ASSERT_EQ(b.size(), 1078 + 256 * 256);
  const char* h = b.constData();
  EXPECT_EQ(qFromLittleEndian<quint16>(h + 0), 19778);
  EXPECT_EQ(qFromLittleEndian<quint32>(h + 2), quint32(b.size()));
  EXPECT_EQ(qFromLittleEndian<quint32>(h + 10), 1078u);
  EXPECT_EQ(qFromLittleEndian<quint32>(h + 14), 40u);
  // The header fields are read at their fixed little-endian offsets: width and height 256, one
  // plane, 8 bits per pixel, no compression and a pixel data size of 256 * 256.
  EXPECT_EQ(qFromLittleEndian<qint32>(h + 18), 256);
  EXPECT_EQ(qFromLittleEndian<qint32>(h + 22), 256);
  EXPECT_EQ(qFromLittleEndian<quint16>(h + 26), 1);
  EXPECT_EQ(qFromLittleEndian<quint16>(h + 28), 8);
  EXPECT_EQ(qFromLittleEndian<quint32>(h + 30), 0u);
  EXPECT_EQ(qFromLittleEndian<quint32>(h + 34), 256u * 256u);
  // Palette entry i is grey level i: three equal colour bytes, then a zero byte.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(b.mid(54 + 4 * i, 4), QByteArray(3, char(i)) + '\0') << i;

  // Dark epoxy with brighter grains: most pixels dark, a good share bright.
  int dark = 0, bright = 0;
  // Values from 50 to 60 count as neither, so the two shares need not add up.
  for (qsizetype i = 1078; i < b.size(); ++i) {
    const int v = quint8(b[i]);
    dark += v < 50;
    bright += v > 60;
  }
  EXPECT_GT(dark, 256 * 256 / 4);
  EXPECT_GT(bright, 256 * 256 / 10);
  // The same seed gives the same picture.
  EXPECT_EQ(kitBitmapBytes(256), b);
}

TEST_F(AppDirKitTest, DemoInstrumentPictureServesTheLargestImageSize) {
  const AppDirPlan demo = demoPlan();
  // The demo plan asks for 1024-pixel images.
  EXPECT_EQ(demo.imageSize, 1024);
}

// ---- QUORVINA.INI and the file list ----

TEST_F(AppDirKitTest, SettingsFileParsesWithTheInstrumentsCounts) {
  // Both plans are written into the same directory in turn, so the second write must replace the
  // first one's counts.
  for (const AppDirPlan& kitPlan : {fixturePlan(), demoPlan()}) {
    writeKit(kitPlan);
    const auto ini = IniFile::load(appPath(QStringLiteral("QUORVINA.INI")));
    ASSERT_TRUE(ini.has_value());
    const QString hw = QStringLiteral("Hardware");
    EXPECT_EQ(ini->integer(hw, QStringLiteral("InterfaceType"), -1), 0);
    EXPECT_EQ(ini->integer(hw, QStringLiteral("NumberOfFixedSpecs"), -1),
              qsizetype(kitPlan.fixed.size()));
    EXPECT_EQ(ini->integer(hw, QStringLiteral("NumberOfTunableSpecs"), -1),
              qsizetype(kitPlan.tunable.size()));
    EXPECT_EQ(ini->integer(hw, QStringLiteral("NumberOfStageMotors"), -1),
              qsizetype(kitPlan.stage.size()));
    EXPECT_EQ(ini->integer(QStringLiteral("Image"), QStringLiteral("ImageInterfacePresent"), -1),
              kitPlan.imageInterfacePresent ? 1 : 0);
    // Section headers are searched in the raw bytes, so the CR LF after each one is checked too,
    // which reading through IniFile would not show.
    for (const char* section : {"General", "Software", "Hardware", "Image", "Faraday", "Counting",
                                "PHA", "Plot", "Standards", "Serial"})
      EXPECT_TRUE(
          bytesOf(QStringLiteral("QUORVINA.INI")).contains(QByteArray("[") + section + "]\r\n"))
          << section;
    // The password key must not be written at all.
    EXPECT_FALSE(ini->value(hw, QStringLiteral("Rlogin_Password")).has_value());
  }
}

// The kit writes its settings file from the reader's own key table: every
// key read unconditionally is there, with the reader's default unless the
// kit describes the instrument through it.
TEST_F(AppDirKitTest, SettingsFileHoldsEveryKeyOfTheReaderWithItsDefault) {
  // Keys the kit sets from the plan may differ from the reader's default, so only the other keys
  // have their values compared.
  const QStringList describedByTheKit = {
      "InterfaceType",           "NumberOfFixedSpecs",          "NumberOfTunableSpecs",
      "NumberOfStageMotors",     "ImageInterfacePresent",       "FaradayCupPresent",
      "OperatingVoltagePresent", "BeamCurrentPresent",          "BeamSizePresent",
      "MagnificationPresent",    "MagnificationType",           "FaradayCountTime",
      "MinimumFaradayCounts",    "FaradayCountsToCurrentFactor"};
  const AppDirPlan kitPlan = demoPlan();
  QStringList extras;
  for (const KitSetting& extra : kitPlan.extraSettings) extras << extra.key;
  writeKit(kitPlan);
  const auto ini = IniFile::load(appPath(QStringLiteral("QUORVINA.INI")));
  ASSERT_TRUE(ini.has_value());
  const std::vector<SettingsKeyDefault> keys = settingsKeyDefaults();
  ASSERT_FALSE(keys.empty());
  // Every key must be present, whether or not its value is compared.
  for (const SettingsKeyDefault& d : keys) {
    const std::optional<QString> written = ini->value(d.section, d.key);
    ASSERT_TRUE(written.has_value()) << d.section.toStdString() << "/" << d.key.toStdString();
    if (!describedByTheKit.contains(d.key) && !extras.contains(d.key)) {
      EXPECT_EQ(*written, d.value) << d.key.toStdString();
    }
  }
}

TEST_F(AppDirKitTest, TheDemoNamesAFileViewerThatIsInstalled) {
  writeKit(demoPlan());
  const auto ini = IniFile::load(appPath(QStringLiteral("QUORVINA.INI")));
  ASSERT_TRUE(ini.has_value());
  const QString viewer = ini->text(QStringLiteral("General"), QStringLiteral("FileViewer"), {});
  EXPECT_EQ(viewer, QString::fromLatin1(DemoFileViewer));
  const QStringList command = QProcess::splitCommand(viewer);
  // The first word of the viewer command must be found on PATH; findExecutable returns empty
  // otherwise. less must be found as well.
  ASSERT_FALSE(command.isEmpty());
  EXPECT_FALSE(QStandardPaths::findExecutable(command.first()).isEmpty())
      << "scripts/install-deps installs " << command.first().toStdString();
  EXPECT_FALSE(QStandardPaths::findExecutable(QStringLiteral("less")).isEmpty());
}

TEST_F(AppDirKitTest, ExtraSettingsReplaceOrAddKeys) {
  AppDirPlan kitPlan = fixturePlan();
  kitPlan.extraSettings = {{"General", "KiloVolts", "20"},
                           {"Faraday", "FaradayStagePresent", "1"},
                           {"Serial", "PortDevice", "/dev/pts/7"}};
  writeKit(kitPlan);
  const auto ini = IniFile::load(appPath(QStringLiteral("QUORVINA.INI")));
  ASSERT_TRUE(ini.has_value());
  EXPECT_EQ(ini->integer(QStringLiteral("General"), QStringLiteral("KiloVolts"), 0), 20);
  EXPECT_EQ(ini->integer(QStringLiteral("Faraday"), QStringLiteral("FaradayStagePresent"), 0), 1);
  EXPECT_EQ(ini->text(QStringLiteral("Serial"), QStringLiteral("PortDevice"), {}),
            QStringLiteral("/dev/pts/7"));
  // Counted in the raw bytes, an extra for a key already written must not produce a second line.
  EXPECT_EQ(bytesOf(QStringLiteral("QUORVINA.INI")).count("KiloVolts="), 1);
}

TEST_F(AppDirKitTest, EveryFileTheStartNeedsExists) {
  writeKit(fixturePlan());
  QStringList names = kitRequiredFiles();
  names << kitUserDataFiles() << QStringList{"QUORVINA.INI", "CRYSTALS.DAT",    "MOTORS.DAT",
                                             "SCALERS.DAT",  "DETECTORS.DAT",   "CHARGES.DAT",
                                             "demo1.bmp",    "QUORVINAHLP.INI", "TEST3D.DAT"};
  for (const QString& name : names) EXPECT_TRUE(QFile::exists(appPath(name))) << name.toStdString();
  // Both lists hold twelve names.
  EXPECT_EQ(kitRequiredFiles().size(), 12);
  EXPECT_EQ(kitUserDataFiles().size(), 12);
  // The first start copies the examples itself: UserData is left to it.
  QDir(appPath(QStringLiteral("UserData"))).removeRecursively();
  writeKit(fixturePlan());
  // Writing the kit over an existing directory does not create UserData again.
  EXPECT_FALSE(QFileInfo::exists(appPath(QStringLiteral("UserData"))));
}

TEST_F(AppDirKitTest, HelpFileIsCopiedWhenGiven) {
  const QString help = dir->path() + QStringLiteral("/source/QUORVINA.HLP");
  QDir().mkpath(dir->path() + QStringLiteral("/source"));
  writeFile(help, "<html>help</html>");
  // The third argument names a help file, which is copied into the new directory unchanged.
  ASSERT_TRUE(writeAppDirectory(dir->path() + QStringLiteral("/app"), fixturePlan(), help));
  QFile copied(dir->path() + QStringLiteral("/app/QUORVINA.HLP"));
  ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
  EXPECT_EQ(copied.readAll(), QByteArray("<html>help</html>"));
}

TEST_F(AppDirKitTest, FailureShowsTheErrorBoxAndReturnsFalse) {
  // A plain file where a directory is needed makes creating blocker/app fail.
  writeFile(appPath(QStringLiteral("blocker")), "a file, not a directory");
  EXPECT_FALSE(writeAppDirectory(appPath(QStringLiteral("blocker/app")), fixturePlan()));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("writeAppDirectory"));
  EXPECT_EQ(op.boxes[0].flags, 16);

  op.boxes.clear();
  AppDirPlan bad = fixturePlan();
  // An unknown crystal name on a tunable spectrometer fails with the same titled box.
  bad.tunable[0].crystals = {QStringLiteral("NOSUCH")};
  EXPECT_FALSE(writeAppDirectory(dir->path(), bad));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("writeAppDirectory"));
}

// ---- the program's readers on the kit's files ----

class AppDirReadersTest : public AppDirKitTest, public ::testing::WithParamInterface<bool> {
 protected:
  // false runs the fixture plan and true the demo plan; the test names show them as Fixture and
  // Demo.
  AppDirPlan kitPlan() const { return GetParam() ? demoPlan() : fixturePlan(); }
};

INSTANTIATE_TEST_SUITE_P(FixtureAndDemo, AppDirReadersTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Demo" : "Fixture"; });

TEST_P(AppDirReadersTest, EveryReaderAcceptsTheKitsFilesWithoutABox) {
  const AppDirPlan s = kitPlan();
  writeKit(s);
  ASSERT_TRUE(InitINI());
  ASSERT_TRUE(InitCheckFiles());
  ASSERT_TRUE(InitCrystals());
  ASSERT_TRUE(InitElements());
  ASSERT_TRUE(InitMotors());
  ASSERT_TRUE(InitScalers());
  ASSERT_TRUE(InitCharges());
  ASSERT_TRUE(InitDetectors());
  // Each reader must succeed and none may show a box; the first box is streamed only when the
  // check fails.
  EXPECT_TRUE(op.boxes.empty()) << op.boxes.front().title.toStdString() << ": "
                                << op.boxes.front().text.toStdString();
  EXPECT_FALSE(programEnd.ended());

  // The motor tables count from 1: tunable motors take rows 1..t, and stage motors follow from t +
  // 1.
  EXPECT_EQ(settings().NumberOfFixedSpecs, int16_t(s.fixed.size()));
  EXPECT_EQ(settings().NumberOfTunableSpecs, int16_t(s.tunable.size()));
  EXPECT_EQ(settings().NumberOfStageMotors, int16_t(s.stage.size()));
  const int t = int(s.tunable.size());
  for (int i = 0; i < t; ++i) {
    EXPECT_EQ(tables().MotLabels[i + 1], s.tunable[i].motor.label);
    EXPECT_EQ(tables().MotHiLimits[i + 1], s.tunable[i].motor.high);
  }
  for (size_t i = 0; i < s.stage.size(); ++i) {
    EXPECT_EQ(tables().MotLabels[t + 1 + int(i)], s.stage[i].label);
    EXPECT_EQ(tables().MotLoLimits[t + 1 + int(i)], s.stage[i].low);
  }
  const int f = int(s.fixed.size());
  // Scaler rows count fixed spectrometers first, so tunable i is row f + 1 + i.
  for (int i = 0; i < t; ++i)
    EXPECT_EQ(tables().ScalNumberOfCrystals[f + 1 + i], int(s.tunable[i].crystals.size()));
  // The crystal lookup ignores blanks and case: " pet " finds PET.
  const auto pet = MiscGetCrystalParameters(QStringLiteral(" pet "));
  ASSERT_TRUE(pet.has_value());
  EXPECT_FLOAT_EQ(pet->twoD, 8.742f);
}

TEST_P(AppDirReadersTest, CreatedChargesAndDetectorsMatchTheKits) {
  AppDirPlan s = kitPlan();
  // With the kit's CHARGES.DAT and DETECTORS.DAT left out, the program's create steps write them.
  s.writeCharges = false;
  s.writeDetectors = false;
  writeKit(s);
  ASSERT_FALSE(QFile::exists(appPath(QStringLiteral("CHARGES.DAT"))));
  ASSERT_FALSE(QFile::exists(appPath(QStringLiteral("DETECTORS.DAT"))));
  ASSERT_TRUE(InitINI());
  ASSERT_TRUE(InitCrystals());
  ASSERT_TRUE(InitElements());
  ASSERT_TRUE(InitMotors());
  ASSERT_TRUE(InitScalers());
  ASSERT_TRUE(InitChargesCreate());
  ASSERT_TRUE(InitCharges());
  // Kept to compare with what the kit's own CHARGES.DAT gives when it is read back.
  const auto created = tables().ElementCharges;
  ASSERT_TRUE(InitDetectorsCreate());
  ASSERT_TRUE(InitDetectors());
  EXPECT_TRUE(op.boxes.empty());

  // The program's own DETECTORS.DAT is byte for byte the kit's.
  EXPECT_EQ(bytesOf(QStringLiteral("DETECTORS.DAT")), kitDetectorsText(s));
  // The kit's CHARGES.DAT holds the charges the program would create.
  writeFile(appPath(QStringLiteral("CHARGES.DAT")), kitChargesText());
  ASSERT_TRUE(InitCharges());
  EXPECT_EQ(tables().ElementCharges, created);
  // Charges are indexed by atomic number: oxygen -2, silicon +4, argon 0, fluorine -1.
  EXPECT_EQ(created[8], -2.0f);
  EXPECT_EQ(created[14], 4.0f);
  EXPECT_EQ(created[18], 0.0f);
  EXPECT_EQ(created[9], -1.0f);
}

TEST_P(AppDirReadersTest, FirstStartCopiesTheExamplesAndLoadsEverything) {
  writeKit(kitPlan());
  // Without UserData, InitFiles has to copy every example in, as on a first start.
  QDir(appPath(QStringLiteral("UserData"))).removeRecursively();
  ASSERT_TRUE(InitFiles());
  ASSERT_TRUE(InitINI());
  ASSERT_TRUE(InitData());
  EXPECT_TRUE(op.boxes.empty()) << op.boxes.front().title.toStdString() << ": "
                                << op.boxes.front().text.toStdString();
  EXPECT_FALSE(programEnd.ended());
  for (const QString& name : kitUserDataFiles())
    EXPECT_TRUE(QFile::exists(appPath(QStringLiteral("UserData/") + name))) << name.toStdString();
}

}  // namespace
}  // namespace zalto

namespace zalto {
namespace {

// The demo's positions pass the program's own checks and reads, lie inside
// the demo stage, and a second write never replaces what is stored.
TEST_F(AppDirKitTest, DemoPositionDatabaseIsReadByThePositionOperationsAndNeverReplaced) {
  writeKit(fixturePlan());
  // The fixture plan writes no position database.
  EXPECT_FALSE(QFile::exists(appPath(QStringLiteral("POSITION.MDB"))));

  writeKit(demoPlan());
  ASSERT_TRUE(InitINI());
  ASSERT_TRUE(InitMotors());
  EXPECT_EQ(FileInfoGetVersion(fileNames().PositionDatabase, QStringLiteral("POSITION")), 6.09f);
  SampleWindowModel window;
  ASSERT_TRUE(PositionLoadList(0, ListMode::RowsWithFiducial, window));
  QStringList lines;
  for (const SampleListEntry& e : window.List.Entries) lines << e.Text;
  // The exact list text pins the demo's five samples and their order.
  EXPECT_EQ(lines, QStringList({"St   26 Fid 0 Fe metal", "St  103 Fid 0 SiO2",
                                "Un    1 Fid 0 Basalt clast", "Un    2 Fid 0 Olivine grain",
                                "Wa    1 Fid 0 Fe ka scan"}));
  // stage is the tunable count, so stage + 1, + 2 and + 4 are the first, second and fourth stage
  // motors.
  const int stage = settings().NumberOfTunableSpecs;
  for (const SampleListEntry& e : window.List.Entries) {
    const auto points = PositionGetSampleDataOnly(e.Data);
    ASSERT_TRUE(points.has_value());
    ASSERT_GT(points->count(), 0);
    for (int i = 0; i < points->count(); ++i) {
      EXPECT_TRUE(MiscMotorInBounds(stage + 1, points->X[i]));
      EXPECT_TRUE(MiscMotorInBounds(stage + 2, points->Y[i]));
      EXPECT_TRUE(MiscMotorInBounds(stage + 4, points->W[i]));
    }
  }
  // Each standard sample carries its standard's name and description from
  // the kit's standard database.
  ASSERT_TRUE(StandardGetMDBIndex());
  int standards = 0;
  for (const SampleListEntry& e : window.List.Entries) {
    PositionSample sample;
    ASSERT_TRUE(PositionGetSample(e.Data, sample));
    // Only type 1 samples are standards. Their numbers find rows in the standard index, which
    // count from 1.
    if (sample.Type != 1) continue;
    ++standards;
    const int row = StandardGetRow(sample.Number);
    ASSERT_GT(row, 0) << sample.Number;
    const StandardEntry& standard = standardState().StandardIndex[row - 1];
    EXPECT_EQ(sample.Name, standard.Name);
    EXPECT_EQ(sample.Description, standard.Description);
  }
  EXPECT_EQ(standards, 2);

  BoundaryPoints outline;
  ASSERT_TRUE(PositionDigitize(BoundaryMode::Read, 3, outline));
  // The boundary read for 3 must have four points.
  EXPECT_EQ(outline.count(), 4);

  ASSERT_TRUE(PositionDeleteSample(5).has_value());
  writeKit(demoPlan());
  // After sample 5 is deleted, writing the demo again leaves the database alone, so the next new
  // row is still 5 and the sample does not come back.
  EXPECT_EQ(PositionGetNewRow(), int16_t{5});  // the deleted sample stays deleted
  EXPECT_TRUE(op.boxes.empty());
}

}  // namespace
}  // namespace zalto
