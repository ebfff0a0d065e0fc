#include "app/wiring.h"

#include "automation/confirmrun.h"
#include "automation/gridmineralsrun.h"
#include "base/runflags.h"
#include "drivers/dcx/korvexdriver.h"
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
  // The DCX boards; with a counter-timer type other than 0 the simulated
  // instrument's opening stands in for the counters.
  installOwnedDriver(Interface::Korvex, dcx::makeKorvexDriver([] {
                       return driverFor(Interface::Demo).InitInterface() != DriverResult::Failed;
                     }));
  installImageDriver(0, &demoImage());
}

void installSubsystemHooks() {
  MoveHooks& hooks = moveHooks();
  hooks.DatabaseBusy = [] { return db::DatabaseBusy(); };
  hooks.StagFormDoAutomate = [] { return StagFormDoAutomate(); };
  hooks.StagFormDoGridMinerals = [] { return StagFormDoGridMinerals(); };
  // The tick also asks for a stop after a cancelled or failed manual move;
  // with no run active the move engine ends that move itself.
  hooks.StagFormStop = [] { return !runActive() || StagFormStop(false); };
}

}  // namespace zalto
