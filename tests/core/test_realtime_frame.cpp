// The operation frame against a recording driver on every interface type:
// which operations pace, which hold InterfaceBusy around their driver call,
// which blank the beam before an unexpected error's box; a routine an
// interface lacks changes nothing; a nested exchange is refused.

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "base/runflags.h"
#include "config/settingsreader.h"
#include "instrument/driver.h"
#include "instrument/frame.h"
#include "instrument/instrumentstate.h"
#include "instrument/realtime.h"
#include "recordingdriver.h"
#include "shellfixture.h"

namespace zalto::test {
namespace {

// Bit n of each mask stands for interface type n, so nine bits cover types 0 to 8, the range the
// table test loops over. kTypes2to8 leaves out types 0 and 1, kTypes0and1 holds only those two,
// and kMagnificationTypes holds types 1, 6 and 7.
constexpr unsigned kAllTypes = 0b111111111u;
constexpr unsigned kTypes2to8 = 0b111111100u;
constexpr unsigned kTypes0and1 = 0b000000011u;
constexpr unsigned kMagnificationTypes = (1u << 1) | (1u << 6) | (1u << 7);

// One operation as the frame sees it, with what it is meant to do written out
// here (not read from the traits table).
struct OpCase {
  // The operation's name without its prefix. The table test expects layer::opName to give
  // "RealTime" followed by it, and it heads each trace.
  const char* name;
  layer::Op op;
  const char* routine;  // the driver routine it calls
  // Calls the public wrapper with fixed arguments and yields its success. Wrappers with out
  // parameters get a local to write into, and that value is not checked.
  std::function<bool()> invoke;
  unsigned routineTypes;  // types whose driver is called
  // Whether a successful call should run the event pump exactly CommandPacingInterval times, which
  // the fixture sets to 3, or not at all.
  bool paces;
  // Types on which InterfaceBusy must read true while the driver routine runs; on every other type
  // it must read false then.
  unsigned busyTypes;
  // Whether an exception from the driver routine is expected to bring a "Faraday(1)" call before
  // the error box.
  bool blankOnError;
};

// Example reading of a row: AutoFocus's routine mask 0b011111100 is types 2 to 7. On types 0, 1
// and 8 the frame must succeed without calling the driver, and the error half of the loop is
// skipped there.
std::vector<OpCase> opCases() {
  return {
      {"InitInterface", layer::Op::InitInterface, "InitInterface",
       [] { return RealTimeInitInterface(); }, kAllTypes, false, 0u, false},
      {"CloseInterface", layer::Op::CloseInterface, "CloseInterface",
       [] { return RealTimeCloseInterface(); }, kAllTypes, false, kTypes2to8, false},
      {"Faraday", layer::Op::Faraday, "Faraday",
       [] { return RealTimeFaraday(FaradayMode::Retract); }, kAllTypes, true, kTypes2to8, false},
      {"StopAllMotors", layer::Op::StopAllMotors, "StopAllMotors",
       [] { return RealTimeStopAllMotors(); }, kAllTypes, true, kTypes2to8, true},
      {"FreeAllMotors", layer::Op::FreeAllMotors, "FreeAllMotors",
       [] { return RealTimeFreeAllMotors(); }, kAllTypes, true, 0u, true},
      {"PauseMotor", layer::Op::PauseMotor, "PauseMotor",
       [] { return RealTimePauseMotor(1, true, 100.0f); }, kAllTypes, true, 0u, true},
      {"ChangeSpeed", layer::Op::ChangeSpeed, "ChangeSpeed",
       [] { return RealTimeChangeSpeed(1, 50.0f); }, kAllTypes, true, kTypes2to8, true},
      {"GetVelocity", layer::Op::GetVelocity, "GetVelocity",
       [] {
         float v = 0.0f;
         return RealTimeGetVelocity(1, v);
       },
       kAllTypes, true, kTypes0and1, true},
      {"GetOperatingMode", layer::Op::GetOperatingMode, "GetOperatingMode",
       [] {
         OperatingMode m = OperatingMode::Position;
         return RealTimeGetOperatingMode(1, m);
       },
       kAllTypes, true, kTypes0and1, true},
      {"SetOperatingMode", layer::Op::SetOperatingMode, "SetOperatingMode",
       [] { return RealTimeSetOperatingMode(1, OperatingMode::Position); }, kAllTypes, true,
       kTypes0and1, true},
      {"GetCrystalStatus", layer::Op::GetCrystalStatus, "GetCrystalStatus",
       [] {
         bool done = false;
         return RealTimeGetCrystalStatus(1, done);
       },
       kAllTypes, true, kTypes2to8, true},
      {"GetCrystalPosition", layer::Op::GetCrystalPosition, "GetCrystalPosition",
       [] {
         QString crystal;
         return RealtimeGetCrystalPosition(1, crystal);
       },
       kAllTypes, true, (1u << 3) | (1u << 6) | (1u << 7), true},
      {"UpdateConversion", layer::Op::UpdateConversion, "UpdateConversion",
       [] { return RealTimeUpdateConversion(1, QStringLiteral("LIF")); }, kAllTypes, true, 0u,
       true},
      {"StopAllCounters", layer::Op::StopAllCounters, "StopAllCounters",
       [] { return RealTimeStopAllCounters(); }, kAllTypes, true, kTypes2to8, true},
      {"FilamentStandby", layer::Op::FilamentStandby, "FilamentStandby",
       [] { return RealTimeFilamentStandby(2); }, kTypes2to8 | (1u << 1), true, kTypes2to8, true},
      {"AutoFocus", layer::Op::AutoFocus, "AutoFocus", [] { return RealTimeAutoFocus(); },
       0b011111100u, true, kTypes2to8, true},
      {"GetMagnification", layer::Op::GetMagnification, "GetMagnification",
       [] {
         float m = 0.0f;
         return RealTimeGetMagnification(m);
       },
       kMagnificationTypes, true, kMagnificationTypes, true},
      {"SetMagnification", layer::Op::SetMagnification, "SetMagnification",
       [] { return RealTimeSetMagnification(400.0f); }, kMagnificationTypes, true,
       kMagnificationTypes, true},
      {"StringClear", layer::Op::StringClear, "StringClear", [] { return RealTimeStringClear(); },
       (1u << 3) | (1u << 4) | (1u << 6) | (1u << 7), true, 1u << 7, true},
  };
}

// Puts the shell fixture where every operation can reach its driver: the interface is enabled,
// pacing is three pump runs, and the Faraday waits are zero so blanking the beam adds no virtual
// time.
class FrameTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    settings().CommandPacingInterval = 3;
    settings().FaradayWaitInTime = 0.0f;
    settings().FaradayWaitOutTime = 0.0f;
    // Sets a non-empty password, one tunable spectrometer and magnification present. With
    // MagnificationPresent false the magnification set is not passed on, as
    // SettingsThatLeaveTheInterfaceNothingToDo shows.
    settings().Rlogin_Password = QStringLiteral("secret");
    settings().NumberOfTunableSpecs = 1;
    settings().MagnificationPresent = true;
    instrumentState().InterfaceEnabled = true;
  }
  // Keeps the settings' InterfaceType and the installed driver on the same type; the table test
  // calls it for every type in turn.
  void useType(int type) {
    settings().InterfaceType = static_cast<int16_t>(type);
    installDriver(static_cast<Interface>(type), &driver);
  }
  // Matches the routine name plus its opening parenthesis, so a routine whose name starts with
  // another's is not taken for it.
  bool called(const char* routine) const {
    for (const QString& c : driver.calls)
      if (c.startsWith(QLatin1String(routine) + QLatin1Char('('))) return true;
    return false;
  }

