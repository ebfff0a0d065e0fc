/*
 * One function-local LogState for the process; resetting restores every field.
 */
#include "app/log.h"

namespace zalto {

LogState& logState() {
  static LogState s;
  return s;
}

void resetLogState() { logState() = LogState{}; }

}  // namespace zalto
