/*
 * One process-wide Settings object, entered for reset back to every field's default.
 */
#include "base/settingvalues.h"

#include "base/processstate.h"

namespace zalto {

Settings& settings() {
  static Settings s;
  return s;
}

void resetSettings() { settings() = Settings{}; }
const ProcessStateEntry g_processStateEntry{"Settings", &resetSettings};

}  // namespace zalto
