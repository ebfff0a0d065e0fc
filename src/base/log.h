#pragma once
// The log, the disk log, the error file and the reporting boxes.
//
// Text written with IOWriteLog collects in LogPending and is flushed into the
// log box (and the disk log when it is on) by the log timer, or at once when
// more than 500 characters are pending, so long runs of lines do not redraw the
// box line by line. The box is kept near LogWindowBufferSize characters by
// cutting 4000 characters from its top per flush.

#include <QDateTime>
#include <QFile>
#include <QString>
#include <memory>
#include <optional>

#include "base/operator.h"

namespace zalto {

// The log box as the engine sees it. The main window registers its text box;
// with none registered, flushes reach only the disk log.
class LogView {
 public:
  virtual ~LogView() = default;
  // Characters in the box, counted as plain text (a line break counts one).
  virtual qsizetype characterCount() const = 0;
  virtual void removeFirstCharacters(qsizetype count) = 0;
  // Caret to the end, empty selection, insertion font = font.
  virtual void moveCaretToEnd(const LogFont& font) = 0;
  // Inserts text (lines ended by CR LF) at the caret.
  virtual void insertText(const QString& text) = 0;
  virtual bool hasSelection() const = 0;
  // The selection (the whole text when nothing is selected) as rich text.
  virtual QString printableHtml() const = 0;
  // Applies font to the current selection; returns the selection's font.
  virtual LogFont applyFontToSelection(const LogFont& font) = 0;
  // The "Save To Disk Log" check mark follows DiskLogOn.
  virtual void setDiskLogChecked(bool checked) = 0;
  // The font the box shows at its caret (the selection's, else the one new
  // text takes), every part filled in; nullopt when the box cannot tell.
  virtual std::optional<LogFont> currentFont() const { return std::nullopt; }
};

struct LogState {
  QString LogPending;
  LogFont logFont;
  bool DiskLogOn = false;
  QString DiskLogPath;
  bool VerboseMode = false;
  bool WelcomeWritten = false;
  LogView* view = nullptr;
  std::shared_ptr<QFile> diskLog;  // open while DiskLogOn
};

LogState& logState();
void resetLogState();
void setLogView(LogView* view);

// IOWriteLog: text + CR LF to LogPending; flushes at once past 500 characters.
void IOWriteLog(const QString& text);
// Flushes LogPending into the box and the disk log.
[[nodiscard]] bool IODumpLog();
void IODumpLogFont();
// The log font at start: name only when installed (fontInstalled), size and
// bold from the settings in any case.
void IOInitLogFont(bool fontInstalled);
[[nodiscard]] bool IOLogFont();

// The disk log.
[[nodiscard]] bool IOOpenOUTFile();
void IOCloseOUTFile();
// At start with DebugMode on: <appdir>ZALTO.OUT, replaced.
[[nodiscard]] bool IOOpenDebugDiskLog();
void IOSendLog(int keyCode);
[[nodiscard]] bool IOViewLog();

[[nodiscard]] bool IOPrintSetup();
[[nodiscard]] bool IOPrintLog();

// Reports an error: error-file entry, then the box. Always answers false, so
// a caller writes `return IOMsgBox(...)`.
[[nodiscard]] bool IOMsgBox(const QString& text, int flags, const QString& title);
[[nodiscard]] bool IOWriteError(const QString& text, const QString& title);
// One error-file line (without the CR LF): line breaks in text become blanks.
QString errorFileEntry(const QDateTime& when, const QString& text, const QString& title);

[[nodiscard]] bool IOPlayWavFile(const QString& file);
int MiscMsgBoxAll(const QString& title, const QString& text);
// The help context number of a window's key in QUORVINAHLP.INI (the main
// window's, FormMAIN, when key is empty or missing; 1 without a file).
int IOGetHelpContextID(const QString& key);
// The same over the file's bytes.
int IOGetHelpContextIDFrom(const QByteArray& bytes, const QString& key);

// The welcome lines, written by the data loading the first time it runs.
void IOWriteWelcomeLines();

}  // namespace zalto
