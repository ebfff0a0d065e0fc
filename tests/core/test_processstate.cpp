// The list of process-wide state: what is entered where it is defined is
// reset by the fixtures' reset, with nothing else to remember.

#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <cstring>

#include "base/processstate.h"
#include "base/runflags.h"
#include "base/settingvalues.h"
#include "shellfixture.h"

namespace zalto::test {
namespace {

// A state of this file alone, entered as every subsystem enters its own.
int g_planted = 0;
// Building this entry at namespace scope is what puts "Planted" into the list. Its lambda is the
// reset that resetAllState is expected to run, zeroing g_planted.
const ProcessStateEntry g_plantedEntry{"Planted", [] { g_planted = 0; }};

// Names are compared by content with strcmp, because they are C strings and comparing pointers
// would miss an equal name stored elsewhere. The result is true if any entry matches.
bool entered(const char* name) {
  const auto names = processStateNames();
  return std::any_of(names.begin(), names.end(),
                     [&](const char* n) { return std::strcmp(n, name) == 0; });
}

// One state of this file and two subsystem states are changed, and then a single resetAllState
// call must return each of them. The settings field is compared with a default-constructed
// Settings rather than a literal, so the test follows whatever that default is.
TEST(ProcessState, AStateEnteredWhereItIsDefinedIsReset) {
  ASSERT_TRUE(entered("Planted"));
  g_planted = 7;
  runFlags().CancelFlag = true;
  settings().KiloVolts = 99.0f;
  resetAllState();
  EXPECT_EQ(g_planted, 0);
  EXPECT_FALSE(runFlags().CancelFlag);
  EXPECT_EQ(settings().KiloVolts, Settings{}.KiloVolts);
}

// Each name is checked on its own and streamed into the failure message, so a missing entry is
// reported by name.
TEST(ProcessState, EverySubsystemStateIsEntered) {
  for (const char* name : {"Settings",
                           "Tables",
                           "FileNames",
                           "ShellState",
                           "LogState",
                           "RunFlags",
                           "InstrumentState",
                           "ImageState",
                           "MoveEngineState",
                           "JoystickStep",
                           "PositionState",
                           "DatabaseEngineState",
                           "CorrectionJournalState",
                           "StandardState",
                           "FiducialState",
                           "GeneratorState",
                           "AutomateRunChoices",
                           "ConfirmHooks",
                           "ConfirmRunState",
                           "GridMineralsState",
                           "GridMineralsRunState",
                           "StageMapHooks",
                           "PeakCalibration"})
    EXPECT_TRUE(entered(name)) << name;
}

}  // namespace
}  // namespace zalto::test
