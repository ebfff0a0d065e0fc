/*
 * Maps each interface type to the instrument driver that serves it, and says what a type with no
 * driver of its own is taken to offer. A static registry keeps, per type, an owned driver and the
 * active pointer that callers actually get. It fills itself with refusing placeholders on first
 * use by driverFor, installOwnedDriver or builtDescription. After that, owned drivers replace
 * slots and installDriver may point a slot at an outside driver. currentDriver and
 * currentDescription resolve the type chosen in the settings at every call, so a change of
 * selection takes effect on the next operation.
 */
#include <array>
#include <memory>

#include "base/failure.h"
#include "config/settingsreader.h"
#include "instrument/driver.h"

namespace zalto {

namespace {

// An interface type whose driver is not part of this build: opening it says
// so; nothing else about it is faked.
class UnavailableDriver final : public InstrumentDriver {
 public:
  explicit UnavailableDriver(Interface type) : m_type(type) {}
  // Gives the type's placeholder description, which is empty for the types placeholderDescription
  // has no row for, so the listing of routines still works even though initialization fails.
  InterfaceDescription description() const override { return placeholderDescription(m_type); }
  // Every attempt warns under the RealTimeInitInterface title and fails; all other routines keep
  // the InstrumentDriver defaults.
  DriverResult InitInterface() override {
    (void)failWarning(QStringLiteral("The ") + interfaceName(m_type) +
                          QStringLiteral(" interface is not available in this build"),
                      QStringLiteral("RealTimeInitInterface"));
    return DriverResult::Failed;
  }

