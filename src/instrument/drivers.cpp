#include <array>
#include <memory>

#include "base/failure.h"
#include "config/settings.h"
#include "instrument/driver.h"

namespace zalto {

namespace {

// An interface type whose driver is not part of this build: opening it says
// so; nothing else about it is faked.
class UnavailableDriver final : public InstrumentDriver {
 public:
  explicit UnavailableDriver(int type) : m_type(type) {}
  DriverResult InitInterface() override {
    (void)failWarning(QStringLiteral("The ") + interfaceName(m_type) +
                          QStringLiteral(" interface is not available in this build"),
                      QStringLiteral("RealTimeInitInterface"));
    return DriverResult::Failed;
  }

 private:
  int m_type;
};

struct Registry {
  std::array<std::unique_ptr<InstrumentDriver>, 9> owned;
  std::array<InstrumentDriver*, 9> active{};
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

QString interfaceName(int interfaceType) {
  switch (interfaceType) {
    case 0:
      return QStringLiteral("Demonstration (Internal)");
    case 1:
      return QStringLiteral("Korvex (DLL)");
    case 2:
      return QStringLiteral("Jeol 8900 (Socket)");
    case 3:
      return QStringLiteral("SESAME (Serial)");
    case 4:
      return QStringLiteral("TRACOR (Serial)");
    case 5:
      return QStringLiteral("SX100 (Ethernet)");
    case 6:
      switch (settings().SX50InterfaceBoardType) {
        case 0:
          return QStringLiteral("Korvex SX-50/51 (Null DLL)");
        case 2:
          return QStringLiteral("Korvex SX-50/51 (DCI DLL)");
        default:
          return QStringLiteral("Korvex SX-50/51 (PC11 DLL)");
      }
    case 7:
      return QStringLiteral("Jeol 8900 (Rlogin)");
    case 8:
      return QStringLiteral("Elionix (ELIWDS DLL)");
    default:
      return QString();
  }
}

void installUnavailableDrivers() {
  Registry& r = registry();
  for (int t = 0; t <= 8; ++t) {
    r.owned[t] = std::make_unique<UnavailableDriver>(t);
    r.active[t] = r.owned[t].get();
  }
}

void installOwnedDriver(int interfaceType, std::unique_ptr<InstrumentDriver> driver) {
  if (interfaceType < 0 || interfaceType > 8 || !driver) return;
  Registry& r = registry();
  if (!r.active[0]) installUnavailableDrivers();
  r.owned[interfaceType] = std::move(driver);
  r.active[interfaceType] = r.owned[interfaceType].get();
}

void installDriver(int interfaceType, InstrumentDriver* driver) {
  if (interfaceType < 0 || interfaceType > 8) return;
  registry().active[interfaceType] = driver;
}

InstrumentDriver& driverFor(int interfaceType) {
  Registry& r = registry();
  if (!r.active[0]) installUnavailableDrivers();
  const int t = interfaceType >= 0 && interfaceType <= 8 ? interfaceType : 0;
  if (!r.active[t]) r.active[t] = r.owned[t].get();
  return *r.active[t];
}

InstrumentDriver& currentDriver() {
  const int t = settings().InterfaceType;
  return driverFor(t >= 0 && t <= 8 ? t : 0);
}

}  // namespace zalto
