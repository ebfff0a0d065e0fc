#include "app/wiring.h"

#include "automation/confirmrun.h"
#include "automation/gridmineralsrun.h"
#include "drivers/demo/demodriver.h"
#include "drivers/demo/demoimage.h"
#include "instrument/driver.h"
#include "instrument/image.h"
#include "motion/moveengine.h"
#include "positiondb/dbengine.h"

namespace zalto {

void installDefaultDrivers() {
  installUnavailableDrivers();
  installOwnedDriver(Interface::Demo, makeDemoDriver());
  installImageDriver(0, &demoImage());
}

void installSubsystemHooks() {
  moveHooks().DatabaseBusy = [] { return db::DatabaseBusy(); };
  installConfirmRunHooks();
  moveHooks().StagFormDoGridMinerals = [] { return StagFormDoGridMinerals(); };
}

}  // namespace zalto
