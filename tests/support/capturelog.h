#pragma once
// A log box that keeps everything flushed into it, for tests that read what
// an operation wrote to the log. Registered for its lifetime.

#include <QString>

#include "base/log.h"

namespace zalto::test {

class CapturedLog final : public LogView {
 public:
  CapturedLog() { setLogView(this); }
  ~CapturedLog() override { setLogView(nullptr); }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;

  // Everything written so far: what was flushed, then what is pending.
  QString all() const { return text + logState().LogPending; }

  qsizetype characterCount() const override { return text.size(); }
  void removeFirstCharacters(qsizetype) override {}  // keeps everything
  void moveCaretToEnd(const LogFont&) override {}
  void insertText(const QString& t) override { text += t; }
  bool hasSelection() const override { return false; }
  QString printableHtml() const override { return text; }
  LogFont applyFontToSelection(const LogFont& font) override { return font; }
  void setDiskLogChecked(bool) override {}

  QString text;
};

}  // namespace zalto::test
