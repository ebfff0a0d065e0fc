#include "app/wiring.h"

#include "automation/gridmineralsrun.h"
#include "drivers/demo/demodriver.h"
#include "instrument/driver.h"
#include "motion/moveengine.h"
#include "positiondb/dbengine.h"

namespace zalto {

void installDefaultDrivers() {
  installUnavailableDrivers();
  installOwnedDriver(Interface::Demo, makeDemoDriver());
}

void installSubsystemHooks() {
  moveHooks().DatabaseBusy = [] { return db::DatabaseBusy(); };
  moveHooks().StagFormDoGridMinerals = [] { return StagFormDoGridMinerals(); };
  moveHooks().StagFormStop = [] { return StagFormStopGridMinerals(); };
}

}  // namespace zalto
