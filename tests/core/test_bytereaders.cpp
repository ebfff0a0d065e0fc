// The readers that take a file's bytes (the fuzz targets' way in) against the
// file readers that read the file first: on the kit's files and on a damaged
// copy of each, both give the same result and show the same boxes, naming
// the file.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <functional>
#include <vector>

#include "appdir/appdirkit.h"
#include "base/appdir.h"
#include "base/log.h"
#include "config/datafiles.h"
#include "config/elements.h"
#include "config/filenames.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "instrument/realtime.h"
#include "motion/motorelementfiles.h"
#include "motion/xray.h"
#include "shellfixture.h"

namespace zalto::test {
namespace {

// Runs each byte reader against its file reader on the same data, valid and damaged, and requires
// the same result and the same boxes with identical title, text and flags. readerCases lists the
// start-up readers in order; loadBefore resets settings and tables and reads every earlier file
// from the kit, so both readers start from one state, and run captures the result and the boxes a
// single reader call leaves in op.boxes. The later tests give other byte parsers literal text and
// check the fields and errors they produce.
struct ReaderCase {
  const char* name;
  std::function<QString()> path;
  std::function<QByteArray()> valid;
  std::function<bool()> fromFile;
  std::function<bool(const QByteArray&)> fromBytes;
};

// Each reader with the tables that come before it in the start-up order.
const std::vector<ReaderCase>& readerCases() {
  // loadBefore(i) reads cases 0 to i-1 from their files, so reordering the list changes the state
  // each reader starts from.
  static const std::vector<ReaderCase> cases = {
      {"settings", [] { return fileNames().SettingsFile; },
       [] { return kitSettingsText(fixturePlan()); }, InitINI, InitINIFrom},
      {"crystals", [] { return fileNames().CrystalsFile; }, kitCrystalsText, InitCrystals,
       InitCrystalsFrom},
      {"elements", [] { return fileNames().ElementsFile; }, kitElementsText, InitElements,
       InitElementsFrom},
      {"motors", [] { return fileNames().MotorsFile; }, [] { return kitMotorsText(fixturePlan()); },
       InitMotors, InitMotorsFrom},
      {"scalers", [] { return fileNames().ScalersFile; },
       [] { return kitScalersText(fixturePlan()); }, InitScalers, InitScalersFrom},
      {"charges", [] { return fileNames().ChargesFile; }, kitChargesText, InitCharges,
       InitChargesFrom},
      {"detectors", [] { return fileNames().DetectorsFile; },
       [] { return kitDetectorsText(fixturePlan()); }, InitDetectors, InitDetectorsFrom},
  };
  return cases;
}

class ByteReadersTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    // The kit's files are written once per test; a test that overwrites one must write it back for
    // later readers.
    ASSERT_TRUE(writeAppDirectory(dir->path(), fixturePlan()));
  }

  // The state the reader of case index starts from: the settings and every
  // table before it, read from the kit's files.
  void loadBefore(size_t index) {
    // Both resets come first so no state from an earlier reader leaks into the comparison; the
    // loading boxes are dropped so only the reader under test's boxes count.
    resetSettings();
    resetTables();
    settings().UserDataDirectory = appPath("UserData");
    const auto& cases = readerCases();
    for (size_t i = 0; i < index; ++i) ASSERT_TRUE(cases[i].fromFile()) << cases[i].name;
    op.boxes.clear();
  }

  struct Outcome {
    bool ok = false;
    std::vector<RecordedBox> boxes;
  };
  Outcome run(const std::function<bool()>& reader) {
    op.boxes.clear();
    Outcome outcome;
    outcome.ok = reader();
    // The boxes are copied out because the next run clears op.boxes.
    outcome.boxes.assign(op.boxes.begin(), op.boxes.end());
    return outcome;
  }
  static void expectSame(const Outcome& file, const Outcome& bytes, const char* name) {
    EXPECT_EQ(file.ok, bytes.ok) << name;
    ASSERT_EQ(file.boxes.size(), bytes.boxes.size()) << name;
    for (size_t i = 0; i < file.boxes.size(); ++i) {
      EXPECT_EQ(file.boxes[i].title, bytes.boxes[i].title) << name;
      EXPECT_EQ(file.boxes[i].text, bytes.boxes[i].text) << name;
      EXPECT_EQ(file.boxes[i].flags, bytes.boxes[i].flags) << name;
    }
  }
};

