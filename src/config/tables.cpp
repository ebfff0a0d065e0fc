#include "config/tables.h"

namespace zalto {

Tables& tables() {
  static Tables t;
  return t;
}

void resetTables() { tables() = Tables{}; }

}  // namespace zalto
