#pragma once
// The operator of the tests: records every box as (title, text, flags) in
// order and answers questions from a script. A question nobody scripted fails
// the test.

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "base/operator.h"

namespace zalto::test {

struct RecordedBox {
  enum class Kind { Msg, MsgAll, StagePrompt };
  Kind kind = Kind::Msg;
  QString title;
  QString text;
  int flags = 0;
};

class FakeOperator final : public Operator {
 public:
  int msgBox(const QString& text, int flags, const QString& title) override;
  // Recorded as a message box of the kind StagePrompt.
  int stagePrompt(const QString& text, int flags, const QString& title) override;
  int msgBoxAll(const QString& title, const QString& text) override;
  std::optional<QString> inputBox(const QString& prompt, const QString& title,
                                  const QString& initial) override;
  std::optional<QString> passwordBox(const QString& text, const QString& title) override;
  std::optional<QString> fileDialog(const FileDialogRequest& request) override;
  std::optional<LogFont> fontDialog(const LogFont& initial) override;
  bool printSetupDialog() override;
  PrintOutcome printDocument(const QString& html, bool selectionPreselected,
                             QString* error) override;
  void pushBusyPointer() override {
    ++busyDepth;
    ++busyPushes;
  }
  void popBusyPointer() override { --busyDepth; }
  void resetPointer() override {
    busyDepth = 0;
    ++pointerResets;
  }
  bool playSound(const QString& path, QString* error) override;
  void setClipboardText(const QString& text) override { clipboard = text; }
  void beep() override { ++beeps; }

  // Scripts: answers are taken in order.
  std::deque<int> answers;                       // questions and MsgBoxAll
  std::deque<std::optional<QString>> inputs;     // input boxes
  std::deque<std::optional<QString>> files;      // file dialogs
  std::deque<std::optional<QString>> passwords;  // password boxes
  std::deque<std::optional<LogFont>> fonts;      // font dialogs
  std::deque<bool> printSetups;                  // printer set-up dialogs
  std::deque<PrintOutcome> prints;               // print dialogs

  // Called with each message box as it is shown (what holds at that moment).
  std::function<void(const RecordedBox&)> onMsgBox;

  // Records.
  std::vector<RecordedBox> boxes;
  std::vector<FileDialogRequest> fileRequests;
  std::vector<LogFont> fontRequests;
  std::vector<QString> printed;
  std::vector<bool> printSelectionPreselected;
  std::vector<QString> sounds;
  QString clipboard;
  int busyDepth = 0;
  int busyPushes = 0;
  int pointerResets = 0;
  int beeps = 0;
  bool soundFails = false;
  int inputRequests = 0;
  std::vector<RecordedBox> passwordRequests;  // (title, text) of each password box
  int printSetupRequests = 0;

  // The texts of the boxes, for compact assertions.
  std::vector<QString> texts() const;
};

}  // namespace zalto::test
