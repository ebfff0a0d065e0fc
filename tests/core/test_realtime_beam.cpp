// Opening and closing the interface, the status texts, the default state,
// the beam, the process-flags file and the position rows.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <stdexcept>

#include "app/startup.h"
#include "app/startuphooks.h"
#include "app/wiring.h"
#include "appdir/appdirkit.h"
#include "base/log.h"
#include "base/runflags.h"
#include "config/filenames.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "instrument/displayrows.h"
#include "instrument/driver.h"
#include "instrument/instrumentstate.h"
#include "instrument/realtime.h"
#include "recordingdriver.h"
#include "shellfixture.h"

namespace zalto::test {
namespace {

using namespace std::chrono_literals;

// The status window as a list of what it was asked to do.
class RecordingStatusView final : public StatusView {
 public:
  // Each request is recorded with a "show:" prefix in front of its text, so a test can compare the
  // whole sequence of shows and hides at once.
  void showStatus(const QString& text) override {
    events << QStringLiteral("show:") + text;
    visible = true;
  }
  void hideStatus() override {
    events << QStringLiteral("hide");
    visible = false;
  }
  // Reports whichever of show or hide came last, so code that asks the view whether it is visible
  // sees what it was last told.
  bool statusVisible() const override { return visible; }
  QStringList events;
  bool visible = false;
};

// The base SetUp runs first so its state exists before settings are written. Every test then
// starts on interface type 0, with the recording driver and the recording status window installed.
class BeamTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    useType(0);
    setStatusView(&view);
  }
  // The settings' interface type and the installed driver are set from the same number, so after a
  // switch the code's calls still reach the recording driver.
  void useType(int type) {
    settings().InterfaceType = static_cast<int16_t>(type);
    installDriver(static_cast<Interface>(type), &driver);
  }
  QString processFile() const { return readFile(fileNames().ProcessFile); }
  // Builds the layout the code writes when it rewrites the flags: each value in decimal followed
  // by CR LF, so {0, 1} gives "0\r\n1\r\n".
  static QByteArray flagsFile(std::initializer_list<int> values) {
    QByteArray bytes;
    for (const int v : values) bytes += QByteArray::number(v) + "\r\n";
    return bytes;
  }
  // Elapsed time is read from the pump's clock, not the wall clock, so waits can be checked
  // exactly, e.g. 0.3 s for a cancel scheduled after 300 ms.
  double seconds(TimePoint from) const {
    return std::chrono::duration<double>(pump.now() - from).count();
  }

  RecordingDriver driver;
  RecordingStatusView view;
};

// ---- the beam ----

