// Start-up loading: the UserData directory of a first start, the required
// data files, the per-interface limits, the password prompt and the
// peak-calibration coefficients.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "base/appdir.h"
#include "config/datafiles.h"
#include "config/filenames.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "instrument/initdata.h"
#include "instrument/instrumentstate.h"
#include "shellfixture.h"

namespace zalto::test {
namespace {

// The twelve example files the fixture writes into the application directory. Each file's content
// is its own name, so a copy in UserData can be matched to its source by reading it back.
const QStringList kRequiredExamples = {"VELCORA.DAT",    "MODAL.DAT",      "NISTBIN.DAT",
                                       "MERIDEN.DAT",    "AUAGCU2.DAT",    "NISTBINA20.DAT",
                                       "NISTBINZ10.DAT", "MERIDENA20.DAT", "MERIDENZ10.DAT",
                                       "KLV.DAT",        "SRM.DAT",        "ORE.DAT"};

// The order matters: the parameterised test below removes a tail of this list and expects the
// first removed entry to be the one InitCheckFiles reports.
const QStringList kRequiredDataFiles = {"STANDARD.MDB", "XLINE.DAT",  "XEDGE.DAT",  "XFLUR.DAT",
                                        "ELEMENTS.DAT", "ABSORB.DAT", "EMPMAC.DAT", "EMPAPF.DAT",
                                        "LINEMU.DAT",   "CITZMU.DAT", "EMPFAC.DAT", "EMPPHA.DAT"};

// Each test starts with every required example present and no UserData directory, so InitFiles
// treats the start as a first start.
class InitFilesTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    // Removing UserData here means no test depends on a directory left behind by an earlier test.
    QDir(appPath("UserData")).removeRecursively();
    for (const QString& name : kRequiredExamples) writeFile(appPath(name), name.toLatin1());
  }
};

