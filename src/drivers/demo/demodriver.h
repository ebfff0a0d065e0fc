#pragma once
// The simulated instrument (InterfaceType 0).

#include <memory>

#include "instrument/driver.h"

namespace zalto {

std::unique_ptr<InstrumentDriver> makeDemoDriver();

}  // namespace zalto
