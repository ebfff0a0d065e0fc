#include "app/wiring.h"

#include "automation/confirmrun.h"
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
  installConfirmRunHooks();
  moveHooks().StagFormDoGridMinerals = [] { return StagFormDoGridMinerals(); };
}

}  // namespace zalto
