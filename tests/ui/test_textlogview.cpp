/*
 * Tests a TextLogView that works on a QPlainTextEdit: how it counts characters, turns CR LF into
 * paragraph breaks, cuts text from the top, applies the log font, builds printable HTML and passes
 * on the disk-log check. The fixture registers the view as the log view, so IOWriteLog followed by
 * IODumpLog writes into the edit. The shell fixture's op records message boxes and font requests,
 * and answers font requests from op.fonts.
 */
#include <gtest/gtest.h>

#include <QFont>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <string>

#include "base/log.h"
#include "base/ui/textlogview.h"
#include "config/settingsreader.h"
#include "shellfixture.h"

namespace zalto::test {
namespace {

// Members are built in declaration order, so edit already exists when view is built on its
// address.
class TextLogViewTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    setLogView(&view);
  }

  QTextCharFormat formatAt(int position) const {
    QTextCursor cursor(edit.document());
    cursor.setPosition(position);
    // A position of 5 in "oldnew" reads index 4, the "e".
    return cursor.charFormat();  // the format of the character before position
  }

  QPlainTextEdit edit;
  TextLogView view{&edit};
};

// Each line is 22 characters: "line ", the number padded to 5, then " of the log" and a line
// break. So 400 lines give 8800 characters, comfortably above the 4000 cut.
QString numberedLines(int count) {
  QString text;
  for (int i = 0; i < count; ++i) text += QStringLiteral("line %1 of the log\n").arg(i, 5);
  return text;
}

// "ab\ncd" counts 5: four letters and one for the break.
TEST_F(TextLogViewTest, CountsPlainCharactersWithOneForEachLineBreak) {
  EXPECT_EQ(view.characterCount(), 0);
  edit.setPlainText(QStringLiteral("ab\ncd"));
  EXPECT_EQ(view.characterCount(), 5);
  EXPECT_FALSE(edit.document()->isUndoRedoEnabled());
}

TEST_F(TextLogViewTest, CrLfBecomesOneParagraphBreak) {
  view.moveCaretToEnd(LogFont{"Monospace", 10, false});
  view.insertText(QStringLiteral("one\r\ntwo\r\n\r\nfour\nfive\r\n"));
  EXPECT_EQ(edit.toPlainText(), QStringLiteral("one\ntwo\n\nfour\nfive\n"));
  // "one\ntwo\n\nfour\nfive\n" has 19 characters, and its five breaks make six blocks.
  EXPECT_EQ(edit.document()->blockCount(), 6);
  EXPECT_EQ(view.characterCount(), 19);
}

TEST_F(TextLogViewTest, TrimRemovesExactlyTheFirstPlainCharacters) {
  const QString before = numberedLines(400);
  edit.setPlainText(before);
  ASSERT_GT(view.characterCount(), 4000);
  view.removeFirstCharacters(4000);
  EXPECT_EQ(edit.toPlainText(), before.mid(4000));
}

