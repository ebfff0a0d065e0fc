#include "config/startuphooks.h"

#include "app/log.h"
#include "config/datafiles.h"
#include "config/settings.h"

namespace zalto {

bool ProgramStartupHooks::InitFiles() { return zalto::InitFiles(); }

bool ProgramStartupHooks::InitINI() {
  if (!zalto::InitINI()) return false;
  // The log font takes the settings' name only when that face is installed.
  const QString& name = settings().LogWindowFontName;
  IOInitLogFont(fontInstalled && fontInstalled(name));
  return true;
}

bool ProgramStartupHooks::InitData() { return zalto::InitData(); }

}  // namespace zalto
