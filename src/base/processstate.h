#pragma once
// Every piece of process-wide state enters one list where it is defined,
// together with the reset that gives it back as a fresh start leaves it:
//
//   const ProcessStateEntry g_entered{"RunFlags", &resetRunFlags};
//
// The tests reset every entered state before and after each test, so a
// state added later cannot be left out of that reset. The order of entry
// is not fixed, so no reset may depend on another.

#include <vector>

namespace zalto {

class ProcessStateEntry {
 public:
  ProcessStateEntry(const char* name, void (*reset)());
};

// Resets every entered state.
void resetProcessState();
// The names entered so far.
std::vector<const char*> processStateNames();

}  // namespace zalto
