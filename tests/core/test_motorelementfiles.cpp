/*
 * Writes and reads the motor position file and the element position file, using a fixture of one
 * fixed and two tunable spectrometers plus four stage motors. RecalbGetSetCrystalMotorPositions
 * writes with mode 2 and reads with mode 1: six positions, six raw positions (W's raw value may
 * differ) and the two tunable crystals. A damaged file is renamed to ".bad" with one error box,
 * and the start-up load then falls back to mid-range positions and first crystals. The checked
 * save asks once per motor outside its limits, and an element-file update rewrites section 1 with
 * the current crystals while keeping section 2 byte for byte. setPositions and clearPositions
 * prime the shared instrument state before each call.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "app/startuphooks.h"
#include "config/filenames.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "instrument/driver.h"
#include "instrument/instrumentstate.h"
#include "instrument/realtime.h"
#include "motion/motorelementfiles.h"
#include "motion/moveengine.h"
#include "recordingdriver.h"
#include "shellfixture.h"

namespace zalto::test {
namespace {

// One fixed spectrometer (Si ka on TAP), two tunable ones (motors 1 and 2),
// and X, Y, Z, W (motors 3 to 6).
class RecalbTest : public ShellFixture {
 protected:
  // Motors 1 and 2 span 15000 to 88000, X and Y ±20000, Z ±500 and W 0.5 to 4.5. The midpoints are
  // therefore 51500, 0, 0 and 2.5.
  void SetUp() override {
    ShellFixture::SetUp();
    Settings& s = settings();
    s.NumberOfFixedSpecs = 1;
    s.NumberOfTunableSpecs = 2;
    s.NumberOfStageMotors = 4;
    Tables& t = tables();
    const float limits[][2] = {{15000, 88000},  {15000, 88000}, {-20000, 20000},
                               {-20000, 20000}, {-500, 500},    {0.5f, 4.5f}};
    for (int m = 1; m <= 6; ++m) {
      t.MotLoLimits[m] = limits[m - 1][0];
      t.MotHiLimits[m] = limits[m - 1][1];
    }
    t.ScalFixedElements[1] = "Si";
    t.ScalFixedXrays[1] = "ka";
    t.ScalCrystalNames[1] = {"TAP", "", "", "", "", ""};
    t.ScalCrystalNames[2] = {"TAP", "PET", "", "", "", ""};
    t.ScalCrystalNames[3] = {"LIF", "PET", "", "", "", ""};
    // Scaler 1, the fixed spectrometer, has one crystal, and scalers 2 and 3 have two each.
    for (int s2 = 1; s2 <= 3; ++s2) t.ScalNumberOfCrystals[s2] = s2 == 1 ? 1 : 2;
  }

  // Raw positions copy the positions except W's, which takes rawW. c1 and c2 are the crystals of
  // the two tunable spectrometers, whose defaults are the first crystals of scalers 2 and 3.
  void setPositions(std::array<float, 6> values, float rawW, QString c1, QString c2) {
    InstrumentState& s = instrumentState();
    for (int m = 1; m <= 6; ++m) s.MotorPosition[m] = values[m - 1];
    s.RawPosition = s.MotorPosition;
    s.RawPosition[6] = rawW;
    s.CurrentCrystal[1] = c1;
    s.CurrentCrystal[2] = c2;
  }
  void clearPositions() {
    InstrumentState& s = instrumentState();
    // Filling with −1 and "?" makes any value that a read fails to set show up in expectPositions.
    s.MotorPosition.fill(-1.0f);
    s.RawPosition.fill(-1.0f);
    s.CurrentCrystal.fill("?");
  }
  QString cor() const { return fileNames().MotorPositionFile; }
  QString elm() const { return fileNames().ElementPositionFile; }
  QByteArray bytesOf(const QString& path) const {
    QFile f(path);
    // A file that cannot be opened reads as an empty array, so a missing file simply compares
    // unequal.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  void expectPositions(std::array<float, 6> values, float rawW, QString c1, QString c2) {
    const InstrumentState& s = instrumentState();
    for (int m = 1; m <= 6; ++m) {
      EXPECT_FLOAT_EQ(s.MotorPosition[m], values[m - 1]) << "motor " << m;
      EXPECT_FLOAT_EQ(s.RawPosition[m], m == 6 ? rawW : values[m - 1]) << "motor " << m;
    }
    EXPECT_EQ(s.CurrentCrystal[1], c1);
    EXPECT_EQ(s.CurrentCrystal[2], c2);
  }
};

// ---- QUORVINA.COR ----

TEST_F(RecalbTest, TheMotorPositionFileIsWrittenLineByLineAndReadBack) {
  // The values test the number format. A leading blank appears on positive values, 0.000015 is
  // written as " 1.5E-05" and −0.25 as "-.25". W's position of 3 and raw value of 7 go to
  // different lines.
  setPositions({30000.5f, 48000, -1250.25f, 0.000015f, -0.25f, 3}, 7, "PET", "LIF");
  ASSERT_TRUE(RecalbGetSetCrystalMotorPositions(2));
  // Six positions, six raw positions (W's before the wrap), two quoted crystals.
  EXPECT_EQ(bytesOf(cor()),
            " 30000.5\r\n 48000\r\n-1250.25\r\n 1.5E-05\r\n-.25\r\n 3\r\n"
            " 30000.5\r\n 48000\r\n-1250.25\r\n 1.5E-05\r\n-.25\r\n 7\r\n"
            "\"PET\"\r\n\"LIF\"\r\n");
  clearPositions();
  ASSERT_TRUE(RecalbGetSetCrystalMotorPositions(1));
  expectPositions({30000.5f, 48000, -1250.25f, 0.000015f, -0.25f, 3}, 7, "PET", "LIF");
  EXPECT_TRUE(op.boxes.empty());
  // A successful read leaves no ".bad" copy behind.
  EXPECT_FALSE(QFile::exists(cor() + ".bad"));
}

TEST_F(RecalbTest, FilesInTheFormsOtherProgramsWriteAreRead) {
  struct Case {
    const char* what;
    QByteArray text;
  };
  // The same twelve numbers and two crystals appear with LF or CR LF line ends, with commas or
  // blanks between values, with exponent forms, with blanks inside the quotes, without a final
  // line end, and with trailing data. Every form must load the same values.
  const std::vector<Case> cases = {
      {"plain decimals, LF",
       "30000.5\n48000\n-1250.25\n0.5\n-0.25\n3\n"
       "30000.5\n48000\n-1250.25\n0.5\n-0.25\n7\n\"PET\"\n\"LIF\"\n"},
      {"commas on few lines, CR LF",
       "30000.5,48000,-1250.25,.5,-.25,3\r\n30000.5, 48000, -1250.25, 5E-01, -2.5E-1, 7\r\n"
       "\"PET\",\"LIF\"\r\n"},
      {"blanks, no final line end, blanks around the crystals",
       " 30000.5  48000 -1250.25 .5 -.25 3 30000.5 48000 -1250.25 .5 -.25 7\r\n\" PET \"\r\n"
       "\"LIF  \""},
      {"values from another program after the crystals",
       "30000.5\n48000\n-1250.25\n.5\n-.25\n3\n"
       "30000.5\n48000\n-1250.25\n.5\n-.25\n7\n"
       "\"PET\"\n\"LIF\"\n\"extra\"\n12\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(cor(), c.text);
    clearPositions();
    ASSERT_TRUE(RecalbGetSetCrystalMotorPositions(1));
    expectPositions({30000.5f, 48000, -1250.25f, 0.5f, -0.25f, 3}, 7, "PET", "LIF");
  }
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(RecalbTest, AMissingFileFailsSilentlyAndTheStartUpTakesMidRangeDefaults) {
  // A missing file returns false without any message box.
  EXPECT_FALSE(RecalbGetSetCrystalMotorPositions(1));
  EXPECT_TRUE(op.boxes.empty());
  clearPositions();
  // The loader then takes each motor's midpoint. W's 2.5 becomes 2 for both position and raw
  // position, and each tunable spectrometer takes its first crystal: TAP for scaler 2 and LIF for
  // scaler 3.
  RecalbLoadCrystalMotorPositions();
  // W's middle, 2.5, rounded down; each tunable spectrometer on its first crystal.
  expectPositions({51500, 51500, 0, 0, 0, 2}, 2, "TAP", "LIF");
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(RecalbTest, TheStartUpLoadTakesAnExistingFile) {
  setPositions({20000, 30000, 1, 2, 3, 4}, 8, "PET", "PET");
  ASSERT_TRUE(RecalbGetSetCrystalMotorPositions(2));
  clearPositions();
  RecalbLoadCrystalMotorPositions();
  expectPositions({20000, 30000, 1, 2, 3, 4}, 8, "PET", "PET");
}

TEST_F(RecalbTest, ADamagedFileIsSetAsideWithTheErrorAndTheStartUpFallsBack) {
  struct Case {
    const char* what;
    QByteArray text;
  };
  const std::vector<Case> cases = {
      {"not a number", "30000\r\nabc\r\n"},
      {"too few values", "30000\r\n48000\r\n1\r\n2\r\n3\r\n4\r\n"},
      {"no crystals", "1\n2\n3\n4\n5\n6\n1\n2\n3\n4\n5\n6\n"},
  };
  // An older ".bad" file already exists. Each damaged file must replace it, as the byte comparison
  // below shows.
  writeFile(cor() + ".bad", "an older damaged file");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    op.boxes.clear();
    writeFile(cor(), c.text);
    clearPositions();
    // One error box names the file, the damaged file is moved to ".bad", and the positions fall
    // back to the same defaults as for a missing file.
    RecalbLoadCrystalMotorPositions();
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].title, "RecalbGetSetCrystalMotorPositions");
    EXPECT_EQ(op.boxes[0].flags, 16);
    EXPECT_TRUE(op.boxes[0].text.contains(cor())) << op.boxes[0].text.toStdString();
    EXPECT_FALSE(QFile::exists(cor()));
    EXPECT_EQ(bytesOf(cor() + ".bad"), c.text);
    expectPositions({51500, 51500, 0, 0, 0, 2}, 2, "TAP", "LIF");
  }
}

TEST_F(RecalbTest, CrystalsOnlyLeavesThePositionsAlone) {
  setPositions({20000, 30000, 1, 2, 3, 4}, 8, "PET", "PET");
  ASSERT_TRUE(RecalbGetSetCrystalMotorPositions(2));
  setPositions({21000, 31000, 5, 6, 7, 1}, 1, "TAP", "LIF");
  // Only the crystal names come from the file; the positions and raw positions set just before
  // stay as they are.
  ASSERT_TRUE(RecalbGetCrystalPositionsOnly());
  expectPositions({21000, 31000, 5, 6, 7, 1}, 1, "PET", "PET");

  QFile::remove(cor());
  // Without a file the call succeeds and changes nothing.
  EXPECT_TRUE(RecalbGetCrystalPositionsOnly());
  expectPositions({21000, 31000, 5, 6, 7, 1}, 1, "PET", "PET");
  EXPECT_TRUE(op.boxes.empty());

  writeFile(cor(), "1\n2\n3\n4\n5\n6\n1\n2\n3\nx\n");
  // A damaged file fails with one box, is moved to ".bad", and leaves the current crystals as they
  // were.
  EXPECT_FALSE(RecalbGetCrystalPositionsOnly());
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, "RecalbGetCrystalPositionsOnly");
  EXPECT_FALSE(QFile::exists(cor()));
  EXPECT_EQ(bytesOf(cor() + ".bad"), "1\n2\n3\n4\n5\n6\n1\n2\n3\nx\n");
  EXPECT_EQ(instrumentState().CurrentCrystal[1], "PET");
}

// ---- the checked save ----

TEST_F(RecalbTest, TheOutOfRangeQuestionNamesMotorAndPosition) {
  // The question names the motor and its position with the spacing shown.
  EXPECT_EQ(recalbOutOfRangeQuestion(2, 90000.5f),
            "Motor  2 position:  90000.5 is out of range, are you sure you want to save the motor "
            "positions to the QUORVINA.COR file?");
}

TEST_F(RecalbTest, ASaveInRangeAsksNothing) {
  setPositions({20000, 30000, 1, 2, 3, 4}, 4, "TAP", "LIF");
  ASSERT_TRUE(RecalbSaveCrystalMotorPositions());
  EXPECT_TRUE(op.boxes.empty());
  EXPECT_TRUE(bytesOf(cor()).startsWith(" 20000\r\n 30000\r\n"));
}

TEST_F(RecalbTest, AMotorOutOfRangeAsksAndNoWritesNothing) {
  writeFile(cor(), "the previous file");
  // Motor 2 at 90000.5 is over its 88000 limit and motor 5 at −600 is under its −500 limit.
  setPositions({20000, 90000.5f, 1, 2, -600, 4}, 4, "TAP", "LIF");
  op.answers = {Answer::No};
  // Answering No to the first question ends the save without a second question and without
  // writing, yet the call still returns true.
  EXPECT_TRUE(RecalbSaveCrystalMotorPositions());
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].text, recalbOutOfRangeQuestion(2, 90000.5f));
  EXPECT_EQ(op.boxes[0].title, "RecalbSaveCrystalMotorPositions");
  EXPECT_EQ(op.boxes[0].flags, Mb::YesNo | Mb::DefaultButton2);  // no icon
  EXPECT_EQ(bytesOf(cor()), "the previous file");

  // Yes to each motor out of range, in motor order, then the file.
  op.boxes.clear();
  // Two Yes answers produce one question per offending motor, in motor order, and then the file is
  // written.
  op.answers = {Answer::Yes, Answer::Yes};
  EXPECT_TRUE(RecalbSaveCrystalMotorPositions());
  ASSERT_EQ(op.boxes.size(), 2u);
  EXPECT_EQ(op.boxes[1].text, recalbOutOfRangeQuestion(5, -600));
  EXPECT_TRUE(bytesOf(cor()).startsWith(" 20000\r\n 90000.5\r\n"));
}

TEST_F(RecalbTest, TheShutdownSaveAsksNothing) {
  setPositions({20000, 90000.5f, 1, 2, 3, 4}, 4, "TAP", "LIF");
  // Passing false skips every question, even with a motor out of range.
  ASSERT_TRUE(RecalbSaveCrystalMotorPositions(false));
  EXPECT_TRUE(op.boxes.empty());
  EXPECT_TRUE(bytesOf(cor()).startsWith(" 20000\r\n 90000.5\r\n"));
}

TEST_F(RecalbTest, TheProgramsHooksAskAtStartUpOnlyAndLoadNeverFails) {
  ProgramStartupHooks hooks;
  EXPECT_TRUE(hooks.RecalbLoadCrystalMotorPositions());
  instrumentState().MotorPosition[1] = 90000.0f;
  op.answers = {Answer::Yes};
  // The start-up save asks its question, while the exit save below adds no box and still writes
  // the file.
  EXPECT_TRUE(hooks.RecalbSaveCrystalMotorPositions());  // start-up
  EXPECT_EQ(op.boxes.size(), 1u);
  QFile::remove(cor());
  EXPECT_TRUE(hooks.RecalbSaveCrystalMotorPositionsAtExit());  // shutdown
  EXPECT_EQ(op.boxes.size(), 1u);
  EXPECT_TRUE(bytesOf(cor()).startsWith(" 90000\r\n"));

  // The moves of the running program rewrite both files through the engine.
  QFile::remove(cor());
  // The move engine's hook pointers must be installed before they are called.
  ASSERT_TRUE(moveHooks().RecalbGetSetCrystalMotorPositions);
  ASSERT_TRUE(moveHooks().RecalbUpdateCrystalPositionsOnly);
  EXPECT_TRUE(moveHooks().RecalbGetSetCrystalMotorPositions(2));
  EXPECT_TRUE(moveHooks().RecalbUpdateCrystalPositionsOnly());
  EXPECT_TRUE(QFile::exists(cor()));
  EXPECT_TRUE(QFile::exists(elm()));
  // The engine is reset so that the hooks do not carry over into other tests.
  resetMoveEngine();
}

// ---- the raw position of the rotation motor ----

TEST_F(RecalbTest, TheRotationMotorsRawPositionIsItsReadingBeforeTheWrap) {
  RecordingDriver driver;
  installDriver(settings().selectedInterface(), &driver);
  instrumentState().InterfaceEnabled = true;
  // Rotation index 4 with four stage motors makes motor 6 (W) the rotation motor.
  settings().RotationMotorIndexNumber = 4;
  settings().RotationMotorDirectionType = 0;
  driver.positions[6] = 5.0f;  // beyond the high limit 4.5: one turn on
  driver.positions[3] = 123.0f;
  ASSERT_TRUE(RealTimeGetMotorPosition(6));
  ASSERT_TRUE(RealTimeGetMotorPosition(3));
  // The reading of 5.0 is past W's 4.5 limit. The expected position of 1.0 is 5.0 less the 4.0
  // width of the 0.5 to 4.5 range, while the raw value keeps the reading. Motor 3's raw value is
  // its reading unchanged.
  EXPECT_FLOAT_EQ(instrumentState().MotorPosition[6], 1.0f);
  EXPECT_FLOAT_EQ(instrumentState().RawPosition[6], 5.0f);
  EXPECT_FLOAT_EQ(instrumentState().RawPosition[3], 123.0f);
}

// ---- QUORVINA.ELM ----

const QByteArray kDefaultElm =
    " 1,\"Si\",\"ka\",\"TAP\"\r\n"
    " 2,\"  \",\"  \",\"PET\"\r\n"
    " 3,\"  \",\"  \",\"LIF\"\r\n";

TEST_F(RecalbTest, WithoutTheElementFileTheDefaultsAreTakenAndWritten) {
  // Without an element file, section 1 is built from the settings. The fixed spectrometer gets Si,
  // ka and TAP, and the tunable ones get two-blank element and line names and a 12-blank crystal.
  // Section 2 starts empty.
  const auto data = RecalbGetDataFromFile();
  ASSERT_TRUE(data);
  ASSERT_EQ(data->spectrometers.size(), 3u);
  EXPECT_EQ(data->spectrometers[0].number, 1);
  EXPECT_EQ(data->spectrometers[0].element, "Si");
  EXPECT_EQ(data->spectrometers[0].line, "ka");
  EXPECT_EQ(data->spectrometers[0].crystal, "TAP");
  EXPECT_EQ(data->spectrometers[2].number, 3);
  EXPECT_EQ(data->spectrometers[2].element, "  ");
  EXPECT_EQ(data->spectrometers[2].line, "  ");
  EXPECT_EQ(data->spectrometers[2].crystal, QString(12, ' '));
  EXPECT_TRUE(data->section2.isEmpty());

  setPositions({20000, 30000, 1, 2, 3, 4}, 4, "PET", "LIF");
  // The update writes the defaults with the current tunable crystals, PET and LIF, in quoted comma
  // form with CR LF.
  ASSERT_TRUE(RecalbUpdateCrystalPositionsOnly());
  EXPECT_EQ(bytesOf(elm()), kDefaultElm);
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(RecalbTest, AnUpdateReplacesOnlyTheTunableCrystalsAndKeepsSection2ByteForByte) {
  // Section 1 as another program writes it; section 2 with mixed line ends,
  // trailing blanks, an empty line and no final line end.
  const QByteArray section2 =
      "1,2,\"Sample 1\",\"Fe\",\"ka\",12.5,-3,1E-3\r\n"
      "3,4,\"a, b\",\"\",\"la\",0,0,0   \n"
      "\r\n"
      "5,6,\"x\",\"y\",\"z\",1,2,3";
  // Section 1 is written here with LF line ends and uneven blanks.
  writeFile(
      elm(),
      "1,\"Fe\",\"ka\",\"LIF\"\n2, \"Ca\", \"ka\", \"TAP\"\n3,\"Mg\",\"kb\",\"PET\"\n" + section2);
  const auto before = RecalbGetDataFromFile();
  ASSERT_TRUE(before);
  EXPECT_EQ(before->spectrometers[1].element, "Ca");
  EXPECT_EQ(before->section2, section2);

  setPositions({20000, 30000, 1, 2, 3, 4}, 4, "PET", "LIF");
  ASSERT_TRUE(RecalbUpdateCrystalPositionsOnly());
  // Section 1 is rewritten in the program's own form. The fixed spectrometer keeps its LIF from
  // the file, spectrometers 2 and 3 take PET and LIF, and section 2 follows byte for byte.
  EXPECT_EQ(bytesOf(elm()),
            " 1,\"Fe\",\"ka\",\"LIF\"\r\n"
            " 2,\"Ca\",\"ka\",\"PET\"\r\n"
            " 3,\"Mg\",\"kb\",\"LIF\"\r\n" +
                section2);
  const auto after = RecalbGetDataFromFile();
  ASSERT_TRUE(after);
  EXPECT_EQ(after->section2, section2);
  EXPECT_EQ(after->spectrometers[2].crystal, "LIF");
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(RecalbTest, ElementFilesInTheFormsOtherProgramsWriteAreRead) {
  struct Case {
    const char* what;
    QByteArray text;
  };
  // Each form must parse to the same three lines, whether values are separated by commas, by
  // blanks or by both, and whether the texts are quoted or not.
  const std::vector<Case> cases = {
      {"commas, LF", "1,\"Fe\",\"ka\",\"LIF\"\n2,\"Ca\",\"ka\",\"PET\"\n3,\"Mg\",\"kb\",\"TAP\"\n"},
      {"commas and blanks, CR LF",
       " 1 , \"Fe\" , \"ka\" , \"LIF\"\r\n 2, \"Ca\", \"ka\", \"PET\"\r\n 3, \"Mg\", \"kb\", "
       "\"TAP\"\r\n"},
      {"blanks only",
       "1 \"Fe\" \"ka\" \"LIF\"\r\n2 \"Ca\" \"ka\" \"PET\"\r\n3 \"Mg\" \"kb\" \"TAP\""},
      {"unquoted texts", "1,Fe,ka,LIF\r\n2,Ca,ka,PET\r\n3,Mg,kb,TAP\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(elm(), c.text);
    const auto data = RecalbGetDataFromFile();
    ASSERT_TRUE(data);
    ASSERT_EQ(data->spectrometers.size(), 3u);
    const char* expected[3][3] = {{"Fe", "ka", "LIF"}, {"Ca", "ka", "PET"}, {"Mg", "kb", "TAP"}};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(data->spectrometers[i].number, i + 1);
      EXPECT_EQ(data->spectrometers[i].element, expected[i][0]);
      EXPECT_EQ(data->spectrometers[i].line, expected[i][1]);
      EXPECT_EQ(data->spectrometers[i].crystal, expected[i][2]);
    }
    EXPECT_TRUE(data->section2.isEmpty());
  }
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(RecalbTest, ADamagedElementFileIsSetAsideAndTheNextMoveWritesDefaults) {
  struct Case {
    const char* what;
    QByteArray text;
  };
  const std::vector<Case> cases = {
      {"a number that is not one",
       "x,\"Si\",\"ka\",\"TAP\"\r\n2,\"\",\"\",\"\"\r\n3,\"\",\"\",\"\"\r\n"},
      {"a short line", "1,\"Si\",\"ka\"\r\n2,\"\",\"\",\"\"\r\n3,\"\",\"\",\"\"\r\n"},
      {"too few lines", "1,\"Si\",\"ka\",\"TAP\"\r\n"},
  };
  // Each damaged form makes the update fail with one box titled RecalbGetDataFromFile and moves
  // the file to ".bad". The next update then writes the defaults.
  setPositions({20000, 30000, 1, 2, 3, 4}, 4, "PET", "LIF");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    op.boxes.clear();
    writeFile(elm(), c.text);
    EXPECT_FALSE(RecalbUpdateCrystalPositionsOnly());
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].title, "RecalbGetDataFromFile");
    EXPECT_EQ(op.boxes[0].flags, 16);
    EXPECT_FALSE(QFile::exists(elm()));
    EXPECT_EQ(bytesOf(elm() + ".bad"), c.text);
    ASSERT_TRUE(RecalbUpdateCrystalPositionsOnly());
    EXPECT_EQ(bytesOf(elm()), kDefaultElm);
  }
}

}  // namespace
}  // namespace zalto::test