  // Records each routine called as "Name(args)" in calls and runs during with the routine name
  // from inside the call. It can also be told which routines are missing or failing.
  RecordingDriver driver;
};

TEST_F(FrameTest, TheOperationTableOverEveryInterfaceType) {
  for (const OpCase& c : opCases()) {
    EXPECT_EQ(layer::opName(c.op).toStdString(), std::string("RealTime") + c.name);
    for (int type = 0; type <= 8; ++type) {
      SCOPED_TRACE(std::string(c.name) + " type " + std::to_string(type));
      // Reads bit number type of each mask. For FilamentStandby on type 0, (kTypes2to8 | 2) >> 0 &
      // 1 is 0, so neither a driver call nor a busy check is expected.
      const bool hasRoutine = (c.routineTypes >> type) & 1u;
      const bool busy = (c.busyTypes >> type) & 1u;

      // Pacing and busy marking, on success.
      useType(type);
      // Both the call log and the hook are reset, since the previous type or operation left its
      // own hook behind.
      driver.calls.clear();
      driver.during = nullptr;
      // Stays empty unless the routine is reached, so the assertion below tells a call that never
      // happened from one made with the flag down.
      std::optional<bool> busyDuringCall;
      driver.during = [&](const QString& routine) {
        if (routine == QLatin1String(c.routine)) busyDuringCall = instrumentState().InterfaceBusy;
      };
      // Pacing is counted as the growth of the pump's processEvents count across the call.
      const int pacedBefore = pump.processEventsCalls;
      ASSERT_TRUE(c.invoke());
      EXPECT_EQ(pump.processEventsCalls - pacedBefore, c.paces ? 3 : 0);
      EXPECT_EQ(called(c.routine), hasRoutine);
      if (hasRoutine) {
        ASSERT_TRUE(busyDuringCall.has_value());
        EXPECT_EQ(*busyDuringCall, busy);
      }
      // After a successful call the flag is down again, whether or not it was raised.
      EXPECT_FALSE(instrumentState().InterfaceBusy);

      // An unexpected error: the box titled with the operation's name, after
      // blanking the beam where the table says, and the busy flag cleared.
      if (!hasRoutine) continue;
      driver.calls.clear();
      op.boxes.clear();
      driver.during = [&](const QString& routine) {
        // The frame must catch this exception: invoke returns false instead of the exception
        // leaving the test.
        if (routine == QLatin1String(c.routine)) throw std::runtime_error("Line dropped");
      };
      EXPECT_FALSE(c.invoke());
      // Dropped before the checks so no later call in this iteration reaches the throwing hook.
      driver.during = nullptr;
      EXPECT_FALSE(instrumentState().InterfaceBusy);
      ASSERT_FALSE(op.boxes.empty());
      // The box carries the operation's name as its title, the exception's message as its text,
      // and flags 16, where the refusals in the other tests use 48.
      EXPECT_EQ(op.boxes.back().title, layer::opName(c.op));
      EXPECT_EQ(op.boxes.back().text, "Line dropped");
      EXPECT_EQ(op.boxes.back().flags, 16);
      // On failure the whole call list is printed, to show where Faraday did or did not appear.
      EXPECT_EQ(driver.calls.contains("Faraday(1)"), c.blankOnError)
          << driver.calls.join(' ').toStdString();
      op.boxes.clear();
    }
  }
}

