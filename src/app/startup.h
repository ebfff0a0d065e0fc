#pragma once
// The start-up and shutdown sequences of the main window.
//
// Start-up runs once, on the first show of the main window, strictly in
// order. Every step reports its own failure; a failure ends the program
// (through the ProgramEnd seam, without the shutdown sequence), except a
// failure of the image interface, which leaves the program open in a reduced
// state: windows and menus work, the position and process timers stay off.
//
// The steps belong to other subsystems; they reach the sequence through
// StartupHooks, whose defaults stand in for subsystems not built yet.

#include <QString>
#include <functional>

#include "instrument/driver.h"

namespace zalto {

// What the sequences ask of the main window.
class ShellView {
 public:
  virtual ~ShellView() = default;
  // First: the window is shown and pending events are processed.
  virtual void showAndProcessEvents() = 0;
  // Once the interface is open: log and position timer intervals; position
  // and process timers on.
  virtual void startTimers(int logIntervalMs, int positionIntervalMs) = 0;
  // The font size of the position and count rows.
  virtual void setPositionFontSize(int points) = 0;
  // Without stage motors: "Digitize Positions" and "Grid Minerals" off.
  virtual void setStageMenusEnabled(bool enabled) = 0;
  // Shutdown: the position and process timers go off before anything touches
  // the interface, the log timer at the very end.
  virtual void stopPositionAndProcessTimers() = 0;
  virtual void stopLogTimer() = 0;
};

class StartupHooks {
 public:
  virtual ~StartupHooks() = default;
  [[nodiscard]] virtual bool InitFiles() { return true; }
  [[nodiscard]] virtual bool InitINI() { return true; }
  [[nodiscard]] virtual bool InitData() { return true; }
  [[nodiscard]] virtual bool RecalbLoadCrystalMotorPositions() { return true; }
  [[nodiscard]] virtual bool RealTimeInitInterface() { return true; }
  [[nodiscard]] virtual bool RealTimeImageInit() { return true; }
  [[nodiscard]] virtual bool RealTimeSetDefaultState() { return true; }
  [[nodiscard]] virtual bool RecalbConfirmCrystalMotorPositions() { return true; }
  [[nodiscard]] virtual bool RecalbSaveCrystalMotorPositions() { return true; }

  [[nodiscard]] virtual bool TransactionUnload(const QString& caller) {
    (void)caller;
    return true;
  }
  // The shutdown's save of the motor positions: nothing is asked at exit.
  [[nodiscard]] virtual bool RecalbSaveCrystalMotorPositionsAtExit() {
    return RecalbSaveCrystalMotorPositions();
  }
  [[nodiscard]] virtual bool RealTimeFaraday(FaradayMode mode) {
    (void)mode;
    return true;
  }
  [[nodiscard]] virtual bool RealTimeCloseInterface() { return true; }
  [[nodiscard]] virtual bool RealTimeImageClose() { return true; }

  // Whether a font family is installed; the window system answers it.
  std::function<bool(const QString&)> fontInstalled;
};

enum class StartupResult { Completed, ReducedState, Ended };

// Runs the start-up sequence; the caller guarantees it runs once.
StartupResult runStartupSequence(StartupHooks& hooks, ShellView& view);

// Runs the shutdown sequence. Nothing is asked and nothing cancels it.
void runShutdownSequence(StartupHooks& hooks, ShellView& view);

}  // namespace zalto
