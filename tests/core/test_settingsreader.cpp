/*
 * Drives the settings reader InitINI through the shell fixture. Each test writes an INI text as
 * the settings file and calls the reader, then compares the recorded message boxes, the pending
 * log text and the resulting Settings fields. One table of EdgeCase rows covers defaults, range
 * warnings and stopping errors in a single parameterized test. Further parameterized suites check
 * stage picture lists and Faraday cup positions against motor limits, and single tests cover the
 * remote-login keys, the user data directory, the key order and the helpers other readers use.
 * Boxes in op accumulate across reads within one test, so a test that reads twice clears them
 * before checking the second read.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <functional>

#include "base/appdir.h"
#include "base/log.h"
#include "config/filenames.h"
#include "config/motorlayout.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "instrument/instrumentstate.h"
#include "shellfixture.h"

namespace zalto::test {
namespace {

// An expected box: flags, title, and the text before the settings path
// (nullptr: any text).
struct Box {
  int flags;
  const char* title;
  const char* message;
  // When true, the settings file path is appended to message before comparing, matching the
  // reader's texts that end in "... in <path>"; when false the message is compared whole.
  bool withPath = true;
};

// Builds the box expected for the reader's range warnings: flags 48, title InitINI, and the given
// text followed by the path. For example, warning("Serial Parity out of range in ") expects that
// text with the settings path appended.
Box warning(const char* message) { return {48, "InitINI", message}; }

class SettingsTest : public ShellFixture {
 protected:
  // Overwrites the settings file with exactly these bytes before reading, so each call sees only
  // the given text and nothing from an earlier read in the same test.
  bool read(const QByteArray& ini) {
    writeFile(fileNames().SettingsFile, ini);
    return InitINI();
  }

  QString path() const { return fileNames().SettingsFile; }

  // Compares the recorded boxes with the expected ones in order. A count mismatch stops the helper
  // through ASSERT, so the indexed loop never reads past op.boxes. A null message skips the text
  // check, which is used where an unexpected error's text is not fixed.
  void expectBoxes(const std::vector<Box>& expected, const char* name) {
    ASSERT_EQ(op.boxes.size(), expected.size()) << name;
    for (size_t i = 0; i < expected.size(); ++i) {
      const RecordedBox& got = op.boxes[i];
      EXPECT_EQ(got.flags, expected[i].flags) << name;
      EXPECT_EQ(got.title, QLatin1String(expected[i].title)) << name;
      if (expected[i].message) {
        const QString text =
            QString::fromLatin1(expected[i].message) + (expected[i].withPath ? path() : QString());
        EXPECT_EQ(got.text, text) << name;
      }
    }
  }
};

// ---- the edge cases, one table ----

struct EdgeCase {
  const char* name;
  QByteArray ini;
  // The expected return of InitINI; false marks the cases where the reader stops.
  bool ok;
  std::vector<Box> boxes = {};
  // Optional inspection of Settings after the read. When it is null, only the return value, the
  // boxes and the log are checked.
  std::function<void(const Settings&)> check = nullptr;
  // Each entry becomes one log line: the text, then the path, then CR LF, as assembled in
  // ValuesBoxesAndLog.
  std::vector<const char*> logLines = {};  // followed by the path
};

// Lets gtest print a failing parameter by its name instead of a byte dump of the struct.
void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

class SettingsEdges : public SettingsTest, public ::testing::WithParamInterface<EdgeCase> {};

// The smallest hardware section that passes the spectrometer and stage-motor checks, so the cases
// that extend it test only their own keys and produce no "No spectrometers" or "No stage motors"
// log lines. Text appended without a new section header falls into [Hardware], as InterfaceType
// and ROMPeakingPresent do below.
const QByteArray spectrometersAndStage =
    "[Hardware]\nNumberOfFixedSpecs=1\nNumberOfTunableSpecs=2\nNumberOfStageMotors=3\n";

// Each case is checked in this order: the return value, the boxes, the optional field check, then
// the exact pending log text. An empty logLines list demands an empty log.
TEST_P(SettingsEdges, ValuesBoxesAndLog) {
  const EdgeCase& c = GetParam();
  EXPECT_EQ(read(c.ini), c.ok) << c.name;
  expectBoxes(c.boxes, c.name);
  if (c.check) c.check(settings());
  QString log;
  // Rebuilds the expected log from the case's lines. The empty-file case, for example, expects two
  // lines, the spectrometer warning first and then the stage-motor warning, each ending in the
  // path and CR LF.
  for (const char* line : c.logLines) log += QLatin1String(line) + path() + QStringLiteral("\r\n");
  EXPECT_EQ(logState().LogPending, log) << c.name;
}

const std::vector<EdgeCase> edgeCases = {
    {"empty file: every default, no box",
     "",
     true,
     {},
     [](const Settings& s) {
       // With an empty file every key is absent, so each field keeps the reader's default. The
       // spectrometer and stage-motor counts stay 0, which only adds log lines and still returns
       // true.
       EXPECT_EQ(s.KiloVolts, 15.0f);
       EXPECT_EQ(s.BeamSize, 2.0f);
       EXPECT_EQ(s.UserName, "User Name");
       EXPECT_EQ(s.ImageInterfaceADRange, "bipolar5");
       EXPECT_EQ(s.Parity, "N");
       EXPECT_EQ(s.HandShaking, 1);
       EXPECT_EQ(s.MaxMenuFileArray, 5);
       EXPECT_EQ(s.LogWindowBufferSize, 512000);
       EXPECT_EQ(s.RotationMotorIndexNumber, 4);
       EXPECT_EQ(s.FaradayCountTime, 1.0f);
       EXPECT_EQ(s.MinimumFaradayCounts, 0.1f);
       EXPECT_EQ(s.FaradayCountsToCurrentFactor, 1.0f);
       EXPECT_TRUE(s.LogWindowFontBold);
       EXPECT_TRUE(s.DefaultBlankBeamFlag);
       // Only the first of the five counter-timer names has a default; the list always holds five
       // entries.
       EXPECT_EQ(s.CounterTimerDeviceName, QStringList({"IOMapper0", "", "", "", ""}));
       EXPECT_EQ(s.ColumnConditionString, "");  // read only when present
       EXPECT_EQ(s.PHAHardwareDeviceName, "");  // read only with InterfaceType 1
       EXPECT_EQ(s.Jeol8900PreAcquireString, "eos_cmd pb off");
       EXPECT_TRUE(s.StageBitMapFile.isEmpty());
       EXPECT_EQ(s.STDPOS[0], "");
       // The default is UserData under the application directory, joined by plain concatenation
       // with no separator added.
       EXPECT_EQ(s.UserDataDirectory, shellState().ApplicationDirectory + "UserData");
     },
     {"Warning- No spectrometers defined in ", "Warning- No stage motors defined in "}},
    {"empty KiloVolts: warning, then 15",
     spectrometersAndStage + "[General]\nKiloVolts=\n",
     true,
     {warning("Default kilovolts out of range in ")},
     [](const Settings& s) { EXPECT_EQ(s.KiloVolts, 15.0f); }},
    {"empty BeamSize: 0 without a warning",
     spectrometersAndStage + "[General]\nBeamSize=\n",
     true,
     {},
     [](const Settings& s) { EXPECT_EQ(s.BeamSize, 0.0f); }},
    {"empty text: empty, not the default",
     spectrometersAndStage + "[General]\nUserName=\nTitle=Run ; one\n",
     true,
     {},
     [](const Settings& s) {
       // An empty value gives an empty string, not the default, and text after a semicolon in a
       // string value is kept as part of the value.
       EXPECT_EQ(s.UserName, "");
       EXPECT_EQ(s.Title, "Run ; one");
     }},
    {"byte-order mark, CR LF and no final line end",
     "\xEF\xBB\xBF[Hardware]\r\nNumberOfFixedSpecs=1\r\nNumberOfTunableSpecs=2\r\n"
     "NumberOfStageMotors=3",
     true,
     {},
     [](const Settings& s) {
       // A leading UTF-8 byte-order mark, CR LF line ends and a last line without a newline are
       // all accepted and still yield the counts.
       EXPECT_EQ(s.NumberOfFixedSpecs, 1);
       EXPECT_EQ(s.NumberOfStageMotors, 3);
     }},
    {"one stage motor ends",
     "[Hardware]\nNumberOfFixedSpecs=1\nNumberOfStageMotors=1\n",
     false,
     {warning("Number Of Stage Motors out of range in ")}},
    {"no stage motors: the log says so",
     "[Hardware]\nNumberOfTunableSpecs=2\nNumberOfStageMotors=0\n",
     true,
     {},
     nullptr,
     {"Warning- No stage motors defined in "}},
    {"five and five spectrometers end",
     "[Hardware]\nNumberOfFixedSpecs=5\nNumberOfTunableSpecs=5\nNumberOfStageMotors=2\n",
     false,
     {warning("Too many total spectrometers defined in ")}},
    {"stage motor numbers follow the tunable spectrometers",
     spectrometersAndStage,
     true,
     {},
     [](const Settings&) {
       // With two tunable spectrometers the X, Y and Z stage axes become motors 3, 4 and 5; the
       // fixed spectrometer takes no motor number.
       const MotorLayout layout = MotorLayout::current();
       EXPECT_EQ(layout.stageMotor(Axis::X), 3);
       EXPECT_EQ(layout.stageMotor(Axis::Y), 4);
       EXPECT_EQ(layout.stageMotor(Axis::Z), 5);
       EXPECT_EQ(layout.rotationMotor(), 0);  // a three-axis stage
     }},
    {"LogWindowInterval 0.05 ends",
     spectrometersAndStage + "[Software]\nLogWindowInterval=0.05\n",
     false,
     {warning("Log Window Timer Interval out of range in ")}},
    {"RealTimeInterval 0.05: warning, then 0.2",
     spectrometersAndStage + "[Software]\nRealTimeInterval=0.05\n",
     true,
     {warning("Real Time Timer Interval out of range in ")},
     [](const Settings& s) { EXPECT_EQ(s.RealTimeInterval, 0.2f); }},
    {"Parity n: warning, then N",
     spectrometersAndStage + "[Serial]\nParity=n\n",
     true,
     {warning("Serial Parity out of range in ")},
     [](const Settings& s) { EXPECT_EQ(s.Parity, "N"); }},
    {"Parity with inline text is invalid",
     spectrometersAndStage + "[Serial]\nParity=E ; even\n",
     true,
     {warning("Serial Parity out of range in ")},
     [](const Settings& s) { EXPECT_EQ(s.Parity, "N"); }},
    {"PeakCenterMethod 2 without ROM peaking",
     spectrometersAndStage + "[General]\nPeakCenterMethod=2\n",
     true,
     {warning("ROM Peaking was specified as the default peak center method, however ROM Peaking "
              "is not available in ")},
     [](const Settings& s) { EXPECT_EQ(s.PeakCenterMethod, 1); }},
    {"PeakCenterMethod 2 with ROM peaking",
     spectrometersAndStage + "ROMPeakingPresent=1\n[General]\nPeakCenterMethod=2\n",
     true,
     {},
     [](const Settings& s) { EXPECT_EQ(s.PeakCenterMethod, 2); }},
    {"MaxMenuFileArray 12 is held as 13",
     spectrometersAndStage + "[Software]\nMaxMenuFileArray=12\n",
     true,
     {},
     [](const Settings& s) { EXPECT_EQ(s.MaxMenuFileArray, 13); }},
    {"MaxMenuFileArray 13: warning, then 4 held as 5",
     spectrometersAndStage + "[Software]\nMaxMenuFileArray=13\n",
     true,
     {warning("MaxMenuFileArray out of range in ")},
     [](const Settings& s) { EXPECT_EQ(s.MaxMenuFileArray, 5); }},
    {"IncrementX -100 is valid",
     spectrometersAndStage + "[Standards]\nIncrementXForAdditionalPoints=-100\n",
     true,
     {},
     [](const Settings& s) { EXPECT_EQ(s.IncrementXForAdditionalPoints, -100); }},
    {"IncrementX -101: warning, then 0",
     spectrometersAndStage + "[Standards]\nIncrementXForAdditionalPoints=-101\n",
     true,
     {warning("Increment X For Additional Points is out of range in ")},
     [](const Settings& s) { EXPECT_EQ(s.IncrementXForAdditionalPoints, 0); }},
    {"WDS keys are not read without InterfaceType 2",
     spectrometersAndStage + "WDS_IPAddress=\nWDS_ServicePort=\n",
     true,
     {},
     [](const Settings& s) { EXPECT_EQ(s.WDS_IPAddress, ""); }},
    {"WDS keys not read even when set",
     spectrometersAndStage + "WDS_IPAddress=10.0.0.2\n",
     true,
     {},
     [](const Settings& s) { EXPECT_EQ(s.WDS_IPAddress, ""); }},
    {"WDS address blank with InterfaceType 2 ends",
     spectrometersAndStage + "InterfaceType=2\nWDS_IPAddress=\nWDS_ServicePort=7000\n",
     false,
     {warning("WDS IP address (TCP/IP interface) is blank in ")}},
    {"WDS keys read with InterfaceType 2",
     spectrometersAndStage + "InterfaceType=2\nWDS_IPAddress=10.0.0.2\nWDS_ServicePort=7000\n",
     true,
     {},
     [](const Settings& s) {
       // With InterfaceType 2 both WDS keys are read, and the service port is held as text rather
       // than a number.
       EXPECT_EQ(s.WDS_IPAddress, "10.0.0.2");
       EXPECT_EQ(s.WDS_ServicePort, "7000");
     }},
    {"integer overflow is an unexpected error",
     spectrometersAndStage + "[Serial]\nBaud=40000\n",
     false,
     {{16, "InitINI", nullptr}}},
    {"the 32-bit buffer size takes 100000",
     spectrometersAndStage + "[Software]\nLogWindowBufferSize=100000\n",
     true,
     {},
     [](const Settings& s) { EXPECT_EQ(s.LogWindowBufferSize, 100000); }},
    {"buffer size beyond its range: warning, then the default",
     spectrometersAndStage + "[Software]\nLogWindowBufferSize=20000000\n",
     true,
     {warning("Log Window Buffer Size out of range in ")},
     [](const Settings& s) { EXPECT_EQ(s.LogWindowBufferSize, 512000); }},
    {"buffer size beyond 32 bits is an unexpected error",
     spectrometersAndStage + "[Software]\nLogWindowBufferSize=3000000000\n",
     false,
     {{16, "InitINI", nullptr}}},
    {"TRACOR with the default handshaking ends",
     "[Hardware]\nInterfaceType=4\nNumberOfTunableSpecs=2\nNumberOfStageMotors=2\n",
     false,
     {warning("TRACOR interface requires no serial port handshaking in ")}},
    {"TRACOR without handshaking",
     "[Hardware]\nInterfaceType=4\nNumberOfTunableSpecs=2\nNumberOfStageMotors=2\n"
     "[Serial]\nHandShaking=0\n",
     true,
     {},
     [](const Settings& s) { EXPECT_EQ(s.HandShaking, 0); }},
    {"float boundaries 0.1 and 0.0001 are valid",
     spectrometersAndStage +
         "OperatingVoltageTolerance=0.1\nBeamCurrentTolerance=0.0001\n[General]\nBeamCurrent=0.1\n",
     true,
     {},
     [](const Settings& s) {
       // Each value sits exactly on its allowed bound, so these bounds are inclusive; the next
       // case shows that 0.10001 is refused.
       EXPECT_EQ(s.OperatingVoltageTolerance, 0.1f);
       EXPECT_EQ(s.BeamCurrentTolerance, 0.0001f);
       EXPECT_EQ(s.BeamCurrent, 0.1f);
     }},
    {"tolerance 0.10001 is refused",
     spectrometersAndStage + "OperatingVoltageTolerance=0.10001\n",
     true,
     {warning("Operating Voltage Tolerance out of range in ")},
     [](const Settings& s) { EXPECT_EQ(s.OperatingVoltageTolerance, 0.002f); }},
    {"inline text after numbers is ignored",
     spectrometersAndStage + "[General]\nKiloVolts=20 kV\n[Software]\nLogWindowFontSize=12 pt\n",
     true,
     {},
     [](const Settings& s) {
       // A numeric value is read up to its first non-numeric text, so "20 kV" reads 20 and "12 pt"
       // reads 12, with no warning.
       EXPECT_EQ(s.KiloVolts, 20.0f);
       EXPECT_EQ(s.LogWindowFontSize, 12);
     }},
    {"a decimal comma reads 0",
     spectrometersAndStage + "[General]\nKiloVolts=0,5\n",
     true,
     {warning("Default kilovolts out of range in ")},
     [](const Settings& s) { EXPECT_EQ(s.KiloVolts, 15.0f); }},
    {"several warnings in one start, in order",
     spectrometersAndStage + "[General]\nKiloVolts=0\nTakeoff=0\n[Serial]\nPort=9\n",
     true,
     {warning("Default kilovolts out of range in "), warning("Default TakeOff out of range in "),
      warning("Serial Port is out of range in ")}},
    {"defaults by interface type 1",
     spectrometersAndStage + "InterfaceType=1\n",
     true,
     {},
     [](const Settings& s) {
       // InterfaceType 1 changes the Faraday defaults to 5, 1 and 100, compared with 1, 0.1 and 1
       // in the empty-file case, and gives the PHA device names defaults.
       EXPECT_EQ(s.FaradayCountTime, 5.0f);
       EXPECT_EQ(s.MinimumFaradayCounts, 1.0f);
       EXPECT_EQ(s.FaradayCountsToCurrentFactor, 100.0f);
       EXPECT_EQ(s.PHAHardwareDeviceName, "IOMapper1");
       EXPECT_EQ(s.PHADeadtimeDeviceName, "IOMapper4");
     }},
    {"factor 1 with a counter-timer card",
     spectrometersAndStage + "InterfaceType=1\nCounterTimerType=1\n",
     true,
     {},
     [](const Settings& s) { EXPECT_EQ(s.FaradayCountsToCurrentFactor, 1.0f); }},
    {"an invalid dependent default falls back to it",
     spectrometersAndStage + "InterfaceType=1\n[Faraday]\nFaradayCountTime=0\n",
     true,
     {warning("Faraday Count Time out of range in ")},
     [](const Settings& s) { EXPECT_EQ(s.FaradayCountTime, 5.0f); }},
    {"PHA boards checked when the group is present",
     spectrometersAndStage + "InterfaceType=1\n[PHA]\nPHAGainBiasPresent=1\n",
     false,
     {warning("PHA Gain/Bias Number of Boards is out of range in ")}},
    {"PHA channels must be 8 or 16",
     spectrometersAndStage +
         "InterfaceType=1\n[PHA]\nPHAHardwarePresent=1\nPHAHardwareNumberofBoards=2\n"
         "PHAHardwareNumberofChannels=12\n",
     false,
     {warning("PHA Hardware Number of Channels is out of range (must be 8 or 16) in ")}},
    {"PHA counts unchecked without InterfaceType 1",
     spectrometersAndStage + "[PHA]\nPHAHardwarePresent=1\nPHAHardwareType=1\n",
     true,
     {},
     [](const Settings& s) {
       // Without InterfaceType 1 the PHA flags are still read, but the board count stays 0 and
       // raises no range warning.
       EXPECT_TRUE(s.PHAHardwarePresent);
       EXPECT_EQ(s.PHAHardwareType, 1);
       EXPECT_EQ(s.PHAHardwareNumberofBoards, 0);
     }},
    {"RotationMotorIndexNumber 0 or less is not taken",
     spectrometersAndStage + "RotationMotorIndexNumber=-3\n",
     true,
     {},
     [](const Settings& s) { EXPECT_EQ(s.RotationMotorIndexNumber, 0); }},
    {"RotationMotorIndexNumber 7",
     spectrometersAndStage + "RotationMotorIndexNumber=7\n",
     true,
     {},
     [](const Settings& s) { EXPECT_EQ(s.RotationMotorIndexNumber, 7); }},
    {"image A/D range trimmed and lower case",
     spectrometersAndStage + "[Image]\nImageInterfaceADRange=\" UniPolar5 \"\n",
     true,
     {},
     [](const Settings& s) { EXPECT_EQ(s.ImageInterfaceADRange, "unipolar5"); }},
    {"image A/D range invalid ends",
     spectrometersAndStage + "[Image]\nImageInterfaceADRange=bipolar10\n",
     false,
     {warning("Image Interface A/D Range String is not unipolar5 or bipolar5 in ")}},
    {"image base address in hex reads 0",
     spectrometersAndStage + "[Image]\nImageInterfaceBaseAddress=0x240\n",
     true,
     {warning("Image Interface Base Address is out of range in ")},
     [](const Settings& s) { EXPECT_EQ(s.ImageInterfaceBaseAddress, 576); }},
    {"programmable gain from its set",
     spectrometersAndStage +
         "[Image]\nImageInterfaceProgrammableGain1=8\nImageInterfaceProgrammableGain2=3\n",
     true,
     {warning("Image Interface Programmable Gain2 is out of range in ")},
     [](const Settings& s) {
       // Gain 8 is in the accepted set. Gain 3 is not, so it falls back to 1 after a warning and
       // the read continues.
       EXPECT_EQ(s.ImageInterfaceProgrammableGain1, 8);
       EXPECT_EQ(s.ImageInterfaceProgrammableGain2, 1);
     }},
    {"a too long channel name ends",
     spectrometersAndStage + "[Image]\nImageInterfaceNameChan2=" + QByteArray(65, 'c') + "\n",
     false,
     {warning("Image Interface Name Chan2 string is too long in ")}},
    {"column condition keys read when present",
     spectrometersAndStage + "ColumnConditionPresent=1\nColumnConditionMethod=1\n",
     true,
     {},
     [](const Settings& s) {
       // ColumnConditionString gets its default of hv15 only when ColumnConditionPresent is set;
       // the empty-file case shows it empty otherwise.
       EXPECT_EQ(s.ColumnConditionString, "hv15");
       EXPECT_EQ(s.ColumnConditionMethod, 1);
     }},
    {"column condition type not read when absent",
     spectrometersAndStage + "ColumnConditionType=5\n",
     true,
     {},
     [](const Settings& s) { EXPECT_EQ(s.ColumnConditionType, 0); }},
    {"counter-timer device list",
     spectrometersAndStage + "CounterTimerDeviceName=a, b\n",
     true,
     {},
     [](const Settings& s) {
       // Entries are split at commas without trimming, so the blank before b stays, and the
       // entries missing up to five are empty.
       EXPECT_EQ(s.CounterTimerDeviceName, QStringList({"a", " b", "", "", ""}));
     }},
    {"counter-timer device name empty ends",
     spectrometersAndStage + "CounterTimerDeviceName=\n",
     false,
     {warning("Counter-Timer device name is empty or too long in ")}},
    {"Faraday tilt out of range ends",
     spectrometersAndStage + "[Faraday]\nFaradayStagePositionsT=91\n",
     false,
     {warning("Faraday Cup T (tilt) Stage Position out of range in ")}},
    {"Faraday X is not checked here",
     spectrometersAndStage + "[Faraday]\nFaradayStagePositionsX=-5000\n",
     true,
     {},
     [](const Settings& s) { EXPECT_EQ(s.FaradayStagePositionsX, -5000.0f); }},
    {"booleans: 0 false, anything else true, words false",
     spectrometersAndStage +
         "[General]\nDebugMode=2\n[Software]\nLogWindowFontBold=yes\nExtendedFormat=-1\n",
     true,
     {},
     [](const Settings& s) {
       // Only 0 reads false: 2 and -1 read true, while a word such as yes counts as 0 and so turns
       // the default true into false.
       EXPECT_TRUE(s.DebugMode);
       EXPECT_FALSE(s.LogWindowFontBold);
       EXPECT_TRUE(s.ExtendedFormat);
     }},
    {"standard position descriptions",
     spectrometersAndStage + "[Standards]\nSTDPOS1=Oxides\nstdpos99=Metals\n",
     true,
     {},
     [](const Settings& s) {
       // Keys match regardless of case, so stdpos99 fills index 98; STDPOSn maps to index n-1, and
       // keys that are not given stay empty.
       EXPECT_EQ(s.STDPOS[0], "Oxides");
       EXPECT_EQ(s.STDPOS[98], "Metals");
       EXPECT_EQ(s.STDPOS[1], "");
     }},
    {"serial device mapping",
     spectrometersAndStage + "[Serial]\nPort=3\nPortDevice=/dev/pts/7\n",
     true,
     {},
     [](const Settings& s) {
       // An explicit PortDevice is held alongside the port number; serialDeviceName prefers it, as
       // SerialDeviceName shows.
       EXPECT_EQ(s.Port, 3);
       EXPECT_EQ(s.PortDevice, "/dev/pts/7");
     }},
};

// Test names are row indices because the case names contain spaces and punctuation that gtest does
// not allow in names; PrintTo still shows the name on failure.
INSTANTIATE_TEST_SUITE_P(Edges, SettingsEdges, ::testing::ValuesIn(edgeCases),
                         [](const auto& info) { return std::to_string(info.index); });

// ---- single behaviours ----

TEST_F(SettingsTest, AMissingFileEnds) {
  // This test writes no settings file before calling InitINI, so the reader stops at opening the
  // file and shows a single box.
  EXPECT_FALSE(InitINI());
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].text, "Unable to open file " + path());
  EXPECT_EQ(op.boxes[0].title, "InitINI");
  EXPECT_EQ(op.boxes[0].flags, 48);
}

TEST_F(SettingsTest, TheRemoteLoginPasswordIsHeldButNeverShown) {
  // InterfaceType 7 makes the reader take the Rlogin keys. DebugMode and an out-of-range KiloVolts
  // are added so the read produces log and box text that can be searched for the password.
  const QByteArray ini = spectrometersAndStage +
                         "InterfaceType=7\nRlogin_IPAddress=probe\nRlogin_Login=op\n"
                         "Rlogin_Password=s3cr3t\n[General]\nDebugMode=1\nKiloVolts=0\n";
  EXPECT_TRUE(read(ini));
  EXPECT_EQ(settings().Rlogin_Password, "s3cr3t");
  EXPECT_EQ(settings().Rlogin_Login, "op");
  // The password value may be held in Settings, but it must appear in neither the pending log nor
  // the text of any box.
  EXPECT_FALSE(logState().LogPending.contains("s3cr3t"));
  for (const RecordedBox& b : op.boxes) EXPECT_FALSE(b.text.contains("s3cr3t"));
}

TEST_F(SettingsTest, TheRunsStageBacklashByTypeFollowsStageBacklashFlagAsRead) {
  // Both values run in one test; each read overwrites the settings file, so the second read sees
  // only the second text.
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on);
    EXPECT_TRUE(read(spectrometersAndStage + (on ? QByteArray("StageBacklashFlag=-1\n")
                                                 : QByteArray("StageBacklashFlag=0\n"))));
    // All three sample-type backlash flags copy StageBacklashFlag as read; -1 counts as true under
    // the boolean rule shown in the edge cases.
    EXPECT_EQ(settings().SampleTypeStageBacklash, (std::array<bool, 3>{on, on, on}));
  }
}

TEST_F(SettingsTest, TheRemoteLoginKeysNeedInterfaceType7) {
  // Without InterfaceType 7 the Rlogin keys are not read, so the password stays empty even though
  // the key is set.
  EXPECT_TRUE(read(spectrometersAndStage + "Rlogin_Password=s3cr3t\n"));
  EXPECT_EQ(settings().Rlogin_Password, "");
  // Clears any boxes from the first read so that expectBoxes counts only the boxes from the
  // second.
  op.boxes.clear();
  // With InterfaceType 7 but no Rlogin_Login key, the blank login ends the read with a warning.
  EXPECT_FALSE(read(spectrometersAndStage + "InterfaceType=7\nRlogin_IPAddress=probe\n"));
  expectBoxes({warning("Rlogin IP Login (Rlogin interface) is blank in ")}, "login");
}

TEST_F(SettingsTest, UserDataDirectoryRules) {
  const QString appDir = shellState().ApplicationDirectory;
  // Creates the Data directory so the cases naming it pass; Nowhere is never created, so it fails
  // below.
  QDir(appDir).mkpath("Data");
  // A blank value falls back to UserData, a trailing slash is dropped, and surrounding double
  // quotes are removed; all four are accepted without a box.
  const struct {
    QByteArray value;
    QString held;
  } cases[] = {{"  ", appDir + "UserData"},
               {(appDir + "Data/").toUtf8(), appDir + "Data"},
               {(appDir + "Data").toUtf8(), appDir + "Data"},
               {"\"" + (appDir + "Data/").toUtf8() + "\"", appDir + "Data"}};
  for (const auto& c : cases) {
    EXPECT_TRUE(read(spectrometersAndStage + "[Software]\nUserDataDirectory=" + c.value + "\n"))
        << c.value.constData();
    EXPECT_EQ(settings().UserDataDirectory, c.held);
  }
  EXPECT_TRUE(op.boxes.empty());

  // A directory that does not exist ends the read. The message drops the trailing backslash and
  // places the path after "is invalid in", so the text is compared whole with withPath set to
  // false.
  EXPECT_FALSE(read(spectrometersAndStage +
                    "[Software]\nUserDataDirectory=" + (appDir + "Nowhere\\").toUtf8() + "\n"));
  expectBoxes(
      {{48, "InitINI",
        qPrintable("User Data Directory " + appDir + "Nowhere is invalid in " + path()), false}},
      "invalid");
}

// ---- stage pictures ----

struct PictureCase {
  const char* name;
  // The value written as StageBitMapCount, that is, how many pictures the reader takes from the
  // lists.
  int count;
  QByteArray files;  // nullptr-like empty: key missing
  QByteArray extra;
  std::function<QString(const QString& path, const QString& appDir)> message;  // empty: ok
  // The expected box title; only the empty-coordinate case expects the parser's own title instead
  // of InitINI.
  const char* title = "InitINI";
};

void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

class StagePictures : public SettingsTest, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(StagePictures, MessagesAndLists) {
  const PictureCase& c = GetParam();
  // Two picture files exist in the application directory, one with an upper-case extension, so the
  // extension check ignores case.
  writeFile(appPath("a.wmf"), "picture");
  writeFile(appPath("b.WMF"), "picture");
  QByteArray ini =
      spectrometersAndStage + "[Standards]\nStageBitMapCount=" + QByteArray::number(c.count) + "\n";
  // A null QByteArray leaves the StageBitMapFile key out entirely, while a non-null one, even if
  // blank, writes the key.
  if (!c.files.isNull()) ini += "StageBitMapFile=" + c.files + "\n";
  ini += c.extra;
  const bool ok = read(ini);
  // A case without a message expects success and no box at all.
  if (!c.message) {
    EXPECT_TRUE(ok) << c.name;
    EXPECT_TRUE(op.boxes.empty()) << c.name;
    return;
  }
  EXPECT_FALSE(ok) << c.name;
  ASSERT_EQ(op.boxes.size(), 1u) << c.name;
  EXPECT_EQ(op.boxes[0].title, QLatin1String(c.title));
  EXPECT_EQ(op.boxes[0].flags, 48);
  // The expected text can depend on both the settings path and the application directory, so both
  // are passed in.
  EXPECT_EQ(op.boxes[0].text, c.message(path(), shellState().ApplicationDirectory)) << c.name;
}

// Comma-separated minimum and maximum values per picture. Picture 1 spans X 0 to 10, picture 2
// spans X 10 to 20, and both span Y 0 to 5, so no minimum equals its maximum.
const QByteArray goodCoordinates =
    "StageBitMapXmin=0,10\nStageBitMapXmax=10,20\nStageBitMapYmin=0,0\nStageBitMapYmax=5,5\n";

INSTANTIATE_TEST_SUITE_P(
    Pictures, StagePictures,
    ::testing::Values(
        PictureCase{"missing list", 1, QByteArray(), "",
                    [](const QString& p, const QString&) {
                      return "Stage Bit Map File string is empty in " + p;
                    }},
        PictureCase{"blank list", 1, "   ", "",
                    [](const QString& p, const QString&) {
                      return "Stage Bit Map File string is empty in " + p;
                    }},
        PictureCase{"not a metafile", 1, "a.bmp", "",
                    [](const QString& p, const QString&) {
                      // Only the .wmf extension is accepted, so a.bmp is refused with its name in
                      // the message.
                      return "Stage Bit Map File a.bmp in " + p +
                             " is not a Windows MetaFile (.WMF)";
                    }},
        PictureCase{"a backslash path", 1, "pics\\a.wmf", "",
                    [](const QString& p, const QString& d) {
                      // A backslash marks a path. The message names the application directory,
                      // where the file is expected to be.
                      return "Stage Bit Map File string pics\\a.wmf in " + p +
                             ", specifies a full path. Please move the file to the " + d +
                             " directory and edit the INI entry so that only the actual file "
                             "name is specified.";
                    }},
        PictureCase{"a parent path", 1, "../x.wmf", "",
                    [](const QString& p, const QString& d) {
                      // A forward-slash parent path is refused in the same way as a backslash
                      // path.
                      return "Stage Bit Map File string ../x.wmf in " + p +
                             ", specifies a full path. Please move the file to the " + d +
                             " directory and edit the INI entry so that only the actual file "
                             "name is specified.";
                    }},
        PictureCase{"not found", 1, "c.wmf", "",
                    [](const QString& p, const QString&) {
                      return "Stage Bit Map File c.wmf in " + p + " was not found";
                    }},
        PictureCase{"the blank after a comma is kept", 2, "a.wmf, b.WMF", goodCoordinates,
                    [](const QString& p, const QString&) {
                      // The list is split without trimming, so " b.WMF" with its leading blank is
                      // looked up and not found; the message shows two spaces.
                      return "Stage Bit Map File  b.WMF in " + p + " was not found";
                    }},
        PictureCase{"equal minimum and maximum", 2, "a.wmf,b.WMF",
                    "StageBitMapXmin=0,10\nStageBitMapXmax=10,10\nStageBitMapYmin=0,0\n"
                    "StageBitMapYmax=5,5\n",
                    [](const QString& p, const QString&) {
                      // Picture 2 has both Xmin and Xmax at 10. The message puts two spaces before
                      // the picture number and names the file.
                      return "Stage Bit Map  2 X or Y min and max values are equal for b.WMF in " +
                             p;
                    }},
        PictureCase{"missing coordinates are 0", 1, "a.wmf", "StageBitMapXmax=10\n",
                    [](const QString& p, const QString&) {
                      // Only Xmax is given; the missing lists read as 0, so Ymin equals Ymax for
                      // picture 1.
                      return "Stage Bit Map  1 X or Y min and max values are equal for a.wmf in " +
                             p;
                    }},
        PictureCase{"an empty coordinate list", 1, "a.wmf", "StageBitMapXmin=\n",
                    [](const QString&, const QString&) { return QStringLiteral("Empty string"); },
                    "InitParseStringToReal"},
        PictureCase{"two good pictures", 2, "a.wmf,b.WMF", goodCoordinates, nullptr}),
    [](const auto& info) { return std::to_string(info.index); });

TEST_F(SettingsTest, StagePictureListsHoldEachPicture) {
  writeFile(appPath("a.wmf"), "picture");
  writeFile(appPath("b.WMF"), "picture");
  // The list names three files but the count is 2, so the third name is never read or checked.
  ASSERT_TRUE(read(spectrometersAndStage +
                   "[Standards]\nStageBitMapCount=2\nStageBitMapFile=a.wmf,b.WMF,ignored\n" +
                   goodCoordinates));
  const Settings& s = settings();
  EXPECT_EQ(s.StageBitMapFile, QStringList({"a.wmf", "b.WMF"}));
  // Each coordinate key is parsed into one float per picture, in list order.
  EXPECT_EQ(s.StageBitMapXmin, std::vector<float>({0.0f, 10.0f}));
  EXPECT_EQ(s.StageBitMapXmax, std::vector<float>({10.0f, 20.0f}));
  EXPECT_EQ(s.StageBitMapYmax, std::vector<float>({5.0f, 5.0f}));
}

// ---- Faraday positions against the stage limits ----

struct FaradayCase {
  int stageMotors;
  // Faraday cup positions to test against the motor limits; Y is fixed at 0 in every case.
  float x, z, w;
  const char* failingAxis;  // nullptr: accepted
};

void PrintTo(const FaradayCase& c, std::ostream* os) {
  *os << c.stageMotors << " stage motors, failing " << (c.failingAxis ? c.failingAxis : "none");
}

class FaradayPositions : public SettingsTest, public ::testing::WithParamInterface<FaradayCase> {};

TEST_P(FaradayPositions, OnlyTheAxesThatExist) {
  const FaradayCase& c = GetParam();
  // Sets Settings fields directly instead of reading an INI, so InitFaradayPositions is tested on
  // its own.
  Settings& s = settings();
  s.FaradayStagePresent = true;
  s.NumberOfTunableSpecs = 2;
  s.NumberOfStageMotors = int16_t(c.stageMotors);
  s.FaradayStagePositionsX = c.x;
  s.FaradayStagePositionsY = 0.0f;
  s.FaradayStagePositionsZ = c.z;
  s.FaradayStagePositionsW = c.w;
  // Stage motors start at index 3, after the two tunable spectrometers. Each gets limits of -10 to
  // 10, so only the axes that have a motor are checked.
  for (int m = 3; m < 3 + c.stageMotors; ++m) {
    tables().MotLoLimits[size_t(m)] = -10.0f;
    tables().MotHiLimits[size_t(m)] = 10.0f;
  }
  const bool ok = InitFaradayPositions();
  if (!c.failingAxis) {
    EXPECT_TRUE(ok);
    EXPECT_TRUE(op.boxes.empty());
    return;
  }
  EXPECT_FALSE(ok);
  ASSERT_EQ(op.boxes.size(), 1u);
  // This check reports under the title InitData, not InitINI, though the text still ends in the
  // settings path.
  EXPECT_EQ(op.boxes[0].title, "InitData");
  EXPECT_EQ(op.boxes[0].flags, 48);
  EXPECT_EQ(op.boxes[0].text, QStringLiteral("Faraday Cup ") + c.failingAxis +
                                  " Stage Position out of range in " + path());
}

// With 2 motors, Z and W at 50 are accepted because only X and Y exist. An X of -10 passes and
// -10.5 fails, so the limits are inclusive. With 3 motors, Z at 10 passes and 10.5 fails; with 4
// motors, W at 11 fails and -10 passes.
INSTANTIATE_TEST_SUITE_P(Stages, FaradayPositions,
                         ::testing::Values(FaradayCase{2, 5.0f, 50.0f, 50.0f, nullptr},
                                           FaradayCase{2, -10.0f, 0.0f, 0.0f, nullptr},
                                           FaradayCase{2, -10.5f, 0.0f, 0.0f, "X"},
                                           FaradayCase{3, 0.0f, 10.0f, 50.0f, nullptr},
                                           FaradayCase{3, 0.0f, 10.5f, 0.0f, "Z"},
                                           FaradayCase{4, 0.0f, 0.0f, 11.0f, "W"},
                                           FaradayCase{4, 0.0f, 0.0f, -10.0f, nullptr}),
                         [](const auto& info) { return std::to_string(info.index); });

// Without FaradayStagePresent set, even an X of 1000, far beyond any limit, passes without a box.
TEST_F(SettingsTest, FaradayPositionsUncheckedWithoutTheStageCup) {
  settings().NumberOfStageMotors = 4;
  settings().FaradayStagePositionsX = 1000.0f;
  EXPECT_TRUE(InitFaradayPositions());
  EXPECT_TRUE(op.boxes.empty());
}

TEST(SettingsKeys, SectionsInReadingOrderEachKeyOnce) {
  // Section and key pairs in the order the reader takes them.
  const auto names = settingsKeyNames();
  QStringList sections;
  QStringList keys;
  for (const auto& [section, key] : names) {
    // A section is appended only when it differs from the previous one, so a section that
    // reappeared later would show up twice and fail the list compare.
    if (sections.isEmpty() || sections.back() != section) sections.append(section);
    // Duplicates are detected regardless of case, matching the reader's case-insensitive key
    // lookup seen with stdpos99.
    EXPECT_FALSE(keys.contains(section + "/" + key, Qt::CaseInsensitive)) << qPrintable(key);
    keys.append(section + "/" + key);
  }
  EXPECT_EQ(sections, QStringList({"General", "Software", "Hardware", "Image", "Faraday",
                                   "Counting", "PHA", "Plot", "Standards", "Serial"}));
  EXPECT_EQ(names.front().second, "KiloVolts");
  EXPECT_EQ(names.back().second, "PortDevice");
  EXPECT_TRUE(keys.contains("Hardware/NumberOfStageMotors"));
  // InterfaceType comes exactly three keys before NumberOfStageMotors in the Hardware section.
  EXPECT_EQ(keys.indexOf("Hardware/InterfaceType") + 3,
            keys.indexOf("Hardware/NumberOfStageMotors"));
  EXPECT_TRUE(keys.contains("Standards/STDPOS99"));
  EXPECT_TRUE(keys.contains("PHA/PHADeadtimeNumberofChannels"));
}

// ---- the helpers other readers use ----

TEST_F(SettingsTest, InitGetINIData) {
  const QString file = appPath("OTHER.INI");
  // The file does not exist yet, so the call fails and shows one box that names this file rather
  // than the settings file.
  EXPECT_FALSE(InitGetINIData(file, "S", "K", "d"));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].text, "Unable to open file " + file);
  EXPECT_EQ(op.boxes[0].title, "InitGetINIData");
  EXPECT_EQ(op.boxes[0].flags, 48);

  // Section and key match regardless of case, the single quotes around the value are removed, and
  // so are the blanks around the equals sign.
  writeFile(file, "[s]\nk = 'value'\n");
  EXPECT_EQ(InitGetINIData(file, "S", "K", "d"), "value");
  // A key that is not present returns the given default.
  EXPECT_EQ(InitGetINIData(file, "S", "Missing", "d"), "d");
}

TEST_F(SettingsTest, InitParseStringToString) {
  QStringList list = {"x", "y", "z"};
  EXPECT_TRUE(InitParseStringToString("a, b", 3, list));
  EXPECT_EQ(list, QStringList({"a", " b", "z"}));  // fewer entries leave the rest
  EXPECT_TRUE(InitParseStringToString("p,q,r,s", 2, list));
  EXPECT_EQ(list, QStringList({"p", "q", "z"}));  // extra entries ignored
  QStringList empty;
  // An empty list is grown to the count, padded with empty strings.
  EXPECT_TRUE(InitParseStringToString("one", 3, empty));
  EXPECT_EQ(empty, QStringList({"one", "", ""}));
  EXPECT_TRUE(op.boxes.empty());

  // An empty source string and a count below one each fail with their own box, titled with the
  // helper's name.
  EXPECT_FALSE(InitParseStringToString("", 2, list));
  EXPECT_FALSE(InitParseStringToString("a", 0, list));
  expectBoxes({{48, "InitParseStringToString", "Empty string", false},
               {48, "InitParseStringToString", "Array count is less than one", false}},
              "string");
}

TEST_F(SettingsTest, InitParseStringToReal) {
  std::vector<float> list = {9.0f, 9.0f, 9.0f, 9.0f};
  // Each entry is read as its leading number: "2 mm" gives 2 and "abc" gives 0. The fourth slot,
  // beyond the three given entries, keeps its 9.
  EXPECT_TRUE(InitParseStringToReal("1.5, 2 mm,abc", 4, list));
  EXPECT_EQ(list, std::vector<float>({1.5f, 2.0f, 0.0f, 9.0f}));
  EXPECT_FALSE(InitParseStringToReal("", 1, list));
  EXPECT_FALSE(InitParseStringToReal("1", -1, list));
  expectBoxes({{48, "InitParseStringToReal", "Empty string", false},
               {48, "InitParseStringToReal", "Array count is less than one", false}},
              "real");
}

TEST_F(SettingsTest, InitRealTimeZeroesTheCountDisplay) {
  InstrumentState& st = instrumentState();
  // Sets nonzero values in a few slots so the checks show that InitRealTime clears the count
  // arrays, the read flags and the beam fields.
  st.RealTimeCounts[3] = 120.0f;
  st.RealTimeCountTimes[9] = 10.0f;
  st.RealTimeCountRead[1] = true;
  st.RealTimeBeamCurrent = 30.0f;
  st.RealTimeBeamCountTime = 1.0f;
  InitRealTime();
  EXPECT_EQ(st.RealTimeCounts[3], 0.0f);
  EXPECT_EQ(st.RealTimeCountTimes[9], 0.0f);
  EXPECT_FALSE(st.RealTimeCountRead[1]);
  EXPECT_EQ(st.RealTimeBeamCurrent, 0.0f);
  EXPECT_EQ(st.RealTimeBeamCountTime, 0.0f);
}

TEST_F(SettingsTest, SerialDeviceName) {
  // Without PortDevice, port n maps to ttyS n-1: port 1 gives ttyS0 and port 4 gives ttyS3.
  settings().Port = 1;
  EXPECT_EQ(serialDeviceName(), "/dev/ttyS0");
  settings().Port = 4;
  EXPECT_EQ(serialDeviceName(), "/dev/ttyS3");
  // Once PortDevice is set, it replaces the name derived from the port number.
  settings().PortDevice = "/dev/ttyUSB0";
  EXPECT_EQ(serialDeviceName(), "/dev/ttyUSB0");
}

}  // namespace
}  // namespace zalto::test