// With the three routines missing on type 1, initialising and closing still report success, show
// no box and leave BeamOn false as it was set.
TEST_F(FrameTest, ARoutineTheInterfaceLacksChangesNothing) {
  useType(1);
  driver.missing = {"InitInterface", "CloseInterface", "Faraday"};
  runFlags().BeamOn = false;
  EXPECT_TRUE(RealTimeInitInterface());
  EXPECT_TRUE(RealTimeCloseInterface());
  EXPECT_TRUE(op.boxes.empty());
  EXPECT_FALSE(runFlags().BeamOn);
}

// Type 4 raises the busy flag around both routines. A driver that reports failure instead of
// throwing must still have the flag lowered on the way out.
TEST_F(FrameTest, TheBusyFlagIsClearedWhenTheDriverFails) {
  useType(4);
  driver.failing = {"Faraday", "CloseInterface"};
  EXPECT_FALSE(RealTimeFaraday(FaradayMode::Insert));
  EXPECT_FALSE(instrumentState().InterfaceBusy);
  EXPECT_FALSE(RealTimeCloseInterface());
  EXPECT_FALSE(instrumentState().InterfaceBusy);
}

TEST_F(FrameTest, ANestedExchangeIsRefusedNotInterleaved) {
  // While the cup moves (a waiting driver exchange on a type that marks
  // busy), something tries to close the interface.
  useType(2);
  std::optional<bool> nested;
  driver.during = [&](const QString& routine) {
    // CloseInterface is attempted from inside the Faraday driver call, while type 2 holds
    // InterfaceBusy raised.
    if (routine == QLatin1String("Faraday")) nested = RealTimeCloseInterface();
  };
  EXPECT_TRUE(RealTimeFaraday(FaradayMode::Insert));
  ASSERT_TRUE(nested.has_value());
  // The nested call is refused with false and never reaches the driver, so only the outer Faraday
  // is recorded.
  EXPECT_FALSE(*nested);
  EXPECT_EQ(driver.calls, QStringList{"Faraday(1)"});
  // The refusal shows exactly one box, titled with the refused operation and using flags 48. The
  // outer call still succeeds and lowers the flag.
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, "RealTimeCloseInterface");
  EXPECT_EQ(op.boxes[0].flags, 48);
  EXPECT_FALSE(instrumentState().InterfaceBusy);
}

