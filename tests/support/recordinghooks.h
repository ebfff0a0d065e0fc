/*
 * Test doubles for the start-up and shutdown sequence. RecordingHooks appends each hook's name to
 * calls and returns false only for the hook whose recorded text equals failing; TransactionUnload
 * and RealTimeFaraday record their argument in parentheses. RecordingView appends its own entries
 * to a list it borrows. Handing the view the hooks' calls list puts both kinds of call in one
 * sequence, so a test can check how hook steps and view calls interleave.
 */
#pragma once
// Start-up hooks and a shell view that record the order of calls; any step
// can be made to fail.

#include <QString>
#include <QStringList>

#include "app/startup.h"

namespace zalto::test {

class RecordingHooks : public StartupHooks {
 public:
  QStringList calls;
  // Matched against the whole recorded text, so a step with an argument fails only when failing
  // includes that argument, e.g. "TransactionUnload(x)".
  QString failing;  // the step that fails, by name

  // The name is recorded before the result is decided, so the failing step itself still appears in
  // calls.
  bool step(const QString& name) {
    calls << name;
    return name != failing;
  }
  bool InitFiles() override { return step(QStringLiteral("InitFiles")); }
  bool InitINI() override { return step(QStringLiteral("InitINI")); }
  bool InitData() override { return step(QStringLiteral("InitData")); }
  bool RecalbLoadCrystalMotorPositions() override {
    return step(QStringLiteral("RecalbLoadCrystalMotorPositions"));
  }
  bool RealTimeInitInterface() override { return step(QStringLiteral("RealTimeInitInterface")); }
  bool RealTimeImageInit() override { return step(QStringLiteral("RealTimeImageInit")); }
  bool RealTimeSetDefaultState() override {
    return step(QStringLiteral("RealTimeSetDefaultState"));
  }
  bool RecalbConfirmCrystalMotorPositions() override {
    return step(QStringLiteral("RecalbConfirmCrystalMotorPositions"));
  }
  bool RecalbSaveCrystalMotorPositions() override {
    return step(QStringLiteral("RecalbSaveCrystalMotorPositions"));
  }
  bool TransactionUnload(const QString& caller) override {
    return step(QStringLiteral("TransactionUnload(%1)").arg(caller));
  }
  bool RecalbSaveCrystalMotorPositionsAtExit() override {
    return step(QStringLiteral("RecalbSaveCrystalMotorPositionsAtExit"));
  }
  bool RealTimeFaraday(FaradayMode mode) override {
    // Recorded as the enum's integer value, so tests expect text such as "RealTimeFaraday(1)"
    // rather than a mode name.
    return step(QStringLiteral("RealTimeFaraday(%1)").arg(static_cast<int>(mode)));
  }
  bool RealTimeCloseInterface() override { return step(QStringLiteral("RealTimeCloseInterface")); }
  bool RealTimeImageClose() override { return step(QStringLiteral("RealTimeImageClose")); }
};

class RecordingView : public ShellView {
 public:
  // Keeps a reference to the list, so that list must outlive the view.
  explicit RecordingView(QStringList& calls) : m_calls(calls) {}
  void showAndProcessEvents() override { m_calls << QStringLiteral("show"); }
  void startTimers(int logMs, int positionMs) override {
    m_calls << QStringLiteral("startTimers(%1,%2)").arg(logMs).arg(positionMs);
  }
  void setPositionFontSize(int points) override {
    m_calls << QStringLiteral("positionFont(%1)").arg(points);
  }
  void setStageMenusEnabled(bool enabled) override {
    m_calls << QStringLiteral("stageMenus(%1)").arg(enabled);
  }
  void stopPositionAndProcessTimers() override { m_calls << QStringLiteral("stopTimers"); }
  void stopLogTimer() override { m_calls << QStringLiteral("stopLogTimer"); }

 private:
  QStringList& m_calls;
};

}  // namespace zalto::test
