/*
 * Keeps one process-wide LogState that ties the log box, the pending text and the disk log file
 * together. IOWriteLog appends to LogPending. IODumpLog moves that text to the registered LogView,
 * then to the disk log when it is on; on a disk failure, abandonDiskLog closes the file and clears
 * DiskLogOn. IOOpenOUTFile and IOOpenDebugDiskLog open the disk log through openDiskLog, which
 * first closes any previous file. Errors are appended to an error file per entry and then shown in
 * the operator's box, and help context numbers are read from an initialization file with IniFile.
 */
#include "base/log.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <exception>

#include "base/appdir.h"
#include "base/failure.h"
#include "base/filedialogs.h"
#include "base/inifile.h"
#include "base/numberforms.h"
#include "base/processstate.h"
#include "base/seams.h"
#include "base/settingvalues.h"

namespace zalto {

namespace {

// IOWriteLog flushes once LogPending passes this many characters, counting the CR LF each line
// adds.
constexpr qsizetype kFlushThreshold = 500;
constexpr qsizetype kTrimCharacters = 4000;

const QString kCrLf = QStringLiteral("\r\n");
const QString kWindowsDefaultViewer = QStringLiteral("NOTEPAD.EXE");

// The suite's text files are single-byte; characters beyond Latin-1 cannot be
// represented there and become "?".
QByteArray fileBytes(const QString& text) { return text.toLatin1(); }

void setDiskLogCheck(bool checked) {
  if (LogView* view = logState().view) view->setDiskLogChecked(checked);
}

// Writes straight through to the file: a disk full must show at the write that
// caused it, not at some later close.
bool writeDiskLog(const QByteArray& bytes, QString* error) {
  QFile* file = logState().diskLog.get();
  if (!file || !file->isOpen()) {
    if (error) *error = QStringLiteral("The disk log file is not open");
    return false;
  }
  if (file->write(bytes) != bytes.size() || !file->flush()) {
    if (error) *error = file->errorString();
    return false;
  }
  return true;
}

void closeDiskLogFile() {
  LogState& s = logState();
  if (s.diskLog) s.diskLog->close();
  s.diskLog.reset();
}

// A disk log that can no longer be written is switched off, so the operator is
// told once instead of on every log-timer tick.
bool abandonDiskLog(const QString& error, const QString& title) {
  LogState& s = logState();
  closeDiskLogFile();
  // DiskLogPath is left as it is, so the box can name the file and IOViewLog can still copy it.
  s.DiskLogOn = false;
  setDiskLogCheck(false);
  return failError(error + kCrLf + QStringLiteral("The disk log ") + s.DiskLogPath +
                       QStringLiteral(" has been switched off."),
                   title);
}

// Opens path as the disk log; on failure the disk log stays off.
bool openDiskLog(const QString& path, QIODevice::OpenMode mode, const QString& title) {
  LogState& s = logState();
  closeDiskLogFile();
  // DiskLogOn is cleared before the open, so a failed open leaves it off while DiskLogPath still
  // names the previous file.
  s.DiskLogOn = false;
  auto file = std::make_shared<QFile>(path);
  if (!file->open(mode)) {
    const QString error = file->errorString();
    setDiskLogCheck(false);
    return failError(error, title);
  }
  s.diskLog = std::move(file);
  s.DiskLogPath = path;
  s.DiskLogOn = true;
  setDiskLogCheck(true);
  return true;
}

QString oneLine(QString text) {
  // CR LF is replaced first so that a pair becomes one blank, not two; each lone CR or LF then
  // becomes one blank.
  text.replace(kCrLf, QStringLiteral(" "));
  text.replace(QLatin1Char('\r'), QLatin1Char(' '));
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return text;
}

}  // namespace

LogState& logState() {
  static LogState s;
  return s;
}

void resetLogState() {
  closeDiskLogFile();
  // The file is closed first, then the state, including its file pointer, is replaced with
  // defaults.
  logState() = LogState{};
}
const ProcessStateEntry g_processStateEntry{"LogState", &resetLogState};

void setLogView(LogView* view) { logState().view = view; }

void IOWriteLog(const QString& text) {
  LogState& s = logState();
  s.LogPending += text;
  s.LogPending += kCrLf;
  // With 490 characters pending, a 20-character line adds 22 with its CR LF, making 512, which is
  // past 500, so it is flushed at once.
  if (s.LogPending.size() > kFlushThreshold) (void)IODumpLog();
}

bool IODumpLog() {
  LogState& s = logState();
  if (s.LogPending.isEmpty()) return true;

  if (LogView* view = s.view) {
    try {
      // The check runs before inserting, so after a flush the box may exceed LogWindowBufferSize
      // until the next flush cuts its top.
      if (view->characterCount() > settings().LogWindowBufferSize)
        view->removeFirstCharacters(kTrimCharacters);
      // The font is set before inserting so the new text takes the log font, and again afterwards
      // so the caret waits at the end for the next flush.
      IODumpLogFont();
      view->insertText(s.LogPending);
      IODumpLogFont();
    } catch (const std::exception& e) {
      // The text stays pending and goes out with the next flush.
      theOperator().resetPointer();
      return failError(QString::fromLocal8Bit(e.what()), QStringLiteral("IODumpLog"));
    } catch (...) {
      theOperator().resetPointer();
      return failError(QStringLiteral("Unknown error"), QStringLiteral("IODumpLog"));
    }
  }

  // The disk log gets the text only after the box took it without an exception; a box failure
  // returns early, and the disk log sees that text at the next flush.
  if (s.DiskLogOn) {
    QString error;
    if (!writeDiskLog(fileBytes(s.LogPending), &error)) {
      // The box has the text already: keeping it pending would insert it twice.
      s.LogPending.clear();
      theOperator().resetPointer();
      return abandonDiskLog(error, QStringLiteral("IODumpLog"));
    }
  }

  s.LogPending.clear();
  return true;
}

void IODumpLogFont() {
  LogState& s = logState();
  if (s.view) s.view->moveCaretToEnd(s.logFont);
}

void IOInitLogFont(bool fontInstalled) {
  LogState& s = logState();
  if (fontInstalled) s.logFont.name = settings().LogWindowFontName;
  s.logFont.size = settings().LogWindowFontSize;
  s.logFont.bold = settings().LogWindowFontBold;
  IODumpLogFont();
}

bool IOLogFont() {
  LogState& s = logState();
  // The dialog opens on the font the log shows, not on a setting whose font
  // may not be installed.
  const std::optional<LogFont> shown = s.view ? s.view->currentFont() : std::nullopt;
  const std::optional<LogFont> chosen = theOperator().fontDialog(shown ? *shown : s.logFont);
  if (!chosen) return false;
  // With a box present, the stored font is the one the selection ended up with rather than the one
  // asked for.
  LogFont result = s.view ? s.view->applyFontToSelection(*chosen) : *chosen;
  // An empty name from the dialog or the box keeps the previous name, so an empty name never
  // replaces the stored one here.
  if (chosen->name.isEmpty() || result.name.isEmpty()) result.name = s.logFont.name;
  s.logFont = result;
  return true;
}

bool IOOpenOUTFile() {
  const std::optional<QString> chosen = IOGetFileName(0, QStringLiteral("OUT"), QString());
  if (!chosen) return false;
  const QString& path = *chosen;

  // Append is the default, so a new file or a No answer keeps existing content. Yes switches to
  // Truncate, and Cancel or closing the box returns false.
  QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Append;
  if (QFileInfo::exists(path)) {
    const int answer = theOperator().msgBox(
        QStringLiteral("Output File: ") + kCrLf + path + kCrLf +
            QStringLiteral(
                " already exists, are you sure you want to overwrite it (click No to append)?"),
        Mb::YesNoCancel + Mb::Question + Mb::DefaultButton2, QStringLiteral("IOOpenOUTFile"));
    if (answer == Answer::Yes) {
      mode = QIODevice::WriteOnly | QIODevice::Truncate;
    } else if (answer != Answer::No) {
      return false;
    }
  }
  return openDiskLog(path, mode, QStringLiteral("IOOpenOUTFile"));
}

void IOCloseOUTFile() {
  closeDiskLogFile();
  logState().DiskLogOn = false;
  setDiskLogCheck(false);
}

bool IOOpenDebugDiskLog() {
  // Every disk log that cannot be opened is reported under one title.
  return openDiskLog(shellState().ApplicationDirectory + ProgramExeName + QStringLiteral(".OUT"),
                     QIODevice::WriteOnly | QIODevice::Truncate, QStringLiteral("IOOpenOUTFile"));
}

void IOSendLog(int keyCode) {
  if (!logState().DiskLogOn) return;
  // Only the low byte of keyCode is written; Enter (13) also gets a LF, so lines in the file end
  // in CR LF.
  QByteArray bytes(1, static_cast<char>(keyCode & 0xff));
  if (keyCode == 13) bytes.append('\n');
  QString error;
  if (!writeDiskLog(bytes, &error)) (void)abandonDiskLog(error, QStringLiteral("IOSendLog"));
}

bool IOViewLog() {
  const QString title = QStringLiteral("IOViewLog");
  LogState& s = logState();
  if (s.DiskLogPath.isEmpty())
    return failWarning(QStringLiteral("There is no current disk log file"), title);

  const QString viewer = settings().FileViewer;
  auto viewerFailure = [&](const QString& description) {
    return failError(description + kCrLf +
                         QStringLiteral("Make sure that the file viewer executable ") + viewer +
                         QStringLiteral(", is correctly specified."),
                     title);
  };

  // The disk log is closed for the copy so everything written so far is in it.
  const bool wasOpen = s.DiskLogOn;
  // Closing leaves DiskLogOn set, so the reopen below restores the same state unless it fails.
  if (wasOpen) closeDiskLogFile();

  const QString copyPath =
      QDir::cleanPath(settings().UserDataDirectory + QStringLiteral("/temp.out"));
  QString copyError;
  bool copied = true;
  // An old temp.out that cannot be deleted stops the copy, since QFile::copy does not overwrite an
  // existing file.
  if (QFile::exists(copyPath) && !QFile::remove(copyPath)) {
    copied = false;
    copyError = QStringLiteral("Cannot replace ") + copyPath;
  }
  if (copied) {
    QFile source(s.DiskLogPath);
    if (!source.copy(copyPath)) {
      copied = false;
      copyError = source.errorString();
    }
  }

  // The log is reopened for appending even when the copy failed, and before any viewer box is
  // shown.
  if (wasOpen) {
    auto file = std::make_shared<QFile>(s.DiskLogPath);
    if (file->open(QIODevice::WriteOnly | QIODevice::Append)) {
      s.diskLog = std::move(file);
    } else {
      const QString error = file->errorString();
      s.DiskLogOn = false;
      setDiskLogCheck(false);
      (void)failError(error, title);
    }
  }

  if (!copied) return viewerFailure(copyError);

  QStringList arguments = splitCommandLine(viewer);
  if (arguments.isEmpty()) return viewerFailure(QStringLiteral("No file viewer is specified"));
  QString program = arguments.takeFirst();
  // The suite's default viewer exists only on the system it comes from; here
  // the copy then opens in the desktop's own viewer for text files.
  if (program.compare(kWindowsDefaultViewer, Qt::CaseInsensitive) == 0 &&
      QStandardPaths::findExecutable(program).isEmpty()) {
    program = QStringLiteral("xdg-open");
    arguments.clear();
  }
  arguments.append(copyPath);
  QString launchError;
  if (!theLauncher().startDetached(program, arguments, &launchError))
    return viewerFailure(launchError);
  return true;
}

bool IOPrintSetup() { return theOperator().printSetupDialog(); }

bool IOPrintLog() {
  const QString title = QStringLiteral("IOPrintLog");
  LogView* view = logState().view;
  // No box, or a box with no text, is only a warning.
  if (!view || view->characterCount() <= 0)
    return failWarning(QStringLiteral("No text in log window to print"), title);

  return printDocumentOrFail(view->printableHtml(), view->hasSelection(), title);
}

QString errorFileEntry(const QDateTime& when, const QString& text, const QString& title) {
  // QLocale::c keeps the AM/PM marker and digits fixed whatever the user's locale.
  return QLocale::c().toString(when, QStringLiteral("M/d/yyyy h:mm:ss AP")) +
         QStringLiteral(", Program: ") + ProgramExeName + QStringLiteral(", Error: ") +
         oneLine(text) + QStringLiteral(", Procedure: ") + oneLine(title);
}

bool IOWriteError(const QString& text, const QString& title) {
  // Opened and closed per entry so the suite's other programs can append too.
  QFile file(shellState().ApplicationDirectory + QStringLiteral("QUORVINA.ERR"));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
    return failError(file.errorString(), QStringLiteral("IOWriteError"));
  const QByteArray line = fileBytes(errorFileEntry(theWallClock().now(), text, title) + kCrLf);
  if (file.write(line) != line.size() || !file.flush()) {
    const QString error = file.errorString();
    file.close();
    return failError(error, QStringLiteral("IOWriteError"));
  }
  file.close();
  return true;
}

bool IOMsgBox(const QString& text, int flags, const QString& title) {
  // An error file that cannot be written must not swallow the error itself:
  // its own box comes first, then the original one.
  (void)IOWriteError(text, title);
  theOperator().msgBox(text, flags, title);
  return false;
}

bool IOPlayWavFile(const QString& file) {
  const QString trimmed = file.trimmed();
  // A blank name plays nothing and counts as success.
  if (trimmed.isEmpty()) return true;
  QString error;
  if (!theOperator().playSound(trimmed, &error))
    return failWarning(
        QStringLiteral("The play sound function was unable to play the .WAV file ") + file,
        QStringLiteral("IOPlayWavFile"));
  return true;
}

int MiscMsgBoxAll(const QString& title, const QString& text) {
  return theOperator().msgBoxAll(title, text);
}

namespace {

int helpContextId(const IniFile& ini, const QString& key) {
  // The FormMAIN number (default 1) becomes the fallback for key, so a missing key gives the main
  // window's number and a missing FormMAIN gives 1. A value such as abc gives 0 by the
  // leading-integer rule.
  long long value = ini.integer(ProgramExeName, QStringLiteral("FormMAIN"), 1);
  if (!key.isEmpty()) value = ini.integer(ProgramExeName, key, value);
  return static_cast<int>(value);
}

}  // namespace

int IOGetHelpContextID(const QString& key) {
  const QString path = shellState().ApplicationDirectory + QStringLiteral("QUORVINAHLP.INI");
  // A missing file is not an error: 1 comes back without a box, unlike a file that exists but
  // cannot be read.
  if (!QFileInfo::exists(path)) return 1;
  const std::optional<IniFile> ini = IniFile::load(path);
  if (!ini) {
    (void)failError(QStringLiteral("Cannot read ") + path, QStringLiteral("IOGetHelpContextID"));
    return 1;
  }
  return helpContextId(*ini, key);
}

int IOGetHelpContextIDFrom(const QByteArray& bytes, const QString& key) {
  return helpContextId(IniFile::fromBytes(bytes), key);
}

void IOWriteWelcomeLines() {
  LogState& s = logState();
  // WelcomeWritten is set before the writes, so the lines appear once until resetLogState clears
  // it.
  if (s.WelcomeWritten) return;
  s.WelcomeWritten = true;
  // DebugMode adds one blank line ahead of the welcome.
  if (settings().DebugMode) IOWriteLog(QString());
  IOWriteLog(QStringLiteral("Welcome to ") + ProgramExeName +
             QStringLiteral(", Quorvina for Linux, 64-bit Edition v. ") +
             signBlank(ProgramVersion));
  IOWriteLog(QString());
  IOWriteLog(QStringLiteral("Press the F1 key in any window for context sensitive help"));
  IOWriteLog(QString());
}

}  // namespace zalto
