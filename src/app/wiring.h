#pragma once
// What ties the subsystems together at start: the interface drivers this
// build carries, and the hooks through which a lower layer asks a higher one.
// The program calls both once before start-up; tests that run the real
// drivers or the real hooks call them too.

namespace zalto {

// The simulated instrument for type 0, the DCX driver for type 1; every other
// type says "not available in this build" until its driver is installed here.
// The simulated image interface for image type 0.
void installDefaultDrivers();

// The move engine's question whether a database operation holds a file, the
// confirmation run's step and stop in the position tick and the
// grid-minerals run's step. The windows' hooks are app/ui/windowwiring.h.
void installSubsystemHooks();

}  // namespace zalto
