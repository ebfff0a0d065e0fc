#pragma once
// The log box of the main window as the log engine sees it.

#include <functional>

#include "base/log.h"

class QPlainTextEdit;
class QTextCharFormat;

namespace zalto {

// Works on a QPlainTextEdit owned by the window. Undo/redo is switched off on the
// document: the log only grows at its end and is cut at its top, and an undo
// stack would keep every cut text alive.
class TextLogView final : public LogView {
 public:
  explicit TextLogView(QPlainTextEdit* edit);

  // Called with the new state of the "Save To Disk Log" check mark.
  void setDiskLogCheckHandler(std::function<void(bool)> handler) {
    m_diskLogCheckHandler = std::move(handler);
  }

  qsizetype characterCount() const override;
  void removeFirstCharacters(qsizetype count) override;
  void moveCaretToEnd(const LogFont& font) override;
  void insertText(const QString& text) override;
  bool hasSelection() const override;
  QString printableHtml() const override;
  LogFont applyFontToSelection(const LogFont& font) override;
  void setDiskLogChecked(bool checked) override;
  std::optional<LogFont> currentFont() const override;

  QPlainTextEdit* edit() const { return m_edit; }

  // The character format that carries font; an empty name leaves the family
  // of base unchanged.
  static QTextCharFormat charFormat(const LogFont& font, const QTextCharFormat& base);
  static LogFont logFont(const QTextCharFormat& format);

 private:
  QPlainTextEdit* m_edit;
  std::function<void(bool)> m_diskLogCheckHandler;
};

}  // namespace zalto