TEST_F(InitFilesTest, AFirstStartMakesUserDataWithTheExamples) {
  // GRIDMIN.DAT is not among the required examples. Its copy below shows that an optional example
  // present beside them is copied too.
  writeFile(appPath("GRIDMIN.DAT"), "grid");
  ASSERT_TRUE(InitFiles());
  for (const QString& name : kRequiredExamples)
    EXPECT_EQ(readFile(appPath("UserData/" + name)), name) << name.toStdString();
  EXPECT_EQ(readFile(appPath("UserData/GRIDMIN.DAT")), "grid");
  // Optional examples that are not there are not made up.
  EXPECT_FALSE(QFileInfo::exists(appPath("UserData/JEOLOX.MDB")));
  // InitFiles also fills the file-name table: the settings file is resolved against the
  // application directory.
  EXPECT_EQ(fileNames().SettingsFile, appPath("QUORVINA.INI"));
  EXPECT_EQ(fileNames().ProgramDisplayName, "Zalto");
  // A successful start shows no message box.
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(InitFilesTest, ALaterStartCopiesNothing) {
  ASSERT_TRUE(InitFiles());
  // After the first start, KLV.DAT is changed and SRM.DAT removed. The second start still succeeds
  // and UserData keeps the old KLV content, so it neither checks nor copies the sources once
  // UserData exists.
  writeFile(appPath("KLV.DAT"), "changed");
  QFile::remove(appPath("SRM.DAT"));
  ASSERT_TRUE(InitFiles());
  EXPECT_EQ(readFile(appPath("UserData/KLV.DAT")), "KLV.DAT");
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(InitFilesTest, AMissingExampleFailsAndLeavesNoUserDataBehind) {
  QFile::remove(appPath("ORE.DAT"));
  EXPECT_FALSE(InitFiles());
  // The failure shows exactly one box, titled after the function, with flags 16.
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, "InitFiles");
  EXPECT_EQ(op.boxes[0].flags, 16);
  EXPECT_TRUE(op.boxes[0].text.contains(appPath("ORE.DAT")));
  // No partial UserData is left, so the next call is again a first start and copies the whole set,
  // as the lines below show.
  EXPECT_FALSE(QFileInfo::exists(appPath("UserData")));
  // Once the file is there, the next start makes the directory whole.
  writeFile(appPath("ORE.DAT"), "ORE.DAT");
  op.boxes.clear();
  ASSERT_TRUE(InitFiles());
  EXPECT_EQ(readFile(appPath("UserData/ORE.DAT")), "ORE.DAT");
}

// The parameter is an index into kRequiredDataFiles.
class InitCheckFilesTest : public ShellFixture, public ::testing::WithParamInterface<int> {};

TEST_P(InitCheckFilesTest, NamesTheFirstMissingFileInOrder) {
  for (const QString& name : kRequiredDataFiles) writeFile(appPath(name), "x");
  // Remove the file at the index and every one after it: the first is named.
  for (int i = GetParam(); i < kRequiredDataFiles.size(); ++i)
    QFile::remove(appPath(kRequiredDataFiles[i]));
  EXPECT_FALSE(InitCheckFiles());
  ASSERT_EQ(op.boxes.size(), 1u);
  // For example, with parameter 3, XFLUR.DAT and every file after it are removed, and the text
  // names the full path of XFLUR.DAT.
  EXPECT_EQ(op.boxes[0].text,
            "The " + appPath(kRequiredDataFiles[GetParam()]) + " file was not found");
  EXPECT_EQ(op.boxes[0].title, "InitCheckFiles");
  // This box uses flags 48, where InitFiles's failure box uses 16.
  EXPECT_EQ(op.boxes[0].flags, 48);
}

// Range excludes its end, so 0 through 11 covers each of the twelve files once.
INSTANTIATE_TEST_SUITE_P(EachFile, InitCheckFilesTest, ::testing::Range(0, 12));

TEST_F(ShellFixture, InitCheckFilesPassesWhenAllArePresent) {
  for (const QString& name : kRequiredDataFiles) writeFile(appPath(name), "x");
  EXPECT_TRUE(InitCheckFiles());
  EXPECT_TRUE(op.boxes.empty());
}

// One table row: the two settings and the Faraday factor that are fed in, then the five values
// InitInterfaceLimits must leave in the instrument state.
struct LimitsCase {
  int16_t interfaceType;
  int16_t phaHardwareType;
  float factor;
  float phaMaximum;
  float shortest;
  float longest;
  const char* unit;
  const char* format;
};

class InterfaceLimitsTest : public ShellFixture,
                            public ::testing::WithParamInterface<LimitsCase> {};

TEST_P(InterfaceLimitsTest, FollowTheInterfaceType) {
  const LimitsCase c = GetParam();
  // The settings must be set before the call, since InitInterfaceLimits reads them from there.
  settings().InterfaceType = c.interfaceType;
  settings().PHAHardwareType = c.phaHardwareType;
  settings().FaradayCountsToCurrentFactor = c.factor;
  InitInterfaceLimits();
  const InstrumentState& st = instrumentState();
  EXPECT_EQ(st.PHAMaximum, c.phaMaximum);
  EXPECT_EQ(st.MinimumCountTime, c.shortest);
  EXPECT_EQ(st.MaximumCountTime, c.longest);
  EXPECT_EQ(st.BeamCurrentUnit, c.unit);
  EXPECT_EQ(st.BeamCurrentFormat, c.format);
}

INSTANTIATE_TEST_SUITE_P(
    Types, InterfaceLimitsTest,
    ::testing::Values(LimitsCase{0, 0, 1.0f, 10.0f, 0.01f, 1000000.0f, "nA", "####.000"},
                      LimitsCase{1, 0, 1.0f, 10.0f, 0.01f, 1000000.0f, "cps", "######.0"},
                      LimitsCase{1, 0, 100.0f, 10.0f, 0.01f, 1000000.0f, "nA", "####.000"},
                      LimitsCase{2, 0, 1.0f, 10.0f, 0.01f, 1000000.0f, "nA", "####.000"},
                      LimitsCase{3, 0, 1.0f, 10.0f, 0.01f, 4294.0f, "nA", "####.000"},
                      LimitsCase{4, 0, 1.0f, 10.0f, 0.1f, 1000000.0f, "nA", "####.000"},
                      LimitsCase{5, 1, 1.0f, 10.0f, 0.01f, 1000000.0f, "nA", "####.000"},
                      LimitsCase{6, 0, 1.0f, 5.0f, 0.01f, 1000000.0f, "nA", "####.000"},
                      LimitsCase{7, 1, 1.0f, 20.0f, 0.01f, 100000.0f, "nA", "####.000"},
                      LimitsCase{8, 0, 1.0f, 10.0f, 0.1f, 600.0f, "nA", "####.000"}));

TEST_F(ShellFixture, PasswordOkKeepsTheTrimmedTextAndCancelLeavesItAlone) {
  QString password = "old";
  // op.passwords queues what the recorded dialog returns: a string is an OK with that text.
  op.passwords.push_back(QString("  s3cret \t"));
  ASSERT_TRUE(PasswordLoad(password));
  // Leading spaces and trailing space and tab are trimmed.
  EXPECT_EQ(password, "s3cret");
  ASSERT_EQ(op.passwordRequests.size(), 1u);
  EXPECT_EQ(op.passwordRequests[0].title, "Password Required");
  EXPECT_EQ(op.passwordRequests[0].text,
            "A password is required to make the TCP/IP instrument connection. Please enter it in "
            "the field below. Note that this password will not be saved. However, if you prefer "
            "to not enter the passwrod each time, it may be specified in the QUORVINA.INI file. "
            "See the [hardware] section for more  information.");
  // nullopt queues a cancelled dialog. PasswordLoad then returns false and leaves the previous
  // value in place.
  op.passwords.push_back(std::nullopt);
  EXPECT_FALSE(PasswordLoad(password));
  EXPECT_EQ(password, "s3cret");
  EXPECT_TRUE(op.boxes.empty());
}

// One fixed and two tunable spectrometers, with crystal names filled at table indexes 2 and 3.
class CoefficientsTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    settings().NumberOfFixedSpecs = 1;
    settings().NumberOfTunableSpecs = 2;
    tables().ScalNumberOfCrystals[2] = 2;
    tables().ScalCrystalNames[2] = QStringList{"TAP", "PET"};
    tables().ScalNumberOfCrystals[3] = 1;
    tables().ScalCrystalNames[3] = QStringList{"LIF"};
  }
  // Returns the three coefficients stored for a spectrometer, crystal and line, using the indexes
  // the tests pass, which start at 1 for spectrometer and crystal.
  const std::array<float, 3>& at(int spectrometer, int crystal, int line) {
    return peakCalibration().coefficients[spectrometer][crystal][line];
  }
};

