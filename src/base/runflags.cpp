#include "base/runflags.h"

namespace zalto {

RunFlags& runFlags() {
  static RunFlags f;
  return f;
}

void resetRunFlags() { runFlags() = RunFlags{}; }

}  // namespace zalto
