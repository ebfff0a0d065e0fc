/*
 * Drives the log window, disk log, error file and related helpers through a fake log view and the
 * shell fixture's recorded dialogs, launcher and settings. IOWriteLog appends lines with CRLF
 * endings to the shared pending text in logState() and flushes on its own once that text passes
 * 500 characters. IODumpLog trims the view when needed, moves the caret with the log font, inserts
 * the batch and copies it to the disk log when one is open. IOOpenDebugDiskLog, IOOpenOUTFile and
 * IOCloseOUTFile switch that disk log and the view's check mark. IOViewLog and IOPrintLog work
 * from the disk log's path and the view's text.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <stdexcept>

#include "base/appdir.h"
#include "base/log.h"
#include "config/settingsreader.h"
#include "shellfixture.h"

namespace zalto::test {
namespace {

// A log box over a plain string: line ends are stored as one "\n" so that a
// line break counts one character, as in the real box.
class FakeLogView final : public LogView {
 public:
  qsizetype characterCount() const override { return text.size(); }
  // Records the cut as "remove N", so tests can check both its size and where it falls among the
  // other view calls.
  void removeFirstCharacters(qsizetype count) override {
    events.push_back(QStringLiteral("remove %1").arg(count));
    text.remove(0, count);
  }
  // Logs "font" and keeps the font without moving anything; inserts always append at the end here,
  // so only the font and the call order matter.
  void moveCaretToEnd(const LogFont& font) override {
    events.push_back(QStringLiteral("font"));
    caretFonts.push_back(font);
  }
  // Throws before recording anything when insertFails is set, so a failed insert leaves no event,
  // no stored insert and no text. Otherwise the raw batch goes to inserts and a CRLF-folded copy
  // to text.
  void insertText(const QString& t) override {
    if (insertFails) throw std::runtime_error("The rich-text box refused the text");
    events.push_back(QStringLiteral("insert"));
    inserts.push_back(t);
    QString lines = t;
    text += lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  }
  bool hasSelection() const override { return selected; }
  // Wraps the current text in one paragraph, which the print test expects verbatim.
  QString printableHtml() const override { return QStringLiteral("<p>") + text + "</p>"; }
  // Echoes the requested font back as the one applied, and records the request.
  LogFont applyFontToSelection(const LogFont& font) override {
    selectionFonts.push_back(font);
    return font;
  }
  // Records each change of the check mark in order, so tests see both the switch on and the switch
  // off.
  void setDiskLogChecked(bool checked) override { checks.push_back(checked); }

  // The box contents with line breaks folded; tests may preset it to start from an already full
  // box.
  QString text;
  bool selected = false;
  bool insertFails = false;
  // Ordered names of the calls that change the box: remove, font and insert.
  QStringList events;
  QStringList inserts;
  std::vector<LogFont> caretFonts;
  std::vector<LogFont> selectionFonts;
  std::vector<bool> checks;
};

// Reads a whole file, or returns the "<missing>" marker if the file cannot be opened, so a missing
// file never compares equal to expected contents, empty contents included.
QByteArray fileBytes(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
  return f.readAll();
}

class LogTest : public ShellFixture {
 protected:
  // Installs the fake view after the base set-up so every log call in a test reaches it; tests
  // that want no view clear it themselves.
  void SetUp() override {
    ShellFixture::SetUp();
    setLogView(&view);
  }
  // Both files sit in the application directory: the debug log is the file IOOpenDebugDiskLog
  // opens, and the error file is the one IOWriteError appends to.
  QString debugLogPath() const { return appPath(QStringLiteral("ZALTO.OUT")); }
  QString errorFilePath() const { return appPath(QStringLiteral("QUORVINA.ERR")); }

  FakeLogView view;
};

// ---- Batching and trimming ----

struct BatchCase {
  // Lines written, characters in each line, and how many inserts must already have happened before
  // the explicit flush.
  int lines;
  int length;
  int insertsBeforeTick;
};

class LogBatchTest : public LogTest, public ::testing::WithParamInterface<BatchCase> {};

// Each line uses its own letter, so the joined inserts check order as well as content. The pending
// length counts the two CRLF characters of every line.
TEST_P(LogBatchTest, PendingTextFlushesPastFiveHundredCharacters) {
  const BatchCase c = GetParam();
  QString expected;
  for (int i = 0; i < c.lines; ++i) {
    const QString line = QString(c.length, QChar(u'a' + i));
    IOWriteLog(line);
    expected += line + "\r\n";
  }
  EXPECT_EQ(view.inserts.size(), c.insertsBeforeTick);
  ASSERT_TRUE(IODumpLog());
  EXPECT_EQ(view.inserts.join(QString()), expected);
  // A batch that flushed on its own leaves nothing for IODumpLog, so the count is one either way.
  EXPECT_EQ(view.inserts.size(), 1) << "one insertion per batch";
  EXPECT_TRUE(logState().LogPending.isEmpty());
}

// Pending length is lines × (length + 2): 10 × 22 = 220 waits, 600 + 2 flushes at once, 498 + 2 =
// 500 stays pending, and 499 + 2 = 501 crosses the limit.
INSTANTIATE_TEST_SUITE_P(Log, LogBatchTest,
                         ::testing::Values(BatchCase{10, 20, 0},    // ten short lines wait
                                           BatchCase{1, 600, 1},    // a long line goes at once
                                           BatchCase{1, 498, 0},    // 500 pending: not more
                                           BatchCase{1, 499, 1}));  // 501 pending

// An empty string is not skipped: it adds a bare CRLF to the pending text.
TEST_F(LogTest, EmptyTextWritesAnEmptyLine) {
  IOWriteLog(QString());
  EXPECT_EQ(logState().LogPending, QStringLiteral("\r\n"));
}

// With nothing pending, the flush succeeds without trimming, moving the caret or inserting.
TEST_F(LogTest, FlushWithNothingPendingTouchesNothing) {
  EXPECT_TRUE(IODumpLog());
  EXPECT_TRUE(view.events.isEmpty());
}

struct TrimCase {
  // Characters already in the box, and the view calls the flush must make, in order.
  int boxCharacters;
  QStringList events;
};

class LogTrimTest : public LogTest, public ::testing::WithParamInterface<TrimCase> {};

// The box is filled with a repeating A to Z run, so the remaining text shows exactly where the cut
// fell.
TEST_P(LogTrimTest, OneCutOfFourThousandFromTheTopBeforeAppending) {
  const TrimCase c = GetParam();
  settings().LogWindowBufferSize = 32000;
  QString before;
  for (int i = 0; i < c.boxCharacters; ++i) before += QChar(u'A' + i % 26);
  view.text = before;
  IOWriteLog(QStringLiteral("next"));
  ASSERT_TRUE(IODumpLog());
  // With a limit of 32000, a box holding exactly that many characters is not trimmed. One
  // character more triggers a single 4000-character cut from the top, and so does 50000. The cut
  // comes before the caret move, and the font is applied both before and after the insert.
  EXPECT_EQ(view.events, c.events);
  // Only the trimming cases have four events, and they always cut 4000.
  const qsizetype cut = c.events.size() == 4 ? 4000 : 0;
  EXPECT_EQ(view.text, before.mid(cut) + "next\n");
}

INSTANTIATE_TEST_SUITE_P(
    Log, LogTrimTest,
    ::testing::Values(TrimCase{32000, {"font", "insert", "font"}},
                      TrimCase{32001, {"remove 4000", "font", "insert", "font"}},
                      // Whatever the excess, one cut per flush.
                      TrimCase{50000, {"remove 4000", "font", "insert", "font"}}));

// The fake throws, and IODumpLog catches it: it shows the exception's message under its own title,
// resets the pointer, returns false and keeps the pending text, so the next flush delivers it.
TEST_F(LogTest, FailedInsertKeepsTheTextForTheNextFlush) {
  IOWriteLog(QStringLiteral("kept"));
  view.insertFails = true;
  // With a busy depth of two, a single pointer reset is still expected.
  op.busyDepth = 2;
  EXPECT_FALSE(IODumpLog());
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("IODumpLog"));
  EXPECT_EQ(op.boxes[0].text, QStringLiteral("The rich-text box refused the text"));
  EXPECT_EQ(op.boxes[0].flags, 16);
  EXPECT_EQ(op.pointerResets, 1);
  EXPECT_EQ(logState().LogPending, QStringLiteral("kept\r\n"));

  view.insertFails = false;
  EXPECT_TRUE(IODumpLog());
  EXPECT_EQ(view.text, QStringLiteral("kept\n"));
}

TEST_F(LogTest, WithoutABoxFlushesReachOnlyTheDiskLog) {
  // With no view, the flush still writes the disk log and clears the pending text; the closed file
  // holds exactly the line and its CRLF.
  setLogView(nullptr);
  ASSERT_TRUE(IOOpenDebugDiskLog());
  IOWriteLog(QStringLiteral("only on disk"));
  EXPECT_TRUE(IODumpLog());
  EXPECT_TRUE(logState().LogPending.isEmpty());
  IOCloseOUTFile();
  EXPECT_EQ(fileBytes(debugLogPath()), QByteArray("only on disk\r\n"));
  EXPECT_TRUE(view.events.isEmpty());
}

// ---- Log font ----

TEST_F(LogTest, InitialFontTakesTheNameOnlyWhenInstalled) {
  // The argument decides whether the settings' name replaces the current one. Size and bold come
  // from the settings either way, and the resulting font is also applied at the caret.
  settings().LogWindowFontName = QStringLiteral("Courier New");
  settings().LogWindowFontSize = 12;
  settings().LogWindowFontBold = true;
  logState().logFont.name = QStringLiteral("Monospace");

  IOInitLogFont(false);
  EXPECT_EQ(logState().logFont, (LogFont{"Monospace", 12, true}));
  IOInitLogFont(true);
  EXPECT_EQ(logState().logFont, (LogFont{"Courier New", 12, true}));
  ASSERT_FALSE(view.caretFonts.empty());
  EXPECT_EQ(view.caretFonts.back(), logState().logFont);
}

TEST_F(LogTest, LogFontDialogCancelChangesNothing) {
  logState().logFont = LogFont{"Courier New", 10, true};
  // A null entry in the fixture's font queue acts as a cancelled font dialog.
  op.fonts.push_back(std::nullopt);
  // Cancelling returns false without a box and applies nothing, though the dialog was still
  // offered the current log font.
  EXPECT_FALSE(IOLogFont());
  EXPECT_TRUE(op.boxes.empty());
  ASSERT_EQ(op.fontRequests.size(), 1u);
  EXPECT_EQ(op.fontRequests[0], (LogFont{"Courier New", 10, true}));
  EXPECT_TRUE(view.selectionFonts.empty());
  EXPECT_EQ(logState().logFont, (LogFont{"Courier New", 10, true}));
}

TEST_F(LogTest, LogFontDialogChoiceGoesToSelectionAndLogFont) {
  logState().logFont = LogFont{"Courier New", 10, true};
  // Two dialog answers are queued for the two calls below and are taken in order.
  op.fonts.push_back(LogFont{"DejaVu Sans Mono", 14, false, true, true, false});
  op.fonts.push_back(LogFont{"", 9, true});
  ASSERT_TRUE(IOLogFont());
  EXPECT_EQ(view.selectionFonts.back(),
            (LogFont{"DejaVu Sans Mono", 14, false, true, true, false}));
  EXPECT_EQ(logState().logFont, (LogFont{"DejaVu Sans Mono", 14, false, true, true, false}));

  // No name chosen: the name stays.
  ASSERT_TRUE(IOLogFont());
  // An empty name keeps the current name. Everything else comes from the choice, including the
  // trailing flags left at their defaults.
  EXPECT_EQ(logState().logFont, (LogFont{"DejaVu Sans Mono", 9, true}));
}

// ---- Disk log ----

TEST_F(LogTest, DiskLogHoldsTheFlushedTextAndTypedCharacters) {
  // The older contents are replaced when the debug log opens: the final bytes begin with the first
  // new line.
  writeFile(debugLogPath(), "from an earlier run\r\n");
  ASSERT_TRUE(IOOpenDebugDiskLog());
  EXPECT_TRUE(logState().DiskLogOn);
  EXPECT_EQ(logState().DiskLogPath, debugLogPath());
  EXPECT_EQ(view.checks, std::vector<bool>{true});

  IOWriteLog(QStringLiteral("first"));
  IOWriteLog(QString());
  IOWriteLog(QStringLiteral("second"));
  ASSERT_TRUE(IODumpLog());
  // Typed keys go straight to the disk log, with key 13 written as CRLF, so 'o', 'k', 13 adds
  // "ok\r\n" between the two flushed batches.
  for (int key : {int('o'), int('k'), 13}) IOSendLog(key);
  IOWriteLog(QStringLiteral("third"));
  ASSERT_TRUE(IODumpLog());
  IOCloseOUTFile();
  IOSendLog('x');  // off: nothing written

  EXPECT_EQ(fileBytes(debugLogPath()), QByteArray("first\r\n\r\nsecond\r\nok\r\nthird\r\n"));
  EXPECT_FALSE(logState().DiskLogOn);
  EXPECT_EQ(logState().DiskLogPath, debugLogPath()) << "kept for View Disk Log";
  // Opening sets the check mark and closing clears it, one record each.
  EXPECT_EQ(view.checks, (std::vector<bool>{true, false}));
}

TEST_F(LogTest, ADiskLogThatCannotBeOpenedStaysOffUnderTheOpenTitle) {
  // A directory in the place of the file: the debug log at start, then a
  // chosen file.
  QDir(dir->path()).mkdir(QStringLiteral("ZALTO.OUT"));
  EXPECT_FALSE(IOOpenDebugDiskLog());
  QDir(dir->path()).mkdir(QStringLiteral("chosen.out"));
  op.files.push_back(dir->filePath(QStringLiteral("chosen.out")));
  // The chosen name exists as a folder, so the overwrite question is asked; answering No asks for
  // appending, and the open still fails.
  op.answers.push_back(Answer::No);  // append to the "existing" file
  EXPECT_FALSE(IOOpenOUTFile());
  const auto errors = std::count_if(op.boxes.begin(), op.boxes.end(),
                                    [](const auto& box) { return box.flags == 16; });
  // Both failures, the debug log and the chosen file, raise an error box under the IOOpenOUTFile
  // title; the question box shares that title too, since the loop checks every box.
  EXPECT_EQ(errors, 2);
  for (const auto& box : op.boxes) EXPECT_EQ(box.title, QStringLiteral("IOOpenOUTFile"));
  EXPECT_FALSE(logState().DiskLogOn);
  // Each failed open clears the check mark again.
  EXPECT_EQ(view.checks, (std::vector<bool>{false, false}));
}

TEST_F(LogTest, FailingDiskLogIsReportedOnceAndSwitchedOff) {
  // /dev/full can be opened for writing but fails every write, which gives a disk log that breaks
  // on first use.
  auto full = std::make_shared<QFile>(QStringLiteral("/dev/full"));
  ASSERT_TRUE(full->open(QIODevice::WriteOnly));
  logState().diskLog = full;
  logState().DiskLogOn = true;
  logState().DiskLogPath = QStringLiteral("/dev/full");

  IOWriteLog(QStringLiteral("one"));
  // The batch still reaches the view, so the pending text is cleared even though the flush returns
  // false. The disk log is then switched off and its path is named in the box.
  EXPECT_FALSE(IODumpLog());
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("IODumpLog"));
  EXPECT_EQ(op.boxes[0].flags, 16);
  EXPECT_TRUE(op.boxes[0].text.contains(QStringLiteral("/dev/full")));
  EXPECT_FALSE(logState().DiskLogOn);
  EXPECT_EQ(view.checks, std::vector<bool>{false});
  EXPECT_TRUE(logState().LogPending.isEmpty());

  IOWriteLog(QStringLiteral("two"));
  // With the disk log off, the next flush succeeds with no new box, and the view receives only the
  // new line.
  EXPECT_TRUE(IODumpLog());
  EXPECT_EQ(op.boxes.size(), 1u) << "reported once";
  EXPECT_EQ(view.text, QStringLiteral("one\ntwo\n")) << "never inserted twice";
}

TEST_F(LogTest, FailingTypedCharacterSwitchesTheDiskLogOff) {
  auto full = std::make_shared<QFile>(QStringLiteral("/dev/full"));
  ASSERT_TRUE(full->open(QIODevice::WriteOnly));
  logState().diskLog = full;
  logState().DiskLogOn = true;
  logState().DiskLogPath = QStringLiteral("/dev/full");
  // The first failed character switches the disk log off, so the second is not written and raises
  // no second box.
  IOSendLog('a');
  IOSendLog('b');
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("IOSendLog"));
  EXPECT_FALSE(logState().DiskLogOn);
}

struct OpenOutCase {
  int answer;  // 0: the file does not exist, no question
  bool opened;
  QByteArray contents;
};

class LogOpenOutTest : public LogTest, public ::testing::WithParamInterface<OpenOutCase> {};

// An answer of 0 creates no file and queues no answer, so no question is asked; otherwise
// "old\r\n" is written first and the answer is queued. Yes overwrites, No appends, and Cancel
// leaves the file untouched with the disk log off.
TEST_P(LogOpenOutTest, ExistingFileIsOverwrittenAppendedOrLeftAlone) {
  const OpenOutCase c = GetParam();
  const QString path = appPath(QStringLiteral("UserData/run.out"));
  if (c.answer != 0) {
    writeFile(path, "old\r\n");
    op.answers.push_back(c.answer);
  }
  op.files.push_back(path);

  EXPECT_EQ(IOOpenOUTFile(), c.opened);
  ASSERT_EQ(op.fileRequests.size(), 1u);
  EXPECT_EQ(op.fileRequests[0].kind, FileDialogRequest::Kind::Save);
  if (c.answer != 0) {
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].text,
              "Output File: \r\n" + path +
                  "\r\n already exists, are you sure you want to overwrite it (click No to "
                  "append)?");
    EXPECT_EQ(op.boxes[0].flags, 291);
    EXPECT_EQ(op.boxes[0].title, QStringLiteral("IOOpenOUTFile"));
  } else {
    EXPECT_TRUE(op.boxes.empty());
  }
  EXPECT_EQ(logState().DiskLogOn, c.opened);
  EXPECT_EQ(logState().DiskLogPath, c.opened ? path : QString());
  EXPECT_EQ(view.checks, c.opened ? std::vector<bool>{true} : std::vector<bool>{});

  // The write and flush happen in every case; after a cancel they reach only the view, which is
  // why the file keeps its old line.
  IOWriteLog(QStringLiteral("new"));
  ASSERT_TRUE(IODumpLog());
  IOCloseOUTFile();
  EXPECT_EQ(fileBytes(path), c.contents);
}

INSTANTIATE_TEST_SUITE_P(Log, LogOpenOutTest,
                         ::testing::Values(OpenOutCase{Answer::Yes, true, "new\r\n"},
                                           OpenOutCase{Answer::No, true, "old\r\nnew\r\n"},
                                           OpenOutCase{Answer::Cancel, false, "old\r\n"},
                                           OpenOutCase{0, true, "new\r\n"}));

TEST_F(LogTest, OpenOUTFileCancelledDialogIsSilent) {
  // A null file entry acts as a cancelled save dialog: no box and no disk log.
  op.files.push_back(std::nullopt);
  EXPECT_FALSE(IOOpenOUTFile());
  EXPECT_TRUE(op.boxes.empty());
  EXPECT_FALSE(logState().DiskLogOn);
}

TEST_F(LogTest, OpenOUTFileReplacesAnOpenDiskLog) {
  // Opening a second file leaves the debug log behind empty rather than missing, since fileBytes
  // would give "<missing>" for an absent file; all later text goes to the second file.
  ASSERT_TRUE(IOOpenDebugDiskLog());
  const QString path = appPath(QStringLiteral("UserData/second.out"));
  op.files.push_back(path);
  ASSERT_TRUE(IOOpenOUTFile());
  IOWriteLog(QStringLiteral("to the second"));
  ASSERT_TRUE(IODumpLog());
  IOCloseOUTFile();
  EXPECT_EQ(fileBytes(debugLogPath()), QByteArray());
  EXPECT_EQ(fileBytes(path), QByteArray("to the second\r\n"));
}

// ---- View Disk Log ----

TEST_F(LogTest, ViewLogWithoutADiskLogWarns) {
  // Without a disk log path, no copy is made and no viewer is started.
  EXPECT_FALSE(IOViewLog());
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].text, QStringLiteral("There is no current disk log file"));
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("IOViewLog"));
  EXPECT_EQ(op.boxes[0].flags, 48);
  EXPECT_TRUE(launcher.calls.empty());
}

TEST_F(LogTest, ViewLogStartsTheViewerOnACopyAndKeepsLogging) {
  // A folder name a shell would act on must reach the viewer untouched.
  const QString userData = appPath(QStringLiteral("User Data;$(touch x)"));
  QDir().mkpath(userData);
  settings().UserDataDirectory = userData;
  const QString copyPath = userData + "/temp.out";
  // The leftover copy is longer than the new contents, which shows the copy is rewritten from the
  // start rather than overlaid.
  writeFile(copyPath, "a longer copy left over from an earlier view\r\n");
  // The viewer setting is split like a command line: quoted parts keep their spaces, and the
  // copy's path goes last as its own argument.
  settings().FileViewer = QStringLiteral("\"/opt/log viewer/view\" -r --font \"Courier New\"");

  ASSERT_TRUE(IOOpenDebugDiskLog());
  IOWriteLog(QStringLiteral("before"));
  ASSERT_TRUE(IODumpLog());
  ASSERT_TRUE(IOViewLog());

  ASSERT_EQ(launcher.calls.size(), 1u);
  EXPECT_EQ(launcher.calls[0].program, QStringLiteral("/opt/log viewer/view"));
  EXPECT_EQ(launcher.calls[0].arguments, (QStringList{"-r", "--font", "Courier New", copyPath}));
  // The viewer gets a copy of the flushed disk log, not the live file.
  EXPECT_EQ(fileBytes(copyPath), QByteArray("before\r\n"));
  EXPECT_TRUE(op.boxes.empty());

  // Viewing leaves the disk log open and still appending.
  EXPECT_TRUE(logState().DiskLogOn);
  IOWriteLog(QStringLiteral("after"));
  ASSERT_TRUE(IODumpLog());
  IOCloseOUTFile();
  EXPECT_EQ(fileBytes(debugLogPath()), QByteArray("before\r\nafter\r\n"));
}

TEST_F(LogTest, ViewLogOfAClosedDiskLogLeavesItClosed) {
  // DiskLogPath survives closing, so a closed log can still be viewed. The copy goes to the
  // default UserData folder, and the log stays closed.
  ASSERT_TRUE(IOOpenDebugDiskLog());
  IOWriteLog(QStringLiteral("closed text"));
  ASSERT_TRUE(IODumpLog());
  IOCloseOUTFile();
  ASSERT_TRUE(IOViewLog());
  EXPECT_FALSE(logState().DiskLogOn);
  EXPECT_EQ(fileBytes(appPath(QStringLiteral("UserData/temp.out"))), QByteArray("closed text\r\n"));
  ASSERT_EQ(launcher.calls.size(), 1u);
  // The suite's default viewer does not exist here: the desktop's viewer opens the copy.
  EXPECT_EQ(launcher.calls[0].program, QStringLiteral("xdg-open"));
  EXPECT_EQ(launcher.calls[0].arguments, QStringList{appPath(QStringLiteral("UserData/temp.out"))});
}

TEST_F(LogTest, ViewerThatCannotStartIsNamedInTheMessage) {
  // The launcher reports failure; the message names the configured viewer, and the disk log stays
  // open.
  launcher.succeed = false;
  settings().FileViewer = QStringLiteral("missing-viewer");
  ASSERT_TRUE(IOOpenDebugDiskLog());
  EXPECT_FALSE(IOViewLog());
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].text,
            QStringLiteral("File not found\r\nMake sure that the file viewer executable "
                           "missing-viewer, is correctly specified."));
  EXPECT_EQ(op.boxes[0].flags, 16);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("IOViewLog"));
  EXPECT_TRUE(logState().DiskLogOn) << "the disk log goes on after a failed view";
}

TEST_F(LogTest, CopyThatFailsIsReportedWithTheViewerHint) {
  ASSERT_TRUE(IOOpenDebugDiskLog());
  // A copy folder that does not exist makes the view fail before any launch; the box ends with the
  // same hint, naming the suite's default viewer.
  settings().UserDataDirectory = appPath(QStringLiteral("no such folder"));
  EXPECT_FALSE(IOViewLog());
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_TRUE(op.boxes[0].text.endsWith(
      QStringLiteral("\r\nMake sure that the file viewer executable NOTEPAD.EXE, is correctly "
                     "specified.")));
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("IOViewLog"));
  EXPECT_TRUE(launcher.calls.empty());
}

// ---- Printing ----

TEST_F(LogTest, PrintingAnEmptyLogWarnsWithoutADialog) {
  // With no text in the view, the print dialog is never opened, so no selection preference is
  // recorded.
  EXPECT_FALSE(IOPrintLog());
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].text, QStringLiteral("No text in log window to print"));
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("IOPrintLog"));
  EXPECT_EQ(op.boxes[0].flags, 48);
  EXPECT_TRUE(op.printSelectionPreselected.empty());
}

struct PrintCase {
  // Whether the view has a selection, what the queued print dialog returns, the expected result,
  // and how many error boxes appear.
  bool selected;
  PrintOutcome outcome;
  bool result;
  int boxes;
};

class LogPrintTest : public LogTest, public ::testing::WithParamInterface<PrintCase> {};

// A selection in the view makes the dialog start on printing that selection. The busy pointer is
// pushed once and popped back to zero on every outcome. A cancel is silent, and only a failure
// shows its message in a box.
TEST_P(LogPrintTest, PrintsTheLogUnderTheBusyPointer) {
  const PrintCase c = GetParam();
  view.text = QStringLiteral("line\n");
  view.selected = c.selected;
  op.prints.push_back(c.outcome);
  EXPECT_EQ(IOPrintLog(), c.result);
  EXPECT_EQ(op.printSelectionPreselected, std::vector<bool>{c.selected});
  EXPECT_EQ(op.busyPushes, 1);
  EXPECT_EQ(op.busyDepth, 0);
  ASSERT_EQ(op.boxes.size(), static_cast<size_t>(c.boxes));
  if (c.boxes) {
    EXPECT_EQ(op.boxes[0].text, QStringLiteral("printer failed"));
    EXPECT_EQ(op.boxes[0].title, QStringLiteral("IOPrintLog"));
    EXPECT_EQ(op.boxes[0].flags, 16);
  }
  if (c.outcome == PrintOutcome::Printed) {
    // What gets printed is the view's printable HTML, verbatim.
    EXPECT_EQ(op.printed, std::vector<QString>{QStringLiteral("<p>line\n</p>")});
  }
}

INSTANTIATE_TEST_SUITE_P(Log, LogPrintTest,
                         ::testing::Values(PrintCase{false, PrintOutcome::Printed, true, 0},
                                           PrintCase{true, PrintOutcome::Printed, true, 0},
                                           PrintCase{false, PrintOutcome::Cancelled, false, 0},
                                           PrintCase{true, PrintOutcome::Failed, false, 1}));

TEST_F(LogTest, PrintSetupCancelIsSilent) {
  // A false setup answer in the queue acts as cancelling, which returns false without a box.
  op.printSetups.push_back(false);
  EXPECT_FALSE(IOPrintSetup());
  EXPECT_TRUE(op.boxes.empty());
}

// ---- Error file and reporting boxes ----

struct EntryCase {
  // Time of the entry, the error text, and the single line expected for it.
  QDateTime when;
  QString text;
  QString line;
};

class ErrorFileEntryTest : public ::testing::TestWithParam<EntryCase> {};

// errorFileEntry takes the time as an argument, so the shell fixture is not needed here; the
// procedure name is fixed.
TEST_P(ErrorFileEntryTest, OneLineInTheGeneralDateForm) {
  const EntryCase c = GetParam();
  EXPECT_EQ(errorFileEntry(c.when, c.text, QStringLiteral("RealTimeMoveMotor")), c.line);
}

// Month, day and hour carry no leading zeros, while minutes and seconds take two digits, on a
// twelve-hour clock where midnight reads 12 AM and half past noon reads 12 PM. Each CR, LF or CRLF
// in the text becomes one space.
INSTANTIATE_TEST_SUITE_P(
    Log, ErrorFileEntryTest,
    ::testing::Values(EntryCase{QDateTime(QDate(2026, 3, 7), QTime(14, 5, 9)), "Timeout",
                                "3/7/2026 2:05:09 PM, Program: ZALTO, Error: Timeout, Procedure: "
                                "RealTimeMoveMotor"},
                      EntryCase{
                          QDateTime(QDate(2025, 12, 31), QTime(0, 0, 0)), "Midnight",
                          "12/31/2025 12:00:00 AM, Program: ZALTO, Error: Midnight, Procedure: "
                          "RealTimeMoveMotor"},
                      EntryCase{QDateTime(QDate(2026, 1, 2), QTime(12, 30, 1)), "a\r\nb\nc\rd",
                                "1/2/2026 12:30:01 PM, Program: ZALTO, Error: a b c d, Procedure: "
                                "RealTimeMoveMotor"}));

TEST_F(LogTest, ErrorFileGetsOneLinePerEntry) {
  // The error file is appended to and keeps its earlier lines; the double space in the message is
  // kept as it is.
  writeFile(errorFilePath(), "earlier\r\n");
  ASSERT_TRUE(IOWriteError(QStringLiteral("Triple redundancy call for spectrometer  2"),
                           QStringLiteral("SX50GetMotorPosition")));
  EXPECT_EQ(fileBytes(errorFilePath()),
            QByteArray("earlier\r\n3/7/2026 2:05:09 PM, Program: ZALTO, Error: Triple "
                       "redundancy call for spectrometer  2, Procedure: "
                       "SX50GetMotorPosition\r\n"));
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(LogTest, MsgBoxWritesOneLineAndShowsOneBox) {
  // IOMsgBox returns false after writing the error line and showing the box with the caller's
  // text, flags and title.
  EXPECT_FALSE(
      IOMsgBox(QStringLiteral("Motor 3 did not respond"), 16, QStringLiteral("KorvexMoveMotor")));
  EXPECT_EQ(fileBytes(errorFilePath()),
            QByteArray("3/7/2026 2:05:09 PM, Program: ZALTO, Error: Motor 3 did not respond, "
                       "Procedure: KorvexMoveMotor\r\n"));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].text, QStringLiteral("Motor 3 did not respond"));
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("KorvexMoveMotor"));
  EXPECT_EQ(op.boxes[0].flags, 16);
}

TEST_F(LogTest, UnwritableErrorFileStillShowsTheOriginalBox) {
  // A folder in the error file's place makes the write fail. Its error box comes first, then the
  // original box with its own flags.
  QDir(dir->path()).mkdir(QStringLiteral("QUORVINA.ERR"));
  EXPECT_FALSE(
      IOMsgBox(QStringLiteral("Motor 3 did not respond"), 48, QStringLiteral("KorvexMoveMotor")));
  ASSERT_EQ(op.boxes.size(), 2u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("IOWriteError"));
  EXPECT_EQ(op.boxes[0].flags, 16);
  EXPECT_EQ(op.boxes[1].title, QStringLiteral("KorvexMoveMotor"));
  EXPECT_EQ(op.boxes[1].text, QStringLiteral("Motor 3 did not respond"));
  EXPECT_EQ(op.boxes[1].flags, 48);
}

// ---- Sound, help contexts, welcome ----

TEST_F(LogTest, BlankWaveFileNamePlaysNothing) {
  // A name of only spaces counts as no name: nothing plays and the call succeeds.
  EXPECT_TRUE(IOPlayWavFile(QStringLiteral("   ")));
  EXPECT_TRUE(op.sounds.empty());
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(LogTest, WaveFileThatCannotPlayWarns) {
  // The first call plays. After soundFails is set, both attempts are recorded, but only the
  // failing one warns and returns false.
  EXPECT_TRUE(IOPlayWavFile(QStringLiteral("done.wav")));
  op.soundFails = true;
  EXPECT_FALSE(IOPlayWavFile(QStringLiteral("done.wav")));
  EXPECT_EQ(op.sounds, (std::vector<QString>{"done.wav", "done.wav"}));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].text,
            QStringLiteral("The play sound function was unable to play the .WAV file done.wav"));
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("IOPlayWavFile"));
  EXPECT_EQ(op.boxes[0].flags, 48);
}

// Contents of the help-context file, the key looked up, and the context number expected.
struct HelpCase {
  const char* file;  // nullptr: no help-context file
  const char* key;
  int context;
};

class LogHelpContextTest : public LogTest, public ::testing::WithParamInterface<HelpCase> {};

// No lookup shows a box, whether the file is missing or the key is absent.
TEST_P(LogHelpContextTest, LooksUpTheWindowKey) {
  const HelpCase c = GetParam();
  if (c.file) writeFile(appPath(QStringLiteral("QUORVINAHLP.INI")), c.file);
  EXPECT_EQ(IOGetHelpContextID(QString::fromLatin1(c.key)), c.context);
  EXPECT_TRUE(op.boxes.empty());
}

// Keys are read only from the ZALTO section; FormSTAGE exists only under OTHER.
constexpr const char* kHelpIni =
    "[ZALTO]\r\nFormMAIN=5\r\nFormMOVE=12\r\n[OTHER]\r\nFormSTAGE=40\r\n";

// A missing key, the empty key included, falls back to FormMAIN's 5. With no file, or with a ZALTO
// section lacking both keys, the result is 1.
INSTANTIATE_TEST_SUITE_P(Log, LogHelpContextTest,
                         ::testing::Values(HelpCase{nullptr, "FormMOVE", 1},
                                           HelpCase{kHelpIni, "FormMOVE", 12},
                                           HelpCase{kHelpIni, "FormSTAGE", 5},
                                           HelpCase{kHelpIni, "", 5},
                                           HelpCase{"[ZALTO]\r\n", "FormMOVE", 1}));

TEST_F(LogTest, WelcomeLinesAreWrittenOnce) {
  IOWriteWelcomeLines();
  const QString lines = QStringLiteral(
      "Welcome to ZALTO, Quorvina for Linux, 64-bit Edition v.  6.09\r\n"
      "\r\n"
      "Press the F1 key in any window for context sensitive help\r\n"
      "\r\n");
  EXPECT_EQ(logState().LogPending, lines);
  // A second call leaves the pending text unchanged, so the welcome lines are added only once.
  IOWriteWelcomeLines();
  EXPECT_EQ(logState().LogPending, lines);
}

TEST_F(LogTest, WelcomeLinesStartWithAnEmptyLineInDebugMode) {
  // Debug mode puts one empty line before the welcome text.
  settings().DebugMode = true;
  IOWriteWelcomeLines();
  EXPECT_TRUE(logState().LogPending.startsWith(QStringLiteral("\r\nWelcome to ZALTO, ")));
}

}  // namespace
}  // namespace zalto::test