// The driver's velocity and mode are set and the outputs preset, so the zero velocity and Position
// mode must come from the frame, not from the driver or the caller's old values.
TEST_F(FrameTest, ReadingsOfARoutineTheInterfaceLacksAreZero) {
  useType(3);
  driver.missing = {"GetVelocity", "GetOperatingMode"};
  driver.velocity = 12.0f;
  driver.operatingMode = OperatingMode::Velocity;
  float velocity = 5.0f;
  OperatingMode mode = OperatingMode::Velocity;
  EXPECT_TRUE(RealTimeGetVelocity(1, velocity));
  EXPECT_TRUE(RealTimeGetOperatingMode(1, mode));
  EXPECT_EQ(velocity, 0.0f);
  EXPECT_EQ(mode, OperatingMode::Position);
  EXPECT_TRUE(op.boxes.empty());
}

// On type 1, counters on their own card and no magnification leave stopping counters and setting
// magnification with nothing to send, yet all three calls succeed.
TEST_F(FrameTest, SettingsThatLeaveTheInterfaceNothingToDo) {
  useType(1);
  settings().CounterTimerType = 1;  // counting on a card of its own
  settings().MagnificationPresent = false;
  driver.magnification = 800.0f;
  float magnification = 0.0f;
  EXPECT_TRUE(RealTimeStopAllCounters());
  EXPECT_TRUE(RealTimeSetMagnification(400.0f));
  EXPECT_TRUE(RealTimeGetMagnification(magnification));
  // Reading is still asked for; nothing else reached the interface.
  EXPECT_EQ(driver.calls, QStringList{"GetMagnification()"});
  EXPECT_TRUE(op.boxes.empty());
}

// Motors 0 and 4 both lie outside the motor numbers these settings accept. A half-second Faraday
// wait makes the settling visible in virtual time.
TEST_F(FrameTest, ABadMotorNumberBlanksTheBeamBeforeItsWarning) {
  settings().NumberOfStageMotors = 2;
  settings().FaradayWaitInTime = 0.5f;
  useType(0);
  for (const int motor : {0, 4}) {
    SCOPED_TRACE(motor);
    driver.calls.clear();
    op.boxes.clear();
    // Any value but 0 after the call means either Faraday was never called or a box was shown
    // before it.
    size_t boxesWhenBlanked = 99;
    driver.during = [&](const QString& routine) {
      if (routine == QLatin1String("Faraday")) boxesWhenBlanked = op.boxes.size();
    };
    // Virtual time before the move, used to measure the Faraday settling wait.
    const TimePoint start = pump.now();
    float target = 10.0f;
    EXPECT_FALSE(RealTimeMoveMotor(motor, target));
    EXPECT_EQ(driver.calls, QStringList{"Faraday(1)"});
    EXPECT_EQ(boxesWhenBlanked, 0u);
    // The cup's settling wait came before the warning too.
    EXPECT_GE(pump.now() - start, std::chrono::milliseconds(500));
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].title, "RealTimeMoveMotor");
    EXPECT_EQ(op.boxes[0].text, "Bad motor number");
    EXPECT_EQ(op.boxes[0].flags, 48);
  }
}

}  // namespace
}  // namespace zalto::test