 private:
  Interface m_type;
};

// One slot per interface type, indexed by the enum value. owned holds the drivers this registry
// built or was given, and destroys them. active is what driverFor hands out: normally
// owned[t].get(), but possibly an outside driver set by installDriver, which the registry never
// frees.
struct Registry {
  std::array<std::unique_ptr<InstrumentDriver>, InterfaceCount> owned;
  // Zero-initialized, so a null active[0] marks a registry not yet filled; the lazy setup steps
  // below test only that slot.
  std::array<InstrumentDriver*, InterfaceCount> active{};
};

// The range check done before any slot() use; it is false for InterfaceCount itself and for
// negative values.
bool known(Interface type) {
  return static_cast<int>(type) >= 0 && static_cast<int>(type) < InterfaceCount;
}
// Has no check of its own, so callers test known() first.
size_t slot(Interface type) { return static_cast<size_t>(type); }

Registry& registry() {
  // A function-local static, built on first call and shared by every function here.
  static Registry r;
  return r;
}

}  // namespace

// Builds the description for types without a driver: first a base of common routines, busy
// operations and two flags, then a per-type row that adds its differences on top.
InterfaceDescription placeholderDescription(Interface interfaceType) {
  using layer::Op;
  using R = Routine;
  // What every interface still to come is treated as: the common motion and
  // crystal routines, the counters, pulse-height analysers and filament,
  // and InterfaceBusy held around every exchange of its line.
  InterfaceDescription d;
  d.with({R::InitInterface, R::CloseInterface, R::Faraday, R::MoveMotor, R::GetMotorPosition,
          R::GetMotorStatus, R::SetMotor, R::StopAllMotors, R::ChangeSpeed, R::ChangeCrystal,
          R::GetCrystalStatus, R::GetCrystalPosition, R::StopAllCounters, R::SetPHAParameters,
          R::FilamentStandby});
  d.busyOn({Op::CloseInterface,
            Op::SetDefaultState,
            Op::Faraday,
            Op::MoveMotor,
            Op::MoveStageMotors,
            Op::GetMotorPosition,
            Op::GetMotorPosition2,
            Op::GetStageMotorPositions,
            Op::GetStageMotorPositions2,
            Op::GetAllPositions,
            Op::GetMotorStatus,
            Op::SetMotor,
            Op::StopAllMotors,
            Op::ChangeSpeed,
            Op::CheckBacklash,
            Op::Backlash,
            Op::BacklashSpecStage,
            Op::ChangeCrystal,
            Op::GetCrystalStatus,
            Op::GetRowlandStatus,
            Op::GetRowlandPosition,
            Op::StopAllCounters,
            Op::SetConditions,
            Op::SetPHAParameters,
            Op::SetDetector,
            Op::FilamentStandby,
            Op::AutoFocus,
            Op::GetMagnification,
            Op::SetMagnification});
  // No row below clears these two flags, so they hold for every type that has a row.
  d.rereadsOutOfLimits = true;
  d.slowPositionReads = true;

  // One row per type: what differs from the above. Each moves into its
  // driver when that driver is written.
  switch (interfaceType) {
    case Interface::JeolSocket:
      d.with({R::SetConditions, R::AutoFocus});
      d.reportsOwnPositions = true;
      break;
    case Interface::Sesame:
      d.with({R::SetConditions, R::AutoFocus, R::StringClear});
      d.busyOn({Op::GetCrystalPosition});
      // This row and the next are the only ones that clear readsPositionsOnMoveWindow.
      d.readsPositionsOnMoveWindow = false;
      d.longestCountTime = 4294.0f;
      break;
    case Interface::Tracor:
      d.with({R::SetConditions, R::AutoFocus, R::StringClear});
      d.readsPositionsOnMoveWindow = false;
      d.shortestCountTime = 0.1f;
      break;
    case Interface::SX100:
      d.with({R::SetConditions, R::SetColumnCondition, R::AutoFocus});
      d.reportsOwnPositions = true;
      d.phaMaximum = 5.0f;
      break;
    case Interface::SX50:
      d.with({R::SetConditions, R::SetColumnCondition, R::AutoFocus, R::GetMagnification,
              R::SetMagnification, R::StringClear, R::RecoverPositionRead});
      d.busyOn({Op::GetCrystalPosition});
      d.readsPositionWhilePolling = true;
      d.reportsOwnPositions = true;
      d.phaMaximum = 5.0f;
      break;
    case Interface::JeolRlogin:
      d.with({R::SetConditions, R::SetColumnCondition, R::AutoFocus, R::GetMagnification,
              R::SetMagnification, R::StringClear, R::MoveStageMotors, R::GetStageMotorPositions});
      d.busyOn({Op::GetCrystalPosition, Op::StringClear});
      d.readsPositionWhilePolling = true;
      d.reportsOwnPositions = true;
      d.needsLoginPassword = true;
      d.longestCountTime = 100000.0f;
      break;
    case Interface::Elionix:
      d.with({R::SetDetector, R::MoveRowland});
      // Read from the settings at each call, so the stage routines appear or vanish with that flag
      // without any driver being rebuilt.
      if (settings().EdaxStagePresent) d.with({R::MoveStageMotors, R::GetStageMotorPositions});
      d.shortestCountTime = 0.1f;
      d.longestCountTime = 600.0f;
      break;
    // The remaining enum values get an empty description rather than the base set built above.
    default:
      // The simulated instrument and the DCX boards describe themselves; a
      // build without their driver has nothing of them.
      return InterfaceDescription{};
  }
  return d;
}

// The display name per interface type, also used in the UnavailableDriver warning.
QString interfaceName(Interface interfaceType) {
  switch (interfaceType) {
    case Interface::Demo:
      return QStringLiteral("Demonstration (Internal)");
    case Interface::Korvex:
      return QStringLiteral("Korvex (DLL)");
    case Interface::JeolSocket:
      return QStringLiteral("Jeol 8900 (Socket)");
    case Interface::Sesame:
      return QStringLiteral("SESAME (Serial)");
    case Interface::Tracor:
      return QStringLiteral("TRACOR (Serial)");
    case Interface::SX100:
      return QStringLiteral("SX100 (Ethernet)");
    case Interface::SX50:
      // The board-type setting picks the name: 0 and 2 have their own text, and every other value,
      // 1 included, falls to the last.
      switch (settings().SX50InterfaceBoardType) {
        case 0:
          return QStringLiteral("Korvex SX-50/51 (Null DLL)");
        case 2:
          return QStringLiteral("Korvex SX-50/51 (DCI DLL)");
        default:
          return QStringLiteral("Korvex SX-50/51 (PC11 DLL)");
      }
    case Interface::JeolRlogin:
      return QStringLiteral("Jeol 8900 (Rlogin)");
    case Interface::Elionix:
      return QStringLiteral("Elionix (ELIWDS DLL)");
  }
  // Reached only for a value outside the listed enumerators, giving an empty name.
  return QString();
}

// Replaces every owned driver with a fresh placeholder and points every active slot at it, so
// drivers installed earlier in either way are dropped.
void installUnavailableDrivers() {
  Registry& r = registry();
  for (int t = 0; t < InterfaceCount; ++t) {
    r.owned[size_t(t)] = std::make_unique<UnavailableDriver>(static_cast<Interface>(t));
    r.active[size_t(t)] = r.owned[size_t(t)].get();
  }
}

// Ignores an unknown type or a null driver. It fills the registry first if needed, so the
// placeholders cannot later overwrite this driver. The move destroys the slot's previous owned
// driver.
void installOwnedDriver(Interface interfaceType, std::unique_ptr<InstrumentDriver> driver) {
  if (!known(interfaceType) || !driver) return;
  Registry& r = registry();
  if (!r.active[0]) installUnavailableDrivers();
  r.owned[slot(interfaceType)] = std::move(driver);
  r.active[slot(interfaceType)] = r.owned[slot(interfaceType)].get();
}

// Points a slot at a driver the caller keeps alive. nullptr is accepted, and driverFor then falls
// back to the owned driver. Unlike the others, it does not fill an empty registry.
void installDriver(Interface interfaceType, InstrumentDriver* driver) {
  if (!known(interfaceType)) return;
  registry().active[slot(interfaceType)] = driver;
}

// An unknown type resolves to slot 0, and a cleared active slot is reset to its owned driver
// before being returned.
InstrumentDriver& driverFor(Interface interfaceType) {
  Registry& r = registry();
  if (!r.active[0]) installUnavailableDrivers();
  const size_t t = known(interfaceType) ? slot(interfaceType) : 0;
  if (!r.active[t]) r.active[t] = r.owned[t].get();
  return *r.active[t];
}

InstrumentDriver& currentDriver() { return driverFor(settings().selectedInterface()); }

// Returned by value from the selected driver, so a placeholder gives placeholderDescription and a
// real driver gives what it reports.
InterfaceDescription currentDescription() { return currentDriver().description(); }

// Asks the owned driver and ignores any installDriver pointer, so it gives what the build itself
// provides for the type; an unknown type gives an empty description.
InterfaceDescription builtDescription(Interface interfaceType) {
  Registry& r = registry();
  if (!r.active[0]) installUnavailableDrivers();
  if (!known(interfaceType)) return InterfaceDescription{};
  return r.owned[slot(interfaceType)]->description();
}

}  // namespace zalto