TEST_F(CoefficientsTest, RecordsFillTheirSpectrometerAndCrystal) {
  // Values run over lines and commas; the second record names the wrong
  // spectrometer in its check field and is not used.
  writeFile(fileNames().CalibrationFiles[2],
            "1, \"tap\", 2\r\n\"Si\", \"ka\", 1.5, 2.5, 1\r\n\"Al\" \"ka\" 1 2 1\r\n1\r\n10 0 0\r\n"
            "1,\"PET\",0,2,1,2,3\n"
            "2 \"LIF\" 1 \"Fe\" \"ka\" 3 4 1 2 0.5 -0.25 0.125\n");
  // The argument selects which calibration file is read: here CalibrationFiles[2].
  ASSERT_TRUE(InitCoefficients(2));
  EXPECT_EQ(at(1, 1, 2), (std::array<float, 3>{10.0f, 0.0f, 0.0f}));
  // The rejected PET record leaves its slot at zeros.
  EXPECT_EQ(at(1, 2, 2), (std::array<float, 3>{}));
  EXPECT_EQ(at(2, 1, 2), (std::array<float, 3>{0.5f, -0.25f, 0.125f}));
  EXPECT_EQ(at(1, 1, 0), (std::array<float, 3>{}));
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(CoefficientsTest, AShortFileIsAnErrorOfTheReader) {
  // The record stops after six values, so the reader runs out of input. The failure is shown in a
  // box titled after InitCoefficients with flags 16.
  writeFile(fileNames().CalibrationFiles[0], "1 \"TAP\" 0 1 10 0\n");
  EXPECT_FALSE(InitCoefficients(0));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, "InitCoefficients");
  EXPECT_EQ(op.boxes[0].flags, 16);
}

}  // namespace
}  // namespace zalto::test
