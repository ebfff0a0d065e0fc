/*
 * Implements the scripted test operator. Each dialog call first records its request, then takes
 * the next answer from that dialog's own queue. An empty queue adds a test failure and returns a
 * neutral fallback (Cancel, no value, false or Cancelled), so the test runs on and reports the
 * gap. stagePrompt goes through msgBox and only relabels the record.
 */
#include "fakeoperator.h"

#include <gtest/gtest.h>

namespace zalto::test {

namespace {
// Pops the front of the queue. On an empty queue it reports "unscripted" plus what was asked, and
// returns the fallback.
template <typename T>
T take(std::deque<T>& script, const char* what, T fallback) {
  if (script.empty()) {
    ADD_FAILURE() << "unscripted " << what;
    return fallback;
  }
  T v = std::move(script.front());
  script.pop_front();
  return v;
}
}  // namespace

int FakeOperator::msgBox(const QString& text, int flags, const QString& title) {
  boxes.push_back({RecordedBox::Kind::Msg, title, text, flags});
  // The hook runs after the box is recorded and before any answer is taken, so it finds the box at
  // the back of boxes.
  if (onMsgBox) onMsgBox(boxes.back());
  // OK-only boxes need no script and always answer Ok. Any other button set uses up one scripted
  // answer, and the failure text quotes the question.
  if ((flags & Mb::ButtonMask) == Mb::OkOnly) return Answer::Ok;
  return take(answers, qPrintable(QStringLiteral("question \"%1\" titled \"%2\"").arg(text, title)),
              int(Answer::Cancel));
}

int FakeOperator::stagePrompt(const QString& text, int flags, const QString& title) {
  const int answer = msgBox(text, flags, title);
  // msgBox always pushes exactly one box, so back() is this prompt; the hook has already seen it
  // as kind Msg.
  boxes.back().kind = RecordedBox::Kind::StagePrompt;
  return answer;
}

int FakeOperator::msgBoxAll(const QString& title, const QString& text) {
  boxes.push_back({RecordedBox::Kind::MsgAll, title, text, 0});
  // Shares the answers queue with questions, in call order, and records flags 0.
  return take(answers, "MsgBoxAll question", int(Answer::Cancel));
}

std::optional<QString> FakeOperator::inputBox(const QString&, const QString&, const QString&) {
  ++inputRequests;
  return take(inputs, "input box", std::optional<QString>{});
}

std::optional<QString> FakeOperator::passwordBox(const QString& text, const QString& title) {
  passwordRequests.push_back({RecordedBox::Kind::Msg, title, text, 0});
  return take(passwords, "password box", std::optional<QString>{});
}

std::optional<QString> FakeOperator::fileDialog(const FileDialogRequest& request) {
  fileRequests.push_back(request);
  return take(files, "file dialog", std::optional<QString>{});
}

std::optional<LogFont> FakeOperator::fontDialog(const LogFont& initial) {
  fontRequests.push_back(initial);
  return take(fonts, "font dialog", std::optional<LogFont>{});
}

bool FakeOperator::printSetupDialog() {
  ++printSetupRequests;
  return take(printSetups, "printer set-up dialog", false);
}

PrintOutcome FakeOperator::printDocument(const QString& html, bool selectionPreselected,
                                         QString* error) {
  printSelectionPreselected.push_back(selectionPreselected);
  const PrintOutcome outcome = take(prints, "print dialog", PrintOutcome::Cancelled);
  // Only a printed outcome keeps the HTML. A failure fills error only when a pointer is given.
  if (outcome == PrintOutcome::Printed) printed.push_back(html);
  if (outcome == PrintOutcome::Failed && error) *error = QStringLiteral("printer failed");
  return outcome;
}

bool FakeOperator::playSound(const QString& path, QString* error) {
  sounds.push_back(path);
  // The path is recorded even when playback is set to fail.
  if (soundFails) {
    if (error) *error = QStringLiteral("no audio");
    return false;
  }
  return true;
}

std::vector<QString> FakeOperator::texts() const {
  std::vector<QString> out;
  for (const auto& b : boxes) out.push_back(b.text);
  return out;
}

}  // namespace zalto::test