TEST_F(BeamTest, FaradayRecordsTheBeamStateAndWaitsItsSettlingTime) {
  // The mode picks the settling time: Insert waits FaradayWaitInTime and Retract waits
  // FaradayWaitOutTime. The third case checks that a zero time means no wait at all.
  const struct {
    FaradayMode mode;
    float waitIn;
    float waitOut;
    double waited;
    bool beamOn;
  } cases[] = {
      {FaradayMode::Insert, 0.5f, 2.0f, 0.5, false},
      {FaradayMode::Retract, 0.5f, 2.0f, 2.0, true},
      {FaradayMode::Insert, 0.0f, 2.0f, 0.0, false},  // no wait at all
  };
  for (const auto& c : cases) {
    settings().FaradayWaitInTime = c.waitIn;
    settings().FaradayWaitOutTime = c.waitOut;
    driver.calls.clear();
    pump.waitCalls = 0;
    // BeamOn starts opposite to the expected value, so the later check proves that RealTimeFaraday
    // wrote it.
    runFlags().BeamOn = !c.beamOn;
    const TimePoint start = pump.now();
    // The mode's number is both the argument of the driver call and the value recorded in process
    // flag 1. Insert gives 1 and Retract gives 2.
    const int number = static_cast<int>(c.mode);
    ASSERT_TRUE(RealTimeFaraday(c.mode)) << number;
    EXPECT_EQ(driver.calls, QStringList{QStringLiteral("Faraday(%1)").arg(number)});
    EXPECT_DOUBLE_EQ(seconds(start), c.waited);
    // Only the zero case asserts that no wait was started at all, rather than a wait of length
    // zero.
    if (c.waited == 0.0) {
      EXPECT_EQ(pump.waitCalls, 0);
    }
    EXPECT_EQ(runFlags().BeamOn, c.beamOn);
    EXPECT_TRUE(RealtimeProcessFlagsGet(1, number));
  }
  // Checked once after all cases: none of the successful calls showed a message box.
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(BeamTest, ACancelledFaradayWaitFailsWithTheBeamStateAlreadyRecorded) {
  // Unblanking, then the operator stops during the settling wait: the beam is
  // on the sample and every program of the suite must know it.
  settings().FaradayWaitOutTime = 2.0f;
  runFlags().BeamOn = false;
  // Flag 1 starts at 1 so that reading 2 afterwards proves it was written before the wait was cut
  // short.
  ASSERT_TRUE(RealtimeProcessFlagsSet(1, 1));
  // The cancel lands 300 ms into the 2 s settling wait. The elapsed 0.3 s then shows the wait
  // returns at the cancel rather than finishing.
  pump.scheduleAfter(300ms, [] { runFlags().CancelFlag = true; });
  const TimePoint start = pump.now();
  EXPECT_FALSE(RealTimeFaraday(FaradayMode::Retract));
  EXPECT_DOUBLE_EQ(seconds(start), 0.3);
  EXPECT_EQ(driver.calls, QStringList{"Faraday(2)"});
  EXPECT_TRUE(runFlags().BeamOn);
  EXPECT_TRUE(RealtimeProcessFlagsGet(1, 2));
  EXPECT_TRUE(op.boxes.empty());  // a stop request says nothing
}

// A driver routine that reports failure makes the call return false. BeamOn keeps its earlier
// value, and the process file is never created, so the beam state is recorded only after the
// driver succeeds.
TEST_F(BeamTest, AFailingFaradayRoutineLeavesTheBeamStateAlone) {
  driver.failing = {"Faraday"};
  runFlags().BeamOn = true;
  EXPECT_FALSE(RealTimeFaraday(FaradayMode::Insert));
  EXPECT_TRUE(runFlags().BeamOn);
  EXPECT_FALSE(QFile::exists(fileNames().ProcessFile));
}

// The exception's text goes into a box titled with the routine's name. The recorded calls hold
// only the one Faraday(2), so no second Faraday call follows the error.
TEST_F(BeamTest, FaradayErrorIsShownWithoutBlankingAgain) {
  driver.during = [](const QString&) { throw std::runtime_error("Device not ready"); };
  EXPECT_FALSE(RealTimeFaraday(FaradayMode::Retract));
  EXPECT_EQ(driver.calls, QStringList{"Faraday(2)"});
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, "RealTimeFaraday");
  EXPECT_EQ(op.boxes[0].text, "Device not ready");
  EXPECT_EQ(op.boxes[0].flags, 16);
}

// Zero settling times keep these calls from advancing the clock. The first call, without debug
// mode, must leave no faraday text in the pending log. The next two must add both texts, each
// ending in CR LF, in call order.
TEST_F(BeamTest, FaradayDebugTextsOnlyInDebugMode) {
  settings().FaradayWaitInTime = 0.0f;
  settings().FaradayWaitOutTime = 0.0f;
  ASSERT_TRUE(RealTimeFaraday(FaradayMode::Insert));
  EXPECT_FALSE(logState().LogPending.contains("faraday"));
  settings().DebugMode = true;
  ASSERT_TRUE(RealTimeFaraday(FaradayMode::Insert));
  ASSERT_TRUE(RealTimeFaraday(FaradayMode::Retract));
  EXPECT_TRUE(
      logState().LogPending.contains("Inserting faraday or blanking beam\r\n"
                                     "Removing faraday or unblanking beam\r\n"));
}

// 499.9 is below the threshold, so nothing is asked and the result is true. 500.0 is equal to it,
// so the question is asked from there on. The queued answers are used in order: Ok gives true and
// Cancel gives false.
TEST_F(BeamTest, ConfirmFaradayAsksFromTheSafeThresholdOn) {
  settings().FaradayBeamCurrentSafeThreshold = 500.0f;
  settings().BeamCurrent = 499.9f;
  EXPECT_TRUE(RealTimeConfirmFaraday());
  EXPECT_TRUE(op.boxes.empty());

  settings().BeamCurrent = 500.0f;
  op.answers = {Answer::Ok, Answer::Cancel};
  EXPECT_TRUE(RealTimeConfirmFaraday());
  EXPECT_FALSE(RealTimeConfirmFaraday());
  ASSERT_EQ(op.boxes.size(), 2u);
  EXPECT_EQ(op.boxes[0].title, "RealTimeConfirmFaraday");
  // The text is matched exactly, spacing included. No driver call is made, because confirming only
  // asks the operator.
  EXPECT_EQ(op.boxes[0].text,
            "Beam current may be greater than  500 nA, are you sure it is OK "
            "to remove the faraday cup?");
  EXPECT_EQ(op.boxes[0].flags, Mb::OkCancel | Mb::Question);
  EXPECT_TRUE(driver.calls.isEmpty());
}

