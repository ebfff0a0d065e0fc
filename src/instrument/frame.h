#pragma once
// The frame every RealTime... operation follows, and the table of how each
// operation departs from it: whether it paces and whether an unexpected
// error blanks the beam first. Which driver calls hold InterfaceBusy is the
// driver's to say (InterfaceDescription, driver.h).

#include <QString>
#include <exception>
#include <functional>
#include <utility>

#include "instrument/driver.h"

namespace zalto::layer {

struct OpTraits {
  const char* name;   // the operation's name: the title of its boxes
  bool paces;         // processes CommandPacingInterval events first
  bool blankOnError;  // an unexpected error calls RealTimeFaraday(1) first
};

const OpTraits& traits(Op op);
QString opName(Op op);

// The selected InterfaceType, 0 to 8.
Interface interfaceType();
// What the selected interface's driver says it has.
InterfaceDescription description();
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

// Debug: debug texts, written only while DebugMode is on. The one debug line
// of the layer and of every driver.
void debug(const QString& text);

// Runs body; an exception from it is handed to onError with its description
// (its text, or "Unknown error"), and onError's answer is the result. The
// frame, the driver call and the drivers' routine guard are built on this.
template <typename Body, typename OnError>
auto catchingErrors(Body&& body, OnError&& onError) noexcept -> decltype(body()) {
  try {
    return std::forward<Body>(body)();
  } catch (const std::exception& e) {
    return std::forward<OnError>(onError)(QString::fromLocal8Bit(e.what()));
  } catch (...) {
    return std::forward<OnError>(onError)(QStringLiteral("Unknown error"));
  }
}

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
  return catchingErrors(
      [&]() -> bool {
        pace(op);
        return std::forward<Body>(body)();
      },
      [op](const QString& description) { return unexpected(op, description); });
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
