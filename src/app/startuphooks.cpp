#include "app/startuphooks.h"

#include "base/log.h"
#include "base/seams.h"
#include "config/datafiles.h"
#include "config/settingsreader.h"
#include "instrument/driver.h"
#include "instrument/image.h"
#include "instrument/initdata.h"
#include "instrument/realtime.h"
#include "motion/motorelementfiles.h"
#include "positiondb/correctionjournal.h"
#include "positiondb/dbengine.h"

namespace zalto {

bool ProgramStartupHooks::InitFiles() { return zalto::InitFiles(); }

bool ProgramStartupHooks::InitINI() {
  if (!zalto::InitINI()) return false;
  // The log font takes the settings' name only when that face is installed.
  const QString& name = settings().LogWindowFontName;
  IOInitLogFont(fontInstalled && fontInstalled(name));
  return true;
}

bool ProgramStartupHooks::InitData() {
  if (!zalto::InitData()) return false;
  // A confirmation run the program was stopped during is written to the log
  // once, with how far it got; an unreadable journal has shown its box and
  // does not stop the start.
  JournalReportUnfinishedRuns();
  JournalRemoveOrphanSuperJournals();
  return true;
}

bool ProgramStartupHooks::RecalbLoadCrystalMotorPositions() {
  // The move engine's defaults already rewrite both position files after
  // every move; nothing more to wire here.
  zalto::RecalbLoadCrystalMotorPositions();
  return true;
}

bool ProgramStartupHooks::RealTimeInitInterface() { return zalto::RealTimeInitInterface(); }

bool ProgramStartupHooks::RealTimeSetDefaultState() { return zalto::RealTimeSetDefaultState(); }

bool ProgramStartupHooks::RecalbConfirmCrystalMotorPositions() {
  // Some instruments report their positions and crystals themselves.
  if (currentDescription().reportsOwnPositions) return true;
  if (!confirmCrystalMotorPositions) return true;
  return confirmCrystalMotorPositions();
}

bool ProgramStartupHooks::RecalbSaveCrystalMotorPositions() {
  return zalto::RecalbSaveCrystalMotorPositions(true);
}

bool ProgramStartupHooks::RecalbSaveCrystalMotorPositionsAtExit() {
  return zalto::RecalbSaveCrystalMotorPositions(false);
}

bool ProgramStartupHooks::TransactionUnload(const QString& caller) {
  db::TransactionUnload(caller);
  return true;
}

bool ProgramStartupHooks::RealTimeFaraday(FaradayMode mode) { return zalto::RealTimeFaraday(mode); }

bool ProgramStartupHooks::RealTimeCloseInterface() { return zalto::RealTimeCloseInterface(); }

bool ProgramStartupHooks::RealTimeImageInit() { return zalto::RealTimeImageInit(); }

bool ProgramStartupHooks::RealTimeImageClose() { return zalto::RealTimeImageClose(); }

}  // namespace zalto