TEST_F(ByteReadersTest, EachReaderGivesTheSameResultAndBoxesFromBytesAsFromItsFile) {
  const auto& cases = readerCases();
  for (size_t i = 0; i < cases.size(); ++i) {
    const ReaderCase& c = cases[i];
    const QByteArray valid = c.valid();
    // The second half of a line cut away, and a bad number in the first row.
    QByteArray damaged = valid.left(valid.size() / 2 + 3);
    damaged.replace(valid.indexOf(' '), 1, " 1x2");
    for (const QByteArray& bytes : {valid, damaged}) {
      // The file is written before either reader runs, so the file reader sees exactly the bytes
      // handed to the byte reader.
      writeFile(c.path(), bytes);
      loadBefore(i);
      const Outcome file = run(c.fromFile);
      loadBefore(i);
      const Outcome fromBytes = run([&] { return c.fromBytes(bytes); });
      expectSame(file, fromBytes, c.name);
      // Only the valid text must succeed; for the damaged one both readers need only agree.
      if (bytes == valid) {
        EXPECT_TRUE(file.ok) << c.name;
      }
      // Every box must name the file, except those of the settings reader.
      for (const RecordedBox& box : fromBytes.boxes)
        EXPECT_TRUE(box.text.contains(c.path()) || c.name == std::string("settings"))
            << c.name << ": " << box.text.toStdString();
    }
    writeFile(c.path(), valid);  // for the readers after it
  }
}

TEST_F(ByteReadersTest, CalibrationBytesFillTheCoefficientsAsTheFileDoes) {
  loadBefore(readerCases().size());
  // Commas and spaces both separate the fields of a record.
  const QByteArray text =
      "1, \"TAP\", 0, 1, 10, -0.5, 0.25\r\n1 \"PET\" 0 1 0 0 0\r\n2 \"LIF\" 0 2 1 2 3\r\n"
      "2 \"PET\" 0 2 0 0 0\r\n";
  ASSERT_TRUE(InitCoefficientsFrom(0, text));
  const auto fromBytes = peakCalibration().coefficients;
  resetPeakCalibration();
  writeFile(fileNames().CalibrationFiles[0], text);
  // The same text read through the file reader must give identical coefficients.
  ASSERT_TRUE(InitCoefficients(0));
  EXPECT_EQ(peakCalibration().coefficients, fromBytes);
  // The first record's last three numbers land at [1][1][0].
  EXPECT_EQ(fromBytes[1][1][0], (std::array<float, 3>{10.0f, -0.5f, 0.25f}));

  // A record cut after three fields fails with one box naming calibration file 1.
  EXPECT_FALSE(InitCoefficientsFrom(1, "1 \"TAP\" 9"));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, "InitCoefficients");
  EXPECT_TRUE(op.boxes[0].text.contains(fileNames().CalibrationFiles[1]));
}

