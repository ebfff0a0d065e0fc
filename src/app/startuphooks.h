#pragma once
// The start-up steps of the running program, wired to the subsystems that
// exist; steps of subsystems still to come keep the do-nothing defaults.

#include <functional>

#include "app/startup.h"

namespace zalto {

class ProgramStartupHooks : public StartupHooks {
 public:
  bool InitFiles() override;
  bool InitINI() override;
  // The data tables, then the report of a confirmation run left unfinished.
  bool InitData() override;
  bool RecalbLoadCrystalMotorPositions() override;
  bool RealTimeInitInterface() override;
  bool RealTimeSetDefaultState() override;
  // Shows the Confirm Motors and Crystal Positions dialog, except for the
  // interfaces whose instruments report positions and crystals themselves.
  bool RecalbConfirmCrystalMotorPositions() override;
  bool RecalbSaveCrystalMotorPositions() override;
  bool RecalbSaveCrystalMotorPositionsAtExit() override;
  // A database transaction still pending at the end is committed unless the
  // operator says No.
  bool TransactionUnload(const QString& caller) override;
  bool RealTimeFaraday(FaradayMode mode) override;
  bool RealTimeCloseInterface() override;
  bool RealTimeImageInit() override;
  bool RealTimeImageClose() override;

  // The confirm dialog, shown modally by the window side (the core has no
  // windows): true on OK, false on Cancel or after its own message. Unset,
  // there is no one to ask and the step passes.
  std::function<bool()> confirmCrystalMotorPositions;
};

}  // namespace zalto
