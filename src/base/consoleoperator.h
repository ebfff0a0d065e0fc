#pragma once
// An operator for runs without windows (setting up an application
// directory, helper processes, benchmarks): every box is written to a stream
// as "title: text" and answered with its default button; dialogs are cancelled.

#include <cstdio>

#include "base/operator.h"

namespace zalto {

class ConsoleOperator final : public Operator {
 public:
  explicit ConsoleOperator(std::FILE* out = stderr) : m_out(out) {}
  int msgBox(const QString& text, int flags, const QString& title) override;
  int msgBoxAll(const QString& title, const QString& text) override;
  std::optional<QString> inputBox(const QString&, const QString&, const QString&) override {
    return std::nullopt;
  }
  std::optional<QString> passwordBox(const QString&, const QString&) override {
    return std::nullopt;
  }
  std::optional<QString> fileDialog(const FileDialogRequest&) override { return std::nullopt; }
  std::optional<LogFont> fontDialog(const LogFont&) override { return std::nullopt; }
  bool printSetupDialog() override { return false; }
  PrintOutcome printDocument(const QString&, bool, QString*) override {
    return PrintOutcome::Cancelled;
  }
  void pushBusyPointer() override {}
  void popBusyPointer() override {}
  void resetPointer() override {}
  bool playSound(const QString&, QString* error) override {
    if (error) *error = QStringLiteral("No sound here");
    return false;
  }
  void setClipboardText(const QString&) override {}
  void beep() override {}

  int boxes() const { return m_boxes; }

 private:
  std::FILE* m_out;
  int m_boxes = 0;
};

}  // namespace zalto
