#pragma once
// Keeps the operator informed during a long piece of work without letting
// the informing cost more than the work: the text goes to the Automation
// Status window and the window events are handled at most once a period of
// pump time, while Cancel (CancelFlag) is answered on every step. Every long
// loop that shows progress and can be cancelled goes through one of these.

#include <QString>
#include <chrono>

#include "base/eventpump.h"

namespace zalto {

class ProgressThrottle {
 public:
  static constexpr std::chrono::milliseconds kPeriod{100};

  // A cancel left over from before is not for this work: the flag is cleared.
  ProgressThrottle();

  // True when a text is due: none shown yet, or a period gone since the last
  // one once ahead (work known to be coming before the next chance) is added.
  [[nodiscard]] bool due(Duration ahead = Duration::zero()) const;
  // Shows text, handles the pending events and starts a new period.
  void show(const QString& text);
  // Shows text() when it is due or when now is set; text is built only then.
  template <typename Text>
  void step(Text&& text, bool now = false) {
    if (now || due()) show(text());
  }
  // True once Cancel was pressed; the flag is cleared, so it is answered once.
  [[nodiscard]] bool cancelled();

 private:
  TimePoint m_last{};
  bool m_shown = false;
};

}  // namespace zalto
