#pragma once
// The simulated instrument (InterfaceType 0): lets the whole program run
// without hardware. Motors advance a fixed share of their range at every
// position read, move targets get a small random error, crystal changes take
// one timer interval and column changes wait the configured settling delays.

#include <QString>
#include <array>
#include <functional>
#include <memory>

#include "config/tables.h"
#include "drivers/common/driverbase.h"
#include "instrument/driver.h"

namespace zalto {

class DemoDriver final : public drivers::DriverBase {
 public:
  // The layer's own position read: it reads through this driver, wraps the W
  // axis by one turn past its limit and stores the result in MotorPosition.
  // The status routine needs exactly that after deciding "stopped", and
  // nothing else of the layer.
  using PositionRead = std::function<bool(int motor)>;

  DemoDriver();
  // The stand-alone read refers to this object.
  DemoDriver(const DemoDriver&) = delete;
  DemoDriver& operator=(const DemoDriver&) = delete;
  void setPositionRead(PositionRead read) { m_positionRead = std::move(read); }

  // What the simulated instrument has and how the layer treats it.
  static InterfaceDescription describe();
  InterfaceDescription description() const override { return describe(); }

  DriverResult InitInterface() override;
  DriverResult CloseInterface() override;
  DriverResult Faraday(FaradayMode mode) override;

  DriverResult MoveMotor(int motor, float target) override;
  DriverResult MoveStageMotors(StageMoveMode mode, float x, float y, float z, float w) override;
  DriverResult GetMotorPosition(int motor, float& position) override;
  DriverResult GetStageMotorPositions(float& x, float& y, float& z, float& w) override;
  DriverResult GetMotorStatus(int motor, bool& stopped) override;
  DriverResult SetMotor(int motor, float position) override;
  DriverResult StopAllMotors() override;
  DriverResult PauseMotor(int motor, bool pause, float speedPercent) override;
  DriverResult ChangeSpeed(int motor, float speedPercent) override;
  DriverResult GetVelocity(int motor, float& velocity) override;
  DriverResult GetOperatingMode(int motor, OperatingMode& mode) override;
  DriverResult SetOperatingMode(int motor, OperatingMode mode) override;

  DriverResult ChangeCrystal(int spectrometer, const QString& crystal) override;
  DriverResult GetCrystalStatus(int spectrometer, bool& done) override;
  DriverResult GetCrystalPosition(int spectrometer, QString& crystal) override;
  DriverResult UpdateConversion(int spectrometer, const QString& crystal) override;
  // The stick's stand-in: the motor stands at once where the push takes it,
  // kept within its limits, and stays there (its target follows).
  DriverResult Joystick(int motor, float delta) override;

  DriverResult StopAllCounters() override;
  DriverResult SetConditions(float takeoff, float kilovolts, float beamCurrent,
                             float beamSize) override;
  // The layer passes only the condition; the values come from the request in
  // progress (InstrumentState's Requested... fields).
  DriverResult SetColumnCondition(const QString& condition) override;
  DriverResult SetColumnCondition(float takeoff, float kilovolts, float beamCurrent, float beamSize,
                                  const QString& condition);
  DriverResult SetDetector(int scaler, const QString& slitSize, const QString& slitPosition,
                           const QString& detectorMode) override;
  // The column as the settings describe it; quantities whose Present key is
  // clear keep the values passed in.
  void GetConditions(float& takeoff, float& kilovolts, float& beamCurrent, float& beamSize) const;

  // The simulation's state, for tests and diagnostics.
  bool initialized() const { return m_initialized; }
  float target(int motor) const { return m_target.at(motor); }
  float travelTime(int motor) const { return m_travelTime.at(motor); }
  float lastW() const { return m_lastW; }
  float kilovolts() const { return m_kilovolts; }
  float beamCurrent() const { return m_beamCurrent; }
  float beamSize() const { return m_beamSize; }
  QString columnCondition() const { return m_columnCondition; }

 private:
  template <typename Body>
  DriverResult routine(const char* name, Body&& body,
                       const char* notInitialized = "Demonstration interface not initialized");
  void jitter(int motor);
  float nextPosition(int motor, float position, float step);

  using PerMotor = std::array<float, MaxMotors + 1>;
  bool m_initialized = false;
  bool m_jitter = false;
  PerMotor m_target{};
  PerMotor m_fullSpeedTime{};
  PerMotor m_travelTime{};
  std::array<OperatingMode, MaxMotors + 1> m_operatingMode{};
  PerMotor m_velocity{};
  float m_lastW = 0.0f;
  bool m_wTargetSet = false;
  float m_kilovolts = 0.0f;
  float m_beamCurrent = 0.0f;
  float m_beamSize = 0.0f;
  QString m_columnCondition;
  PositionRead m_positionRead;
};

// The simulated instrument as the program installs it, its status reads going
// through the layer's RealTimeGetMotorPosition.
std::unique_ptr<InstrumentDriver> makeDemoDriver();

}  // namespace zalto