// 32001 characters is one over the 32000 limit. The flush is expected to drop the first 4000
// characters before appending "next\n", with no message box.
TEST_F(TextLogViewTest, FlushAtTheBufferLimitCutsTheTopThenAppends) {
  settings().LogWindowBufferSize = 32000;
  QString before = numberedLines(2000).left(32001);
  edit.setPlainText(before);
  ASSERT_EQ(view.characterCount(), 32001);

  IOWriteLog(QStringLiteral("next"));
  ASSERT_TRUE(IODumpLog());
  EXPECT_EQ(edit.toPlainText(), before.mid(4000) + QStringLiteral("next\n"));
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(TextLogViewTest, InsertionUsesTheLogFont) {
  edit.setPlainText(QStringLiteral("old"));
  QTextCursor start(edit.document());
  // The caret is left at the start to show that insertion still goes to the end. Afterwards the
  // caret sits at the end with no selection.
  edit.setTextCursor(start);  // the caret is away from the end

  logState().logFont = LogFont{"DejaVu Sans Mono", 14, true, true, false, false};
  IOWriteLog(QStringLiteral("new"));
  ASSERT_TRUE(IODumpLog());

  EXPECT_EQ(edit.toPlainText(), QStringLiteral("oldnew\n"));
  const QTextCharFormat format = formatAt(5);  // the "e" of "new"
  EXPECT_EQ(format.fontFamilies().toStringList(), QStringList{"DejaVu Sans Mono"});
  EXPECT_EQ(format.fontPointSize(), 14.0);
  EXPECT_EQ(format.fontWeight(), QFont::Bold);
  EXPECT_TRUE(format.fontItalic());
  EXPECT_FALSE(edit.textCursor().hasSelection());
  EXPECT_EQ(edit.textCursor().position(), view.characterCount());
}

TEST_F(TextLogViewTest, FontGoesToTheSelectionOnly) {
  edit.setPlainText(QStringLiteral("alpha beta"));
  QTextCursor cursor(edit.document());
  // Positions 6 to 10 select "beta". Position 8 lies inside the selection and position 3 inside
  // "alpha".
  cursor.setPosition(6);
  cursor.setPosition(10, QTextCursor::KeepAnchor);
  edit.setTextCursor(cursor);

  const LogFont chosen{"DejaVu Serif", 16, false, false, true, true};
  EXPECT_EQ(view.applyFontToSelection(chosen), chosen);
  EXPECT_TRUE(formatAt(8).fontUnderline());
  EXPECT_EQ(formatAt(8).fontPointSize(), 16.0);
  EXPECT_FALSE(formatAt(3).fontUnderline());
}

TEST_F(TextLogViewTest, TheFontDialogOpensOnTheFontTheLogShows) {
  QFont boxFont(QStringLiteral("DejaVu Sans Mono"));
  boxFont.setPointSize(13);
  edit.setFont(boxFont);
  struct Case {
    LogFont logFont;  // an empty name: the setting's font is not installed
    LogFont expected;
  };
  // An empty name takes the edit's family, and size 0 takes its 13 points. A size of 11 is kept
  // even when the name falls back.
  const Case cases[] = {
      {LogFont{QString(), 0}, LogFont{"DejaVu Sans Mono", 13}},
      {LogFont{QString(), 11, true}, LogFont{"DejaVu Sans Mono", 11, true}},
      {LogFont{"DejaVu Serif", 14, false, true}, LogFont{"DejaVu Serif", 14, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected.name.toStdString() + std::to_string(c.expected.size));
    op.fontRequests.clear();
    logState().logFont = c.logFont;
    IOWriteLog(QStringLiteral("a line"));
    ASSERT_TRUE(IODumpLog());
    // A nullopt answer cancels the dialog, so IOLogFont returns false, but the request is still
    // recorded.
    op.fonts.push_back(std::nullopt);
    EXPECT_FALSE(IOLogFont());
    ASSERT_EQ(op.fontRequests.size(), 1u);
    EXPECT_EQ(op.fontRequests[0], c.expected);
  }
}

TEST_F(TextLogViewTest, PrintsTheSelectionOrTheWholeText) {
  edit.setPlainText(QStringLiteral("first line\nsecond line"));
  EXPECT_FALSE(view.hasSelection());
  EXPECT_TRUE(view.printableHtml().contains(QStringLiteral("first line")));
  EXPECT_TRUE(view.printableHtml().contains(QStringLiteral("second line")));

  QTextCursor cursor(edit.document());
  // Position 11 follows "first line\n", so the selection is exactly "second line".
  cursor.setPosition(11);
  cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  edit.setTextCursor(cursor);
  EXPECT_TRUE(view.hasSelection());
  EXPECT_TRUE(view.printableHtml().contains(QStringLiteral("second line")));
  EXPECT_FALSE(view.printableHtml().contains(QStringLiteral("first line")));
}

TEST_F(TextLogViewTest, DiskLogCheckReachesTheWindow) {
  view.setDiskLogChecked(true);  // no handler yet: nothing happens
  std::vector<bool> checks;
  view.setDiskLogCheckHandler([&](bool checked) { checks.push_back(checked); });
  ASSERT_TRUE(IOOpenDebugDiskLog());
  IOCloseOUTFile();
  // Opening the disk log reports true and closing it reports false. The earlier call made before
  // the handler was set adds nothing.
  EXPECT_EQ(checks, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace zalto::test
