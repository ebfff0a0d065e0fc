/*
 * Holds the process-wide confirmation dialogs and forwards a run's confirm calls to them,
 * answering Ok when a dialog is not installed; a process-state reset removes both.
 */
#include "automation/confirmhooks.h"

#include "base/processstate.h"

namespace zalto {

namespace {
ConfirmHooks g_hooks;
}  // namespace

ConfirmHooks& confirmHooks() { return g_hooks; }

void resetConfirmHooks() { g_hooks = ConfirmHooks{}; }
const ProcessStateEntry g_processStateEntry{"ConfirmHooks", &resetConfirmHooks};

ConfirmOutcome confirmPosition(const QString& sampleLine) {
  return g_hooks.ConfirmPosition ? g_hooks.ConfirmPosition(sampleLine) : ConfirmOutcome::Ok;
}

ConfirmOutcome confirmGridPosition() {
  return g_hooks.ConfirmGridPosition ? g_hooks.ConfirmGridPosition() : ConfirmOutcome::Ok;
}

}  // namespace zalto
