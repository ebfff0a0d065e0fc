#include "app/startup.h"

#include "base/eventpump.h"
#include "base/log.h"
#include "base/operator.h"
#include "base/seams.h"
#include "config/settingsreader.h"
#include "instrument/instrumentstate.h"

namespace zalto {

StartupResult runStartupSequence(StartupHooks& hooks, ShellView& view) {
  Operator& op = theOperator();
  view.showAndProcessEvents();
  op.pushBusyPointer();

  const auto end = [&op]() {
    op.resetPointer();
    theProgramEnd().endProgram();
    return StartupResult::Ended;
  };

  if (!hooks.InitFiles()) return end();
  if (!hooks.InitINI()) return end();
  if (!hooks.InitData()) return end();
  instrumentState().InterfaceEnabled = true;
  if (!hooks.RecalbLoadCrystalMotorPositions()) return end();
  if (!hooks.RealTimeInitInterface()) return end();
  // The image interface is the one step whose failure leaves the program
  // running; the pointer keeps its busy shape, as nothing has finished.
  if (settings().ImageInterfacePresent && !hooks.RealTimeImageInit())
    return StartupResult::ReducedState;
  if (!hooks.RealTimeSetDefaultState()) return end();
  if (!hooks.RecalbConfirmCrystalMotorPositions()) return end();
  if (!hooks.RecalbSaveCrystalMotorPositions()) return end();

  view.startTimers(secondsToWholeMilliseconds(settings().LogWindowInterval),
                   secondsToWholeMilliseconds(settings().RealTimeInterval));
  view.setPositionFontSize(settings().AcquirePositionFontSize);
  if (settings().NumberOfStageMotors <= 0) view.setStageMenusEnabled(false);
  op.popBusyPointer();
  return StartupResult::Completed;
}

void runShutdownSequence(StartupHooks& hooks, ShellView& view) {
  // No tick may run against an interface that is closing: the position and
  // process timers go off first. Each step reports its own failure; the
  // sequence goes on regardless, as the window closes whatever happens.
  view.stopPositionAndProcessTimers();
  (void)hooks.TransactionUnload(QStringLiteral("FormMAIN.Form_QueryUnload"));
  (void)hooks.RecalbSaveCrystalMotorPositionsAtExit();
  (void)hooks.RealTimeFaraday(settings().DefaultBlankBeamFlag ? FaradayMode::Insert
                                                              : FaradayMode::Retract);
  (void)hooks.RealTimeCloseInterface();
  if (settings().ImageInterfacePresent && !hooks.RealTimeImageClose()) return;
  view.stopLogTimer();
}

}  // namespace zalto
