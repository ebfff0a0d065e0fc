#pragma once
// How a run asks the operator to confirm a position: the two countdown
// dialogs ("Confirm Positions"). The dialogs live with the windows; the
// program installs them here at start-up and tests install scripted ones.
// With nothing installed a confirmation is accepted at once.

#include <QString>
#include <functional>

namespace zalto {

enum class ConfirmOutcome { Ok, Cancel };

struct ConfirmHooks {
  // The confirmation run's dialog, modal, with the sample line above the
  // text ("St @@@@ name"). Cancel also sets CancelFlag, as the dialog's
  // Cancel button does.
  std::function<ConfirmOutcome(const QString& sampleLine)> ConfirmPosition;
  // The grid-minerals dialog: the same without the sample line and without
  // a process timer of its own.
  std::function<ConfirmOutcome()> ConfirmGridPosition;
};

ConfirmHooks& confirmHooks();
void resetConfirmHooks();

// The calls the engines make: the installed dialog, or Ok.
ConfirmOutcome confirmPosition(const QString& sampleLine);
ConfirmOutcome confirmGridPosition();

}  // namespace zalto
