#include "instrument/lookups.h"

#include <algorithm>

#include "base/failure.h"
#include "base/misc.h"
#include "base/settingvalues.h"
#include "config/motorlayout.h"
#include "config/tables.h"
#include "instrument/instrumentstate.h"

namespace zalto {

namespace {

// The scaler's names are compared after trimming and without regard to case;
// a name entered twice resolves to its later entry.
int lastIndexOf(const QStringList& list, qsizetype count, const QString& name) {
  const qsizetype n = std::min(count, list.size());
  for (qsizetype i = n; i >= 1; --i) {
    if (MiscStringsAreSame(list.at(i - 1), name)) return static_cast<int>(i);
  }
  return 0;
}

bool scalerIsValid(int scaler) {
  const int count = settings().NumberOfFixedSpecs + settings().NumberOfTunableSpecs;
  return scaler >= 1 && scaler <= count && scaler <= MaxScalers;
}

std::optional<int> invalidScaler(const char* title) {
  (void)failWarning(QStringLiteral("Invalid scaler number"), QString::fromLatin1(title));
  return std::nullopt;
}

}  // namespace

bool MiscMotorInBounds(int motor, float position) {
  if (motor < 0 || motor > MotorLayout::current().motorCount())
    return failWarning(QStringLiteral("Invalid motor number"), QStringLiteral("MiscMotorInBounds"));
  if (motor == 0) return true;
  if (instrumentState().SoftwareLimitBypass[motor]) return true;
  return tables().MotLoLimits[motor] <= position && position <= tables().MotHiLimits[motor];
}

// The crystal list holds six names per scaler, blank beyond the scaler's own
// crystals, so only its crystals are searched; the slit and detector-mode
// lists have no count of their own and are searched whole.
std::optional<int> MiscGetCrystalIndex(int scaler, const QString& name) {
  if (!scalerIsValid(scaler)) return invalidScaler("MiscGetCrystalIndex");
  const auto& t = tables();
  return lastIndexOf(t.ScalCrystalNames[scaler], t.ScalNumberOfCrystals[scaler], name);
}

std::optional<int> MiscGetSlitSizeIndex(int scaler, const QString& name) {
  if (!scalerIsValid(scaler)) return invalidScaler("MiscGetSlitSizeIndex");
  const QStringList& list = tables().ScalSlitSizeNames[scaler];
  return lastIndexOf(list, list.size(), name);
}

std::optional<int> MiscGetSlitPositionIndex(int scaler, const QString& name) {
  if (!scalerIsValid(scaler)) return invalidScaler("MiscGetSlitPositionIndex");
  const QStringList& list = tables().ScalSlitPositionNames[scaler];
  return lastIndexOf(list, list.size(), name);
}

std::optional<int> MiscGetDetectorModeIndex(int scaler, const QString& name) {
  if (!scalerIsValid(scaler)) return invalidScaler("MiscGetDetectorModeIndex");
  const QStringList& list = tables().ScalDetectorModeNames[scaler];
  return lastIndexOf(list, list.size(), name);
}

}  // namespace zalto