// ---- the process-flags file ----

TEST_F(BeamTest, ProcessFlagsReadAnyWhiteSpaceAndDeleteWhatIsMalformed) {
  // Reading a missing file leaves this behind: twelve zeros in the code's own layout.
  const QByteArray zeros = flagsFile({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  // Content nullopt means the file is absent before the call. After nullopt means the file must be
  // unchanged for a well-formed case. A nonzero boxFlags marks a malformed case, where the file
  // must be deleted. The result is whether flag index holds value: a missing file read as zeros
  // gives false for 1 and true for 0. Fewer than twelve values, non-numbers, values beyond 32
  // bits, fractions and an empty file are each malformed.
  const struct {
    const char* name;
    std::optional<QByteArray> content;  // nullopt: missing
    int index;
    int value;
    bool result;
    std::optional<QByteArray> after;  // nullopt: deleted
    int boxFlags;                     // 0: no box
  } cases[] = {
      {"missing", std::nullopt, 1, 1, false, zeros, 0},
      {"missing, asked for zero", std::nullopt, 5, 0, true, zeros, 0},
      {"leading blanks, CR LF",
       QByteArray(" 1\r\n 2\r\n 0\r\n 0\r\n 0\r\n 0\r\n 0\r\n 0\r\n 0\r\n"
                  " 0\r\n 0\r\n 7\r\n"),
       2, 2, true, std::nullopt, 0},
      {"all on one line", QByteArray("1 2 3 4 5 6 7 8 9 10 11 12"), 12, 12, true, std::nullopt, 0},
      {"tabs and LF", QByteArray("2\t0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n-3\n"), 12, -3, true,
       std::nullopt, 0},
      {"eleven values", QByteArray("1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n"), 1, 1,
       false, std::nullopt, 16},
      {"not a number", QByteArray("x"), 1, 1, false, std::nullopt, 16},
      {"beyond 32 bits", QByteArray("99999999999 0 0 0 0 0 0 0 0 0 0 0"), 1, 1, false, std::nullopt,
       16},
      {"a fraction", QByteArray("1.5 0 0 0 0 0 0 0 0 0 0 0"), 1, 1, false, std::nullopt, 16},
      {"empty", QByteArray(""), 1, 0, false, std::nullopt, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts with no file and no boxes, so nothing carries over from the case before.
    QFile::remove(fileNames().ProcessFile);
    op.boxes.clear();
    if (c.content) writeFile(fileNames().ProcessFile, *c.content);
    EXPECT_EQ(RealtimeProcessFlagsGet(c.index, c.value), c.result);
    // For a malformed file, the test checks that it was deleted and that exactly one box named the
    // reading routine.
    const bool malformed = c.boxFlags != 0;
    if (malformed) {
      EXPECT_FALSE(QFile::exists(fileNames().ProcessFile));
      ASSERT_EQ(op.boxes.size(), 1u);
      EXPECT_EQ(op.boxes[0].title, "RealtimeProcessFlagsGet");
      EXPECT_EQ(op.boxes[0].flags, c.boxFlags);
    } else {
      EXPECT_TRUE(op.boxes.empty());
      // A reader leaves the file as it found it (or as created).
      EXPECT_EQ(processFile().toLatin1(), c.after ? *c.after : *c.content);
    }
  }
}

// A setter that meets garbage fails, shows its box and deletes the file. The next call therefore
// builds from twelve zeros, and the rewritten file has only flag 2 set to 1.
TEST_F(BeamTest, AfterAMalformedFileTheNextCallStartsFromZeros) {
  writeFile(fileNames().ProcessFile, "garbage");
  EXPECT_FALSE(RealtimeProcessFlagsSet(2, 1));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, "RealtimeProcessFlagsSet");
  EXPECT_FALSE(QFile::exists(fileNames().ProcessFile));
  EXPECT_TRUE(RealtimeProcessFlagsSet(2, 1));
  EXPECT_EQ(processFile().toLatin1(), flagsFile({0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// The existing values are kept, and only flag 2 changes from 1 to 0. The file is rewritten in the
// code's own layout, without the leading blanks it was read with. RealtimeProcessFlagsValue
// returns the stored number itself, here 12 for flag 12.
TEST_F(BeamTest, ProcessFlagsSetRewritesAllTwelveKeepingTheOthers) {
  writeFile(fileNames().ProcessFile, " 1\n 1\n 3\n 4\n 5\n 6\n 7\n 8\n 9\n 10\n 11\n 12\n");
  ASSERT_TRUE(RealtimeProcessFlagsSet(2, 0));
  EXPECT_EQ(processFile().toLatin1(), flagsFile({1, 0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(RealtimeProcessFlagsValue(12), 12);
  // The file is replaced whole: nothing of the write is left beside it.
  EXPECT_EQ(QDir(dir->path()).entryList(QDir::Files), QStringList{"PROCESS.DAT"});
}

// When the flag already holds the requested value, the bytes of the file stay as they were,
// leading blanks and LF endings included. Only a change of value makes the code rewrite the file.
TEST_F(BeamTest, SettingAFlagToTheValueItHoldsLeavesTheFileAsItIs) {
  // Written by another program of the suite, in a layout of its own.
  const QByteArray theirs = " 1\n 1\n 3\n 4\n 5\n 6\n 7\n 8\n 9\n 10\n 11\n 12\n";
  writeFile(fileNames().ProcessFile, theirs);
  ASSERT_TRUE(RealtimeProcessFlagsSet(2, 1));
  EXPECT_EQ(processFile().toLatin1(), theirs);
  // A new value still rewrites it.
  ASSERT_TRUE(RealtimeProcessFlagsSet(2, 0));
  EXPECT_EQ(processFile().toLatin1(), flagsFile({1, 0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
}

// 0 and 13 lie just outside 1 to 12. Each of the three calls shows its own box, so three boxes are
// expected on every pass. The list is cleared at the start of each pass, and the value query
// returns nullopt.
TEST_F(BeamTest, AFlagIndexOutsideOneToTwelveFails) {
  for (const int index : {0, 13}) {
    op.boxes.clear();
    EXPECT_FALSE(RealtimeProcessFlagsGet(index, 0)) << index;
    EXPECT_FALSE(RealtimeProcessFlagsSet(index, 0)) << index;
    EXPECT_EQ(RealtimeProcessFlagsValue(index), std::nullopt) << index;
    ASSERT_EQ(op.boxes.size(), 3u);
    EXPECT_EQ(op.boxes[0].title, "RealtimeProcessFlagsGet");
    EXPECT_EQ(op.boxes[1].title, "RealtimeProcessFlagsSet");
    EXPECT_EQ(op.boxes[0].flags, 48);
  }
  // Nothing was created for a bad index.
  EXPECT_FALSE(QFile::exists(fileNames().ProcessFile));
}

// ---- opening and closing ----

TEST_F(BeamTest, DecliningTheHardwareOpensNothing) {
  // Declining still returns true, because it is not a failure. But the interface stays disabled,
  // and neither the driver nor the status window is touched.
  op.answers = {Answer::No};
  EXPECT_TRUE(RealTimeInitInterface());
  EXPECT_FALSE(instrumentState().InterfaceEnabled);
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].text, "Do you want to interface to the microprobe hardware?");
  EXPECT_EQ(op.boxes[0].title, "RealTimeInitInterface");
  EXPECT_EQ(op.boxes[0].flags, Mb::YesNo | Mb::DefaultButton2);
  EXPECT_TRUE(driver.calls.isEmpty());
  EXPECT_TRUE(view.events.isEmpty());
}

// With the answer Yes, the status window names the type 0 interface, the clock advances exactly
// one second and InitInterface is called. The window is then hidden, and the real-time counts are
// reset to zero.
TEST_F(BeamTest, OpeningShowsTheInterfaceNameWaitsASecondAndOpensTheDriver) {
  op.answers = {Answer::Yes};
  instrumentState().RealTimeCounts[1] = 12.0f;
  const TimePoint start = pump.now();
  ASSERT_TRUE(RealTimeInitInterface());
  EXPECT_TRUE(instrumentState().InterfaceEnabled);
  EXPECT_EQ(driver.calls, QStringList{"InitInterface()"});
  EXPECT_EQ(view.events,
            (QStringList{"show:Please wait while Demonstration (Internal) interface is "
                         "initialized...",
                         "hide"}));
  EXPECT_DOUBLE_EQ(seconds(start), 1.0);
  EXPECT_EQ(instrumentState().RealTimeCounts[1], 0.0f);  // the real-time values are reset
}

// With InterfaceEnabled already true, no question is asked, which is why op.answers is empty and
// no box appears. The cancel lands 400 ms into the one-second wait. The call then fails without
// reaching the driver, and the window is shown and hidden again.
TEST_F(BeamTest, CancellingTheOpeningWaitHidesTheWindowAndOpensNothing) {
  instrumentState().InterfaceEnabled = true;
  pump.scheduleAfter(400ms, [] { runFlags().CancelFlag = true; });
  EXPECT_FALSE(RealTimeInitInterface());
  EXPECT_TRUE(driver.calls.isEmpty());
  EXPECT_EQ(view.events.size(), 2);
  EXPECT_EQ(view.events.last(), "hide");
  EXPECT_TRUE(op.boxes.empty());
}

// installDefaultDrivers replaces the recording driver with the drivers of the build, and type 3 is
// not among them. The box names the interface, and the status window is shown but never hidden, so
// only one event is recorded.
TEST_F(BeamTest, AnInterfaceNotInThisBuildFailsToOpenWithItsName) {
  installDefaultDrivers();
  instrumentState().InterfaceEnabled = true;
  settings().InterfaceType = 3;
  EXPECT_FALSE(RealTimeInitInterface());
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, "RealTimeInitInterface");
  EXPECT_EQ(op.boxes[0].text, "The SESAME (Serial) interface is not available in this build");
  EXPECT_EQ(op.boxes[0].flags, 48);
  // The status window stays as it was when the opening failed.
  EXPECT_EQ(view.events.size(), 1);
}

// Type 7 asks for a password only when the one in the settings is blank or only spaces. A typed
// password is kept in the settings, compared here after trimming. Cancelling fails without a
// warning. A typed blank fails with a warning that names the settings file.
TEST_F(BeamTest, TheRemoteLoginInterfaceNeedsItsPasswordFirst) {
  const struct {
    const char* name;
    QString inSettings;
    std::optional<QString> typed;  // nullopt in the list: cancelled
    bool asked;
    bool opened;
    bool warned;
    const char* kept;  // the password held for the run
  } cases[] = {
      {"from the settings", "secret", std::nullopt, false, true, false, "secret"},
      {"typed", "  ", QString("  typed  "), true, true, false, "typed"},
      {"cancelled", "", std::nullopt, true, false, false, ""},
      {"typed blank", "", QString("   "), true, false, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    useType(7);
    instrumentState().InterfaceEnabled = true;
    settings().Rlogin_Password = c.inSettings;
    driver.calls.clear();
    op.boxes.clear();
    op.passwordRequests.clear();
    // A reply is queued only in the cases that expect a prompt. Nullopt is answered as a cancel.
    if (c.asked) op.passwords = {c.typed};
    EXPECT_EQ(RealTimeInitInterface(), c.opened);
    EXPECT_EQ(op.passwordRequests.size(), c.asked ? 1u : 0u);
    EXPECT_EQ(driver.calls.contains("InitInterface()"), c.opened);
    if (c.warned) {
      ASSERT_EQ(op.boxes.size(), 1u);
      EXPECT_EQ(op.boxes[0].text,
                "Rlogin IP Password (Rlogin interface) is blank as entered or as specified in " +
                    fileNames().SettingsFile);
      EXPECT_EQ(op.boxes[0].title, "RealTimeInitInterface");
    } else {
      EXPECT_TRUE(op.boxes.empty());
    }
    EXPECT_EQ(settings().Rlogin_Password.trimmed().toStdString(), c.kept);
  }
}

// Types 0 and 7 keep the combined-move flag. Types 1, 6 and 8 clear it and log a warning, except
// type 8 with an Edax stage, which keeps it. Type 7 gets a password so that no prompt interrupts
// the opening.
TEST_F(BeamTest, CombinedStageMovesAreKeptOnlyWhereTheInterfaceHasThem) {
  const struct {
    int type;
    bool edax;
    bool kept;
  } cases[] = {{0, false, true}, {1, false, false}, {6, false, false},
               {7, false, true}, {8, false, false}, {8, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    useType(c.type);
    // A stored password keeps the type 7 case from prompting.
    if (c.type == 7) settings().Rlogin_Password = "secret";
    instrumentState().InterfaceEnabled = true;
    settings().EdaxStagePresent = c.edax;
    settings().MoveAllStageMotorsHardwarePresent = true;
    logState().LogPending.clear();
    ASSERT_TRUE(RealTimeInitInterface());
    EXPECT_EQ(settings().MoveAllStageMotorsHardwarePresent, c.kept);
    EXPECT_EQ(logState().LogPending.contains("Warning: MoveAllStageMotorsHardwarePresent is set"),
              !c.kept);
  }
}

// As traced by the events: 3 shows the default-state text, 2 hides the window, and 1 shows the
// interface text. For type 6 the interface name depends on SX50InterfaceBoardType, here 2.
TEST_F(BeamTest, InitStatusTextsAndTheSixthTypesBoardName) {
  ASSERT_TRUE(RealTimeInitStatus(3));
  ASSERT_TRUE(RealTimeInitStatus(2));
  useType(6);
  settings().SX50InterfaceBoardType = 2;
  ASSERT_TRUE(RealTimeInitStatus(1));
  EXPECT_EQ(view.events, (QStringList{"show:Setting default instrument state...", "hide",
                                      "show:Please wait while Korvex SX-50/51 (DCI DLL) interface "
                                      "is initialized..."}));
}

// A routine that only reports failure returns false and shows no box. Only the thrown error
// produces the single box. After it, only the one CloseInterface call is recorded, and no Faraday
// call follows.
TEST_F(BeamTest, ClosingCallsTheDriverAndNeverBlanksOnItsError) {
  ASSERT_TRUE(RealTimeCloseInterface());
  EXPECT_EQ(driver.calls, QStringList{"CloseInterface()"});
  driver.calls.clear();
  driver.failing = {"CloseInterface"};
  EXPECT_FALSE(RealTimeCloseInterface());
  driver.failing.clear();
  driver.calls.clear();
  driver.during = [](const QString&) { throw std::runtime_error("Port closed"); };
  EXPECT_FALSE(RealTimeCloseInterface());
  EXPECT_EQ(driver.calls, QStringList{"CloseInterface()"});
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, "RealTimeCloseInterface");
  EXPECT_EQ(op.boxes[0].text, "Port closed");
}

// ---- the default state ----

class DefaultStateTest : public BeamTest {
 protected:
  // One fixed and one tunable spectrometer give scalers 1 and 2, which is why both table rows are
  // filled. There are no stage motors, and the zero settling times keep Faraday calls from
  // advancing the clock.
  void SetUp() override {
    BeamTest::SetUp();
    settings().NumberOfFixedSpecs = 1;
    settings().NumberOfTunableSpecs = 1;
    settings().NumberOfStageMotors = 0;
    settings().FaradayWaitInTime = 0.0f;
    settings().FaradayWaitOutTime = 0.0f;
    settings().PHAHardwarePresent = true;
    Tables& t = tables();
    for (int s = 1; s <= 2; ++s) {
      t.ScalDefaultBaselines[s] = 1.0f * s;
      t.ScalDefaultWindows[s] = 4.0f;
      t.ScalDefaultGains[s] = 32.0f;
      t.ScalDefaultBiases[s] = 1650.0f;
      t.ScalDeadTimes[s] = 2e-6f;
      t.ScalSlitSizeNames[s] = QStringList{"Small", "Large"};
      t.ScalSlitPositionNames[s] = QStringList{"In", "Out"};
      t.ScalDetectorModeNames[s] = QStringList{"Normal"};
      t.ScalNumberOfSlitSizes[s] = 2;
      t.ScalNumberOfSlitPositions[s] = 2;
      t.ScalNumberOfDetectorModes[s] = 1;
      // The indexes count from 1, so slit size 2 selects "Large" and slit position 1 selects "In".
      t.ScalDefaultSlitSizeIndexes[s] = 2;
      t.ScalDefaultSlitPositionIndexes[s] = 1;
      t.ScalDefaultDetectorModeIndexes[s] = 1;
    }
  }
  // The calls of one routine, in order.
  QStringList callsOf(const QString& routine) const {
    QStringList out;
    for (const QString& c : driver.calls)
      if (c.startsWith(routine + '(')) out << c;
    return out;
  }
};

// Type 8 with filament standby and slit size present, in debug mode. The expected order is PHA for
// each scaler, then the detector for each scaler, then filament standby set to 2, then Faraday(1),
// because the default is to blank the beam.
TEST_F(DefaultStateTest, SetsPositionsPhaDetectorsFilamentAndBeamInOrder) {
  useType(8);
  settings().FilamentStandbyPresent = true;
  settings().DetectorSlitSizePresent = true;
  settings().DebugMode = true;
  ASSERT_TRUE(RealTimeSetDefaultState())
      << (op.boxes.empty() ? "" : op.boxes[0].text.toStdString());
  // Later steps only: the positions are read first, whatever that takes.
  QStringList steps;
  // Only the routines after the position reading are kept, and each is reduced to its name before
  // the '(' for a compact comparison.
  for (const QString& c : driver.calls)
    for (const char* r : {"SetPHAParameters(", "SetDetector(", "FilamentStandby(", "Faraday("})
      if (c.startsWith(QLatin1String(r))) steps << c.left(c.indexOf('('));
  EXPECT_EQ(steps.join(' ').toStdString(),
            "SetPHAParameters SetPHAParameters SetDetector SetDetector FilamentStandby Faraday");
  // Each scaler's default names, looked up by their default indexes.
  ASSERT_EQ(callsOf("SetDetector").size(), 2);
  EXPECT_TRUE(callsOf("SetDetector").first().startsWith("SetDetector(1,Large"));
  EXPECT_EQ(callsOf("FilamentStandby"), QStringList{"FilamentStandby(2)"});
  EXPECT_EQ(callsOf("Faraday"), QStringList{"Faraday(1)"});
  EXPECT_EQ(view.events, (QStringList{"show:Setting default instrument state...", "hide"}));
  const QString log = logState().LogPending;
  // The progress texts in the pending log must appear in the same order as the driver steps,
  // starting with the reading of the motor positions.
  const qsizetype reading = log.indexOf("Reading current motor positions...");
  const qsizetype pha = log.indexOf("Setting PHA defaults...");
  const qsizetype detectors = log.indexOf("Setting Detector defaults...");
  const qsizetype filament = log.indexOf("Turning off filament standby...");
  const qsizetype beam = log.indexOf("Setting default faraday cup or beam blank state...");
  EXPECT_TRUE(reading >= 0 && reading < pha && pha < detectors && detectors < filament &&
              filament < beam)
      << log.toStdString();
  EXPECT_TRUE(op.boxes.empty());
}

// With blanking off, the beam is retracted with Faraday(2). Without FilamentStandbyPresent, no
// standby call is made.
TEST_F(DefaultStateTest, WithoutBlankingTheBeamIsRetractedAndAFailureLeavesTheWindowShown) {
  useType(8);
  settings().DefaultBlankBeamFlag = false;
  ASSERT_TRUE(RealTimeSetDefaultState());
  EXPECT_EQ(callsOf("Faraday"), QStringList{"Faraday(2)"});
  EXPECT_TRUE(callsOf("FilamentStandby").isEmpty());

  driver.calls.clear();
  view.events.clear();
  // When the last step fails, the call returns false before the window is hidden, so it stays
  // visible.
  driver.failing = {"Faraday"};
  EXPECT_FALSE(RealTimeSetDefaultState());
  EXPECT_EQ(view.events, QStringList{"show:Setting default instrument state..."});
  EXPECT_TRUE(view.visible);
}

// ---- the start-up and shutdown of the program ----

class RecordingShellView final : public ShellView {
 public:
  // Every request is ignored except the starting of the timers, which the start-up test checks.
  void showAndProcessEvents() override {}
  void startTimers(int, int) override { timersStarted = true; }
  void setPositionFontSize(int) override {}
  void setStageMenusEnabled(bool) override {}
  void stopPositionAndProcessTimers() override {}
  void stopLogTimer() override {}
  bool timersStarted = false;
};

// The real simulated instrument and an application directory written from the fixture plan let the
// whole start-up run to completion.
TEST_F(BeamTest, TheProgramOpensTheSimulatedInterfaceAndSetsTheDefaultState) {
  installDefaultDrivers();  // the real simulated instrument
  ASSERT_TRUE(writeAppDirectory(dir->path(), fixturePlan()));
  ProgramStartupHooks hooks;
  RecordingShellView shell;
  EXPECT_EQ(runStartupSequence(hooks, shell), StartupResult::Completed);
  // The streamed text is evaluated only when the check fails, so front() is reached only when a
  // box exists.
  EXPECT_TRUE(op.boxes.empty()) << op.boxes.front().title.toStdString() << ": "
                                << op.boxes.front().text.toStdString();
  EXPECT_EQ(programEnd.calls, 0);
  EXPECT_TRUE(shell.timersStarted);
  ASSERT_GE(view.events.size(), 2);
  EXPECT_TRUE(view.events.first().startsWith("show:Please wait while Demonstration (Internal)"));
  EXPECT_EQ(view.events.last(), "hide");
  EXPECT_FALSE(view.visible);
  // The beam state of the default: blanked, and the suite told so.
  EXPECT_FALSE(runFlags().BeamOn);
  // Flag 1 must match the default beam state: 1 when the default blanks the beam, 2 when it does
  // not.
  EXPECT_TRUE(RealtimeProcessFlagsGet(1, settings().DefaultBlankBeamFlag ? 1 : 2));

  // Shutdown must also finish without showing any box.
  runShutdownSequence(hooks, shell);
  EXPECT_TRUE(op.boxes.empty());
}

// ---- the position and count rows ----

TEST_F(BeamTest, PositionAndCountRowsAreEightCharacterFields) {
  // Two tunable spectrometers plus three stage motors give five motor columns, and one fixed plus
  // two tunable spectrometers give three scaler columns.
  settings().NumberOfFixedSpecs = 1;
  settings().NumberOfTunableSpecs = 2;
  settings().NumberOfStageMotors = 3;
  Tables& t = tables();
  t.MotLabels[1] = "SPEC2";
  // A label longer than eight characters is written whole, so it widens its field instead of being
  // cut.
  t.MotLabels[2] = "SPECTROMETER3";  // never cut
  t.MotLabels[3] = "X";
  t.MotLabels[4] = "Y";
  t.MotLabels[5] = "Z";
  t.ScalLabels[1] = "EDS";
  t.ScalLabels[2] = "WDS2";
  t.ScalLabels[3] = "WDS3";
  InstrumentState& s = instrumentState();
  s.MotorPosition[1] = 12.5f;
  s.MotorPosition[2] = -12.5f;
  s.MotorPosition[3] = 0.0f;
  s.MotorPosition[4] = 100.25f;
  s.MotorPosition[5] = -3.0f;

  // Each field is eight characters, right-aligned. Positions show no leading zero, e.g. 12.5 gives
  // " 12.5000" and 0 gives " .000000". Count times have two decimals. Zero counts show only ".".
  // The first count column is the beam current, labelled "Beam" when neither current device is
  // present.
  const PositionRows rows = RealTimeLoadPositionCount();
  EXPECT_EQ(rows.labels.toStdString(), "   SPEC2SPECTROMETER3       X       Y       Z");
  EXPECT_EQ(rows.positions.toStdString(), " 12.5000 -12.500 .000000 100.250 -3.0000");
  EXPECT_EQ(rows.countLabels.toStdString(), "   Beam      EDS    WDS2    WDS3");
  EXPECT_EQ(rows.countTimes.toStdString(), "     .00     .00     .00     .00");
  EXPECT_EQ(rows.counts.toStdString(), " .000000       .       .       .");

  // A count time and a count on scaler 2 fill its fields. 1234.6 is shown as "1235.", and the beam
  // current of 30 fills the first column as " 30.0000".
  s.RealTimeCountTimes[2] = 10.0f;
  s.RealTimeCounts[2] = 1234.6f;
  s.RealTimeBeamCurrent = 30.0f;
  settings().FaradayCupPresent = true;
  const PositionRows counted = RealTimeLoadPositionCount();
  EXPECT_EQ(counted.countLabels.left(8), " Faraday");
  EXPECT_EQ(counted.countTimes.toStdString(), "     .00     .00   10.00     .00");
  EXPECT_EQ(counted.counts.toStdString(), " 30.0000       .   1235.       .");
  // With both the faraday cup and absorbed current present, the first label is "Absorbed".
  settings().AbsorbedCurrentPresent = true;
  EXPECT_EQ(RealTimeLoadPositionCount().countLabels.left(8), "Absorbed");
}

}  // namespace
}  // namespace zalto::test
