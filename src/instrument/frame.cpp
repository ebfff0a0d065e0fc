#include "instrument/frame.h"

#include <array>
#include <exception>

#include "base/eventpump.h"
#include "base/failure.h"
#include "base/log.h"
#include "base/seams.h"
#include "config/motorlayout.h"
#include "config/settingsreader.h"
#include "instrument/instrumentstate.h"
#include "instrument/realtime.h"

namespace zalto::layer {

namespace {

constexpr unsigned kTypes2to8 = 0b111111100u;
constexpr unsigned kNone = 0u;
constexpr unsigned bit(Interface t) { return 1u << static_cast<int>(t); }

constexpr std::array<OpTraits, static_cast<size_t>(Op::Count)> kTraits{{
    {"RealTimeInitInterface", false, kNone, false},
    {"RealTimeCloseInterface", false, kTypes2to8, false},
    {"RealTimeSetDefaultState", false, kTypes2to8, false},
    {"RealTimeInitStatus", false, kNone, false},
    {"RealTimeFaraday", true, kTypes2to8, false},
    {"RealTimeConfirmFaraday", false, kNone, false},
    {"RealTimeMoveMotor", true, kTypes2to8, true},
    {"RealTimeMoveStageMotors", true, kTypes2to8, true},
    {"RealTimeGetMotorPosition", true, kTypes2to8, true},
    {"RealTimeGetMotorPosition2", false, kTypes2to8, true},
    {"RealTimeGetStageMotorPositions", true, kTypes2to8, true},
    {"RealTimeGetStageMotorPositions2", false, kTypes2to8, true},
    {"RealTimeGetAllPositions", false, kTypes2to8, true},
    {"RealTimeGetMotorStatus", true, kTypes2to8, true},
    {"RealTimeSetMotor", true, kTypes2to8, true},
    {"RealTimeStopAllMotors", true, kTypes2to8, true},
    {"RealTimeFreeAllMotors", true, kNone, true},
    {"RealTimePauseMotor", true, kNone, true},
    {"RealTimeChangeSpeed", true, kTypes2to8, true},
    {"RealTimeGetVelocity", true, bit(Interface::Demo) | bit(Interface::Korvex), true},
    {"RealTimeGetOperatingMode", true, bit(Interface::Demo) | bit(Interface::Korvex), true},
    {"RealTimeSetOperatingMode", true, bit(Interface::Demo) | bit(Interface::Korvex), true},
    {"RealTimeCheckBacklash", true, kTypes2to8, true},
    {"RealTimeBacklash", true, kTypes2to8, true},
    {"RealTimeBacklashSpecStage", true, kTypes2to8, true},
    {"RealTimeChangeCrystal", true, kTypes2to8, true},
    {"RealTimeGetCrystalStatus", true, kTypes2to8, true},
    {"RealTimeGetCrystalPosition", true,
     bit(Interface::Sesame) | bit(Interface::SX50) | bit(Interface::JeolRlogin), true},
    {"RealTimeUpdateConversion", true, kNone, true},
    {"RealTimeMoveRowland", true, kNone, true},
    {"RealTimeGetRowlandStatus", true, kTypes2to8, true},
    {"RealTimeGetRowlandPosition", true, kTypes2to8, true},
    {"RealTimeStopAllCounters", true, kTypes2to8, true},
    {"RealTimeSetConditions", true, bit(Interface::Demo) | kTypes2to8, true},
    {"RealTimeSetPHAParameters", true, kTypes2to8, true},
    {"RealTimeSetDetector", true, kTypes2to8, true},
    {"RealTimeSetDetector2", false, kNone, true},
    {"RealTimeFilamentStandby", true, kTypes2to8, true},
    {"RealTimeAutoFocus", true, kTypes2to8, true},
    {"RealTimeGetMagnification", true, bit(Interface::Korvex) | kTypes2to8, true},
    {"RealTimeSetMagnification", true, bit(Interface::Korvex) | kTypes2to8, true},
    {"RealTimeStringClear", true, bit(Interface::JeolRlogin), true},
    {"RealtimeProcessFlagsGet", false, kNone, false},
    {"RealtimeProcessFlagsSet", false, kNone, false},
    {"RealTimeLoadPositionCount", false, kNone, false},
    // The image interface is not the instrument's: no pacing, no busy mark,
    // and the beam is not blanked by a failed deflection.
    {"RealTimeImageBeamDeflection", false, kNone, false},
}};

}  // namespace

const OpTraits& traits(Op op) { return kTraits[static_cast<size_t>(op)]; }
QString opName(Op op) { return QString::fromLatin1(traits(op).name); }

Interface interfaceType() { return settings().selectedInterface(); }

bool validMotor(int motor) { return motor >= 1 && motor <= MotorLayout::current().motorCount(); }

bool validSpectrometer(int spectrometer) {
  return spectrometer >= 1 && spectrometer <= settings().NumberOfTunableSpecs;
}

bool validScaler(int scaler) {
  return scaler >= 1 && scaler <= settings().NumberOfFixedSpecs + settings().NumberOfTunableSpecs &&
         scaler <= MaxScalers;
}

void pace(Op op) {
  if (!traits(op).paces) return;
  const int count = settings().CommandPacingInterval;
  for (int i = 0; i < count; ++i) thePump().processEvents();
}

bool badArgument(Op op, const QString& text) {
  // The beam goes off the sample before anything is said.
  (void)RealTimeFaraday(FaradayMode::Insert);
  return failWarning(text, opName(op));
}

bool unexpected(Op op, const QString& description) {
  if (traits(op).blankOnError) (void)RealTimeFaraday(FaradayMode::Insert);
  return failError(description, opName(op));
}

void debug(const QString& text) {
  if (settings().DebugMode) IOWriteLog(text);
}

BusyGuard::BusyGuard() { instrumentState().InterfaceBusy = true; }
BusyGuard::~BusyGuard() { instrumentState().InterfaceBusy = false; }

DriverResult callDriver(Op op, const std::function<DriverResult(InstrumentDriver&)>& body) {
  const Interface type = interfaceType();
  const bool marks = (traits(op).busyTypes & bit(type)) != 0;
  if (marks && instrumentState().InterfaceBusy) {
    (void)failWarning(QStringLiteral("The instrument is busy with another request; try again "
                                     "when it has finished"),
                      opName(op));
    return DriverResult::Failed;
  }
  try {
    if (marks) {
      const BusyGuard busy;
      return body(currentDriver());
    }
    return body(currentDriver());
  } catch (const std::exception& e) {
    (void)unexpected(op, QString::fromLocal8Bit(e.what()));
  } catch (...) {
    (void)unexpected(op, QStringLiteral("Unknown error"));
  }
  return DriverResult::Failed;
}

}  // namespace zalto::layer
