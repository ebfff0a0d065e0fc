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
  DriverResult InitInterface() override {
    (void)failWarning(QStringLiteral("The ") + interfaceName(m_type) +
                          QStringLiteral(" interface is not available in this build"),
                      QStringLiteral("RealTimeInitInterface"));
    return DriverResult::Failed;
  }

 private:
  Interface m_type;
};

struct Registry {
  std::array<std::unique_ptr<InstrumentDriver>, InterfaceCount> owned;
  std::array<InstrumentDriver*, InterfaceCount> active{};
};

bool known(Interface type) {
  return static_cast<int>(type) >= 0 && static_cast<int>(type) < InterfaceCount;
}
size_t slot(Interface type) { return static_cast<size_t>(type); }

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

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
  return QString();
}

void installUnavailableDrivers() {
  Registry& r = registry();
  for (int t = 0; t < InterfaceCount; ++t) {
    r.owned[size_t(t)] = std::make_unique<UnavailableDriver>(static_cast<Interface>(t));
    r.active[size_t(t)] = r.owned[size_t(t)].get();
  }
}

void installOwnedDriver(Interface interfaceType, std::unique_ptr<InstrumentDriver> driver) {
  if (!known(interfaceType) || !driver) return;
  Registry& r = registry();
  if (!r.active[0]) installUnavailableDrivers();
  r.owned[slot(interfaceType)] = std::move(driver);
  r.active[slot(interfaceType)] = r.owned[slot(interfaceType)].get();
}

void installDriver(Interface interfaceType, InstrumentDriver* driver) {
  if (!known(interfaceType)) return;
  registry().active[slot(interfaceType)] = driver;
}

InstrumentDriver& driverFor(Interface interfaceType) {
  Registry& r = registry();
  if (!r.active[0]) installUnavailableDrivers();
  const size_t t = known(interfaceType) ? slot(interfaceType) : 0;
  if (!r.active[t]) r.active[t] = r.owned[t].get();
  return *r.active[t];
}

InstrumentDriver& currentDriver() { return driverFor(settings().selectedInterface()); }

}  // namespace zalto
