#pragma once
// What every instrument driver repeats: the routine guard that turns an
// exception into the routine's error box and the wait. Debug lines go
// through layer::debug (instrument/frame.h) like the layer's own. A new
// driver derives from DriverBase and writes each routine as
//   return routine("NameOperation", [&](const QString& title) { ... });
// with a body answering its success (bool) or a DriverResult.

#include <QString>
#include <type_traits>
#include <utility>

#include "base/failure.h"
#include "instrument/driver.h"
#include "instrument/frame.h"

namespace zalto::drivers {

class DriverBase : public InstrumentDriver {
 protected:
  // Runs body(title), title being the routine's name (the title of its
  // boxes). An exception from body becomes the error box titled with the
  // name, after beforeErrorBox(), and Failed.
  template <typename Body>
  DriverResult routine(const char* name, Body&& body) {
    const QString title = QString::fromLatin1(name);
    return layer::catchingErrors(
        [&]() -> DriverResult {
          if constexpr (std::is_same_v<std::invoke_result_t<Body, const QString&>, DriverResult>) {
            return std::forward<Body>(body)(title);
          } else {
            return std::forward<Body>(body)(title) ? DriverResult::Done : DriverResult::Failed;
          }
        },
        [&](const QString& description) {
          beforeErrorBox();
          (void)failError(description, title);
          return DriverResult::Failed;
        });
  }

  // What the instrument must do before an unexpected error is shown (for
  // example take the beam off the sample). Nothing by default.
  virtual void beforeErrorBox() {}

  // Waits seconds on the event pump, processing events; false when the wait
  // was cancelled.
  [[nodiscard]] static bool wait(double seconds);
};

}  // namespace zalto::drivers
