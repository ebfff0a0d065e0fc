// What every registered driver promises the layer, checked on the driver's
// own simulator: it opens and closes, it answers "no routine" exactly where
// its description says it has none, and an exchange its description marks
// busy is refused while another one is under way. A new driver adds a row.

#include <gtest/gtest.h>

#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "appdir/appdirkit.h"
#include "config/elements.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "instrument/cards.h"
#include "instrument/driver.h"
#include "instrument/frame.h"
#include "instrument/instrumentstate.h"
#include "instrument/realtime.h"
#include "shellfixture.h"

namespace zalto {
namespace {

// Checks each driver row twice: once by calling the driver directly, once through the RealTime
// layer functions. load() prepares the shared state for a row: it writes the app directory from
// the row's plan, runs the Init* readers, then selects the interface through settings(). The first
// test opens the driver, calls every entry of routineCalls(), and compares each NoRoutine answer
// with the driver's description before closing. The second test opens through
// RealTimeInitInterface, sets instrumentState().InterfaceBusy around each operation the
// description marks busy, and reads the refusal from the fixture's op.boxes. load() must run
// before driverFor() or any RealTime call.
struct DriverRow {
  const char* name;
  Interface type;
  AppDirPlan (*plan)();  // the instrument's files, with what its simulator needs
};

// Both tests loop over these rows in order and call load() again for each row.
const DriverRow kDrivers[] = {
    {"simulated instrument", Interface::Demo, &demoPlan},
    {"DCX boards", Interface::Korvex, &dcxDemoPlan},
};

// Every routine of the contract, called with arguments any instrument
// accepts (motor and spectrometer 1, the first crystal, scaler 1).
struct RoutineCall {
  Routine routine;
  const char* name;
  std::function<DriverResult(InstrumentDriver&)> call;
};

std::vector<RoutineCall> routineCalls() {
  // The lookup runs only when a routine is called, so the name comes from the tables that load()
  // filled for the current row.
  const auto crystal = [] { return tables().ScalCrystalNames[1][0]; };
  return {
      {Routine::Faraday, "Faraday",
       [](InstrumentDriver& d) { return d.Faraday(FaradayMode::Insert); }},
      {Routine::MoveMotor, "MoveMotor",
       [](InstrumentDriver& d) { return d.MoveMotor(1, instrumentState().MotorPosition[1]); }},
      {Routine::MoveStageMotors, "MoveStageMotors",
       [](InstrumentDriver& d) {
         const auto& p = instrumentState().MotorPosition;
         // The four stage motors are taken to be numbered right after the tunable spectrometers;
         // with 4 of them, x is 5 and the positions used are p[5] to p[8].
         const int x = settings().NumberOfTunableSpecs + 1;
         return d.MoveStageMotors(StageMoveMode::WithoutW, p[x], p[x + 1], p[x + 2], p[x + 3]);
       }},
      {Routine::GetMotorPosition, "GetMotorPosition",
       [](InstrumentDriver& d) {
         // Out-parameters like this one are thrown away; only the returned DriverResult is
         // checked.
         float position = 0.0f;
         return d.GetMotorPosition(1, position);
       }},
      {Routine::GetStageMotorPositions, "GetStageMotorPositions",
       [](InstrumentDriver& d) {
         float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
         return d.GetStageMotorPositions(x, y, z, w);
       }},
      {Routine::GetMotorStatus, "GetMotorStatus",
       [](InstrumentDriver& d) {
         bool stopped = false;
         return d.GetMotorStatus(1, stopped);
       }},
      {Routine::SetMotor, "SetMotor",
       [](InstrumentDriver& d) { return d.SetMotor(1, instrumentState().MotorPosition[1]); }},
      {Routine::StopAllMotors, "StopAllMotors",
       [](InstrumentDriver& d) { return d.StopAllMotors(); }},
      {Routine::PauseMotor, "PauseMotor",
       [](InstrumentDriver& d) { return d.PauseMotor(1, false, 100.0f); }},
      {Routine::ChangeSpeed, "ChangeSpeed",
       [](InstrumentDriver& d) { return d.ChangeSpeed(1, 100.0f); }},
      {Routine::GetVelocity, "GetVelocity",
       [](InstrumentDriver& d) {
         float velocity = 0.0f;
         return d.GetVelocity(1, velocity);
       }},
      {Routine::GetOperatingMode, "GetOperatingMode",
       [](InstrumentDriver& d) {
         OperatingMode mode = OperatingMode::Position;
         return d.GetOperatingMode(1, mode);
       }},
      {Routine::SetOperatingMode, "SetOperatingMode",
       [](InstrumentDriver& d) { return d.SetOperatingMode(1, OperatingMode::Position); }},
      {Routine::ChangeCrystal, "ChangeCrystal",
       [crystal](InstrumentDriver& d) { return d.ChangeCrystal(1, crystal()); }},
      {Routine::GetCrystalStatus, "GetCrystalStatus",
       [](InstrumentDriver& d) {
         bool done = false;
         return d.GetCrystalStatus(1, done);
       }},
      {Routine::GetCrystalPosition, "GetCrystalPosition",
       [](InstrumentDriver& d) {
         QString name;
         return d.GetCrystalPosition(1, name);
       }},
      {Routine::UpdateConversion, "UpdateConversion",
       [crystal](InstrumentDriver& d) { return d.UpdateConversion(1, crystal()); }},
      {Routine::MoveRowland, "MoveRowland",
       [](InstrumentDriver& d) { return d.MoveRowland(1, 160.0f); }},
      {Routine::StopAllCounters, "StopAllCounters",
       [](InstrumentDriver& d) { return d.StopAllCounters(); }},
      {Routine::SetConditions, "SetConditions",
       [](InstrumentDriver& d) { return d.SetConditions(40.0f, 15.0f, 20.0f, 0.0f); }},
      {Routine::SetColumnCondition, "SetColumnCondition",
       [](InstrumentDriver& d) { return d.SetColumnCondition(QStringLiteral("15KV")); }},
      {Routine::SetPHAParameters, "SetPHAParameters",
       [](InstrumentDriver& d) {
         return d.SetPHAParameters(1, 1.0f, 5.0f, 100.0f, 1600.0f, 0, 0.0f);
       }},
      {Routine::SetDetector, "SetDetector",
       [](InstrumentDriver& d) { return d.SetDetector(1, QString(), QString(), QString()); }},
      {Routine::FilamentStandby, "FilamentStandby",
       [](InstrumentDriver& d) { return d.FilamentStandby(StandbyMode::Off); }},
      {Routine::AutoFocus, "AutoFocus", [](InstrumentDriver& d) { return d.AutoFocus(); }},
      {Routine::GetMagnification, "GetMagnification",
       [](InstrumentDriver& d) {
         float magnification = 0.0f;
         return d.GetMagnification(magnification);
       }},
      {Routine::SetMagnification, "SetMagnification",
       [](InstrumentDriver& d) { return d.SetMagnification(400.0f); }},
      {Routine::StringClear, "StringClear", [](InstrumentDriver& d) { return d.StringClear(); }},
      {Routine::Joystick, "Joystick", [](InstrumentDriver& d) { return d.Joystick(1, 0.0f); }},
      {Routine::RecoverPositionRead, "RecoverPositionRead",
       [](InstrumentDriver& d) { return d.recoverPositionRead(1, 2); }},
      {Routine::FreeAllMotors, "FreeAllMotors",
       [](InstrumentDriver& d) { return d.FreeAllMotors(); }},
  };
}

// The operations that reach the driver, each with a call any instrument
// accepts.
struct OperationCall {
  layer::Op op;
  std::function<bool()> run;
};

// Only these operations can show a refusal; the second test skips any the description does not
// mark busy.
std::vector<OperationCall> operationCalls() {
  return {
      {layer::Op::Faraday, [] { return RealTimeFaraday(FaradayMode::Insert); }},
      {layer::Op::GetMotorPosition, [] { return RealTimeGetMotorPosition(1); }},
      {layer::Op::GetVelocity,
       [] {
         float velocity = 0.0f;
         return RealTimeGetVelocity(1, velocity);
       }},
      {layer::Op::GetOperatingMode,
       [] {
         OperatingMode mode = OperatingMode::Position;
         return RealTimeGetOperatingMode(1, mode);
       }},
      {layer::Op::SetConditions,
       [] { return RealTimeSetConditions(40.0f, 15.0f, 20.0f, 0.0f, 0, QString()); }},
      {layer::Op::GetMagnification,
       [] {
         float magnification = 0.0f;
         return RealTimeGetMagnification(magnification);
       }},
      {layer::Op::StopAllCounters, [] { return RealTimeStopAllCounters(); }},
  };
}

class DriverContractTest : public test::ShellFixture {
 protected:
  // ASSERT_* here only returns from load(), not from the calling test.
  void load(const DriverRow& row) {
    installDefaultCardLibraries();
    ASSERT_TRUE(writeAppDirectory(dir->path(), row.plan()));
    // InitINI runs before the other readers, and InterfaceType is written only after it, so the
    // row's interface replaces the one read from the file.
    ASSERT_TRUE(InitINI());
    ASSERT_TRUE(InitCrystals());
    ASSERT_TRUE(InitElements());
    ASSERT_TRUE(InitMotors());
    ASSERT_TRUE(InitScalers());
    settings().InterfaceType = static_cast<int16_t>(row.type);
    // With both waits at zero, Faraday calls return without waiting.
    settings().FaradayWaitInTime = 0.0f;
    settings().FaradayWaitOutTime = 0.0f;
    instrumentState().InterfaceEnabled = true;
  }
  // Returns an empty string when no box was shown; the tests append it to failure messages to show
  // what the driver or layer reported.
  QString lastBox() const { return op.boxes.empty() ? QString() : op.boxes.back().text; }
};

TEST_F(DriverContractTest, EveryDriverOpensAnswersItsDescriptionAndCloses) {
  for (const DriverRow& row : kDrivers) {
    SCOPED_TRACE(row.name);
    load(row);
    InstrumentDriver& driver = driverFor(row.type);
    // The description is taken before the interface opens and is used for every check in this row.
    const InterfaceDescription described = driver.description();
    ASSERT_EQ(driver.InitInterface(), DriverResult::Done) << lastBox().toStdString();
    EXPECT_TRUE(described.has(Routine::InitInterface));

    const std::vector<RoutineCall> calls = routineCalls();
    // RoutineCount also counts InitInterface and CloseInterface, which are called on their own; a
    // routine added to the enum without an entry here fails this check.
    ASSERT_EQ(calls.size() + 2, RoutineCount);  // every routine but opening and closing
    for (const RoutineCall& c : calls) {
      SCOPED_TRACE(c.name);
      const DriverResult r = c.call(driver);
      // Holds in both directions: NoRoutine must come back exactly for undescribed routines. A
      // described routine that fails in some other way still passes this check.
      EXPECT_EQ(r == DriverResult::NoRoutine, !described.has(c.routine)) << lastBox().toStdString();
    }

    EXPECT_EQ(driver.CloseInterface(), DriverResult::Done) << lastBox().toStdString();
    EXPECT_TRUE(described.has(Routine::CloseInterface));
  }
}

TEST_F(DriverContractTest, ABusyExchangeIsRefusedWhileAnotherIsUnderWay) {
  for (const DriverRow& row : kDrivers) {
    SCOPED_TRACE(row.name);
    load(row);
    // Unlike the first test, this goes through the layer, which keeps the busy flag and shows the
    // message boxes.
    ASSERT_TRUE(RealTimeInitInterface()) << lastBox().toStdString();
    // Read after opening, from whatever interface the layer now uses.
    const InterfaceDescription described = currentDescription();
    int refused = 0;
    for (const OperationCall& c : operationCalls()) {
      if (!described.busy(c.op)) continue;
      SCOPED_TRACE(layer::opName(c.op).toStdString());
      // Cleared so that back() is the box from this call and not one left from earlier.
      op.boxes.clear();
      // The flag alone stands for the other exchange; no second request really runs.
      instrumentState().InterfaceBusy = true;  // another exchange waits
      EXPECT_FALSE(c.run());
      // Cleared before the ASSERT below, so a failed check that ends the test does not leave the
      // interface marked busy.
      instrumentState().InterfaceBusy = false;
      ASSERT_FALSE(op.boxes.empty());
      EXPECT_EQ(op.boxes.back().text,
                "The instrument is busy with another request; try again when it has finished");
      // The box is titled with the operation's name.
      EXPECT_EQ(op.boxes.back().title, layer::opName(c.op));
      ++refused;
      // Once the other exchange is over, the same call goes through.
      op.boxes.clear();
      // Same call and arguments as the refused one; only the busy flag differs.
      EXPECT_TRUE(c.run()) << lastBox().toStdString();
    }
    // Each driver must mark at least one of these operations busy; otherwise the loop above checks
    // nothing for it.
    EXPECT_GT(refused, 0);
    // Closes through the layer so the next row starts from a closed interface.
    EXPECT_TRUE(RealTimeCloseInterface()) << lastBox().toStdString();
  }
}

}  // namespace
}  // namespace zalto
