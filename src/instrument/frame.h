#pragma once
// The frame every RealTime... operation follows, and the table of how each
// operation departs from it: whether it paces, on which interface types its
// driver call holds InterfaceBusy, and whether an unexpected error blanks
// the beam first.

#include <QString>
#include <exception>
#include <functional>
#include <utility>

#include "instrument/driver.h"

namespace zalto::layer {

enum class Op {
  InitInterface,
  CloseInterface,
  SetDefaultState,
  InitStatus,
  Faraday,
  ConfirmFaraday,
  MoveMotor,
  MoveStageMotors,
  GetMotorPosition,
  GetMotorPosition2,
  GetStageMotorPositions,
  GetStageMotorPositions2,
  GetAllPositions,
  GetMotorStatus,
  SetMotor,
  StopAllMotors,
  FreeAllMotors,
  PauseMotor,
  ChangeSpeed,
  GetVelocity,
  GetOperatingMode,
  SetOperatingMode,
  CheckBacklash,
  Backlash,
  BacklashSpecStage,
  ChangeCrystal,
  GetCrystalStatus,
  GetCrystalPosition,
  UpdateConversion,
  MoveRowland,
  GetRowlandStatus,
  GetRowlandPosition,
  StopAllCounters,
  SetConditions,
  SetPHAParameters,
  SetDetector,
  SetDetector2,
  FilamentStandby,
  AutoFocus,
  GetMagnification,
  SetMagnification,
  StringClear,
  ProcessFlagsGet,
  ProcessFlagsSet,
  LoadPositionCount,
  ImageBeamDeflection,
  Count
};

struct OpTraits {
  const char* name;    // the operation's name: the title of its boxes
  bool paces;          // processes CommandPacingInterval events first
  unsigned busyTypes;  // bit t set: the driver call of type t holds InterfaceBusy
  bool blankOnError;   // an unexpected error calls RealTimeFaraday(1) first
};

const OpTraits& traits(Op op);
QString opName(Op op);

// The selected InterfaceType, 0 to 8.
Interface interfaceType();
// 1 <= motor <= T+S.
bool validMotor(int motor);
// 1 <= spectrometer <= T.
bool validSpectrometer(int spectrometer);
// 1 <= scaler <= F+T.
bool validScaler(int scaler);

// Pacing: CommandPacingInterval times "process pending events".
void pace(Op op);
// Argument check: a bad argument blanks the beam first, then the operation's warning.
[[nodiscard]] bool badArgument(Op op, const QString& text);
// Error: an unexpected error, after blanking the beam where the table says so.
[[nodiscard]] bool unexpected(Op op, const QString& description);
// Debug: debug texts, written only while DebugMode is on.
void debug(const QString& text);

// Call: calls body with the selected driver, holding InterfaceBusy where
// the table says. A nested exchange (InterfaceBusy already set by another
// driver call that is waiting) is refused with a warning, never interleaved.
// An exception from body becomes `unexpected` and Failed.
DriverResult callDriver(Op op, const std::function<DriverResult(InstrumentDriver&)>& body);

// The frame of every operation: pacing where the table says, then the body
// (argument checks, driver call, bookkeeping). An exception from the body
// becomes `unexpected` (the beam blanked first where the table says) and
// false; nothing leaves the frame.
template <typename Body>
[[nodiscard]] bool framed(Op op, Body&& body) noexcept {
  try {
    pace(op);
    return std::forward<Body>(body)();
  } catch (const std::exception& e) {
    return unexpected(op, QString::fromLocal8Bit(e.what()));
  } catch (...) {
    return unexpected(op, QStringLiteral("Unknown error"));
  }
}

// Holds InterfaceBusy for its lifetime; the flag is cleared whatever happens.
class BusyGuard {
 public:
  BusyGuard();
  ~BusyGuard();
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;
};

}  // namespace zalto::layer
