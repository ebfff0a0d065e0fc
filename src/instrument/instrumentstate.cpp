#include "instrument/instrumentstate.h"

namespace zalto {

InstrumentState& instrumentState() {
  static InstrumentState s;
  return s;
}

void resetInstrumentState() { instrumentState() = InstrumentState{}; }

}  // namespace zalto