TEST_F(ByteReadersTest, LineEnergiesFromABufferAreTheFilesOwn) {
  loadBefore(readerCases().size());
  QByteArray records = kitXLineBytes();
  QBuffer buffer(&records);
  // The buffer reader is given the file name so that its box can name it.
  const auto fromBuffer = XrayGetKevLambdaFrom(buffer, fileNames().XLineFile, "Fe", "ka");
  const auto fromFile = XrayGetKevLambda("Fe", "ka");
  ASSERT_TRUE(fromBuffer && fromFile);
  EXPECT_EQ(fromBuffer->keV, fromFile->keV);
  EXPECT_EQ(fromBuffer->lambda, fromFile->lambda);
  EXPECT_NEAR(fromBuffer->keV, 6.40f, 0.01f);

  // The first 200 bytes hold no Fe ka record, so the lookup fails with one box naming the file and
  // the line asked for.
  QByteArray shortFile = records.left(200);
  QBuffer shortBuffer(&shortFile);
  EXPECT_FALSE(XrayGetKevLambdaFrom(shortBuffer, fileNames().XLineFile, "Fe", "ka"));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].text, "No x-ray data found in " + fileNames().XLineFile + " for Fe ka");
}

TEST_F(ByteReadersTest, PositionFileParsersReportTheFailingLine) {
  settings().NumberOfFixedSpecs = 1;
  settings().NumberOfTunableSpecs = 2;
  settings().NumberOfStageMotors = 2;
  FieldError error;
  // Commas and spaces both separate numbers; crystal names lose their quotes and surrounding
  // spaces, the second crystal line landing at index 2.
  const auto cor = parseMotorPositions("1 2 3 4\r\n5, 6, 7, 8\r\n\"TAP\"\r\n \"PET\" \r\n", error);
  ASSERT_TRUE(cor);
  EXPECT_EQ(cor->position[4], 4.0f);
  EXPECT_EQ(cor->raw[1], 5.0f);
  EXPECT_EQ(cor->crystal[2], "PET");
  // The bad token on the second line is reported as BadNumber, with lines counted from 1.
  EXPECT_FALSE(parseMotorPositions("1 2 3 4\r\n5 6 x 8\r\n", error));
  EXPECT_EQ(error.kind, FieldError::Kind::BadNumber);
  EXPECT_EQ(error.line, 2);

  const auto elm = parseElementPositions(
      "1,\"Si\",\"ka\",\"TAP\"\r\n2,\"\",\"\",\"PET\"\r\n3,\"\",\"\",\"LIF\"\r\nrest\r\n", error);
  ASSERT_TRUE(elm);
  EXPECT_EQ(elm->spectrometers.size(), 3u);
  // Whatever follows the spectrometer lines is kept verbatim, line ending included.
  EXPECT_EQ(elm->section2, "rest\r\n");
  EXPECT_FALSE(parseElementPositions("1,\"Si\",\"ka\",\"TAP\"\r\n2,\"\"\r\n", error));
  EXPECT_EQ(error.kind, FieldError::Kind::MissingValue);
  EXPECT_EQ(error.line, 2);
}

TEST_F(ByteReadersTest, HelpContextsAndProcessFlagsParseFromBytes) {
  // The section is named after ProgramExeName; FormNONE has no entry and falls back to FormMAIN's
  // 10, and unparsable text gives 1.
  const QByteArray help = "[" + ProgramExeName.toLatin1() + "]\r\nFormMAIN=10\r\nFormMOVE=42\r\n";
  EXPECT_EQ(IOGetHelpContextIDFrom(help, "FormMOVE"), 42);
  EXPECT_EQ(IOGetHelpContextIDFrom(help, "FormNONE"), 10);
  EXPECT_EQ(IOGetHelpContextIDFrom("garbage", ""), 1);

  // Twelve values spread over lines and tabs are accepted, index 11 being the last; eleven values,
  // or a value out of range, are refused.
  const auto flags = parseProcessFlags("1 2\r\n3\t4 5 6 7 8 9 10 11 -12\r\n");
  ASSERT_TRUE(flags);
  EXPECT_EQ((*flags)[11], -12);
  EXPECT_FALSE(parseProcessFlags("1 2 3 4 5 6 7 8 9 10 11"));
  EXPECT_FALSE(parseProcessFlags("1 2 3 4 5 6 7 8 9 10 11 99999999999"));
}

}  // namespace
}  // namespace zalto::test
