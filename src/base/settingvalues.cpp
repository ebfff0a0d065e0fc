#include "base/settingvalues.h"

namespace zalto {

Settings& settings() {
  static Settings s;
  return s;
}

void resetSettings() { settings() = Settings{}; }

}  // namespace zalto
