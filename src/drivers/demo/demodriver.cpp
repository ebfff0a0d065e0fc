#include "drivers/demo/demodriver.h"

namespace zalto {

namespace {
class DemoDriver final : public InstrumentDriver {};
}  // namespace

std::unique_ptr<InstrumentDriver> makeDemoDriver() { return std::make_unique<DemoDriver>(); }

}  // namespace zalto
