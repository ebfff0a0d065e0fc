#pragma once
// The countdown of the confirm dialogs ("Time remaining"): it starts at
// AutomateConfirmDelay seconds and loses 0.1 s on each tick of the dialog's
// 100 ms timer; at 0 or below the dialog closes as with OK. The value is kept
// in whole hundredths, so 10.0 closes after exactly 100 ticks (a float that
// subtracts 0.1 a hundred times does not reach 0 exactly).

#include <QString>

namespace zalto {

class Countdown {
 public:
  // The dialog's timer interval.
  static constexpr int TickMilliseconds = 100;

  // seconds is rounded to the nearest hundredth; a value that is not finite
  // or not above zero closes on the first tick.
  explicit Countdown(float seconds);

  enum class Tick { Continue, Close };
  // One tick of the timer: nothing while paused; otherwise 0.1 s less, and
  // Close once the value has reached 0 or gone below.
  Tick tick();

  // AutomateToggleDelayTimer's flag: a paused countdown keeps its value.
  bool paused() const { return m_paused; }
  void setPaused(bool paused) { m_paused = paused; }

  int hundredths() const { return m_hundredths; }
  // The shown text: "#####.00", right-aligned in eight characters.
  QString text() const;

 private:
  int m_hundredths = 0;
  bool m_paused = false;
};

}  // namespace zalto
