#pragma once
// The start-up steps of the running program, wired to the subsystems that
// exist; steps of subsystems still to come keep the do-nothing defaults.

#include "app/startup.h"

namespace zalto {

class ProgramStartupHooks : public StartupHooks {
 public:
  bool InitFiles() override;
  bool InitINI() override;
  bool InitData() override;
  bool RecalbLoadCrystalMotorPositions() override;
  bool RealTimeInitInterface() override;
  bool RealTimeSetDefaultState() override;
  bool RecalbSaveCrystalMotorPositions() override;
  bool RecalbSaveCrystalMotorPositionsAtExit() override;
  bool RealTimeFaraday(int mode) override;
  bool RealTimeCloseInterface() override;
};

}  // namespace zalto
