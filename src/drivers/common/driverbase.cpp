/*
 * Waits on the event pump through MiscDelay, giving it the pump's current time.
 */
#include "drivers/common/driverbase.h"

#include "base/eventpump.h"
#include "base/misc.h"
#include "base/seams.h"

namespace zalto::drivers {

bool DriverBase::wait(double seconds) { return MiscDelay(seconds, thePump().now()); }

}  // namespace zalto::drivers
