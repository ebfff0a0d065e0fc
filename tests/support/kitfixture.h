#pragma once
// The window tests' instrument: the kit's files, crystals included, on the
// simulated interface with a Faraday cup and the beam blanked by default,
// behind a recording driver that is installed and enabled. The move engine
// keeps its own hooks only: these tests drive it without the runs.

#include <gtest/gtest.h>

#include "config/settingsreader.h"
#include "instrumentfixture.h"
#include "motion/moveengine.h"
#include "recordingdriver.h"
#include "shellfixture.h"

namespace zalto::test {

class KitInstrumentTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    resetMoveEngine();
    ASSERT_TRUE(loadKitOnDemoInterface(dir->path()));
    settings().DefaultBlankBeamFlag = true;
    enableInstrument(driver);
  }

  RecordingDriver driver;
};

}  // namespace zalto::test
