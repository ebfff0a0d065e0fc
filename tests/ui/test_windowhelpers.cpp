// Where windows open: centred once they have their size, whole on the
// screen, and beside the window that opened them rather than over it; the
// help viewer's topics.

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <optional>

#include "base/ui/helpviewer.h"
#include "base/ui/windowhelpers.h"
#include "base/ui/windowplacement.h"
#include "windowchecks.h"

namespace zalto::test {
namespace {

TEST(CenterForm, AWindowCentredBeforeItsContentsOpensCentredWithThem) {
  // As a window's constructor does: centred first, filled afterwards.
  QDialog dialog;
  dialog.setObjectName(QStringLiteral("Filled"));
  MiscCenterForm(dialog);
  auto* content = new QLabel(QStringLiteral("contents"), &dialog);
  content->setMinimumSize(900, 560);
  (new QVBoxLayout(&dialog))->addWidget(content);
  dialog.show();
  EXPECT_GE(dialog.width(), 900);
  expectCentredAndWhole(dialog);
}

TEST(CenterForm, AWindowLargerThanTheScreenIsCutToFit) {
  QWidget window;
  window.setObjectName(QStringLiteral("Large"));
  window.resize(1600, 1000);
  MiscCenterForm(window);
  window.show();
  expectCentredAndWhole(window);
}

TEST(CenterForm, AShownWindowIsCentredAtOnce) {
  QWidget window;
  window.setObjectName(QStringLiteral("Shown"));
  window.resize(300, 200);
  window.move(0, 0);
  window.show();
  MiscCenterForm(window);
  expectCentredAndWhole(window);
}

// The placing rule over a 1280 x 800 screen (frames, y down): a child that
// covers none of its opener stays; otherwise it goes to the first side with
// room (right, left, below, above), sliding along that side to stay on the
// screen; with no side free it cascades from the opener's corner.
TEST(PlaceBesideOpener, TheRuleAsATable) {
  const QRect screen(0, 0, 1280, 800);
  const struct {
    const char* what;
    QRect child;
    QRect opener;
    QPoint expected;
  } cases[] = {
      {"clear of the opener: stays", {700, 100, 300, 200}, {100, 100, 400, 300}, {700, 100}},
      {"room on the right", {150, 150, 300, 200}, {100, 100, 400, 300}, {508, 100}},
      {"right full, room on the left", {800, 150, 300, 200}, {700, 100, 400, 300}, {392, 100}},
      {"sides full, room below", {100, 100, 700, 300}, {300, 50, 700, 300}, {300, 358}},
      {"sides and below full, room above", {100, 400, 700, 300}, {300, 450, 700, 300}, {300, 142}},
      {"beside, slid up to stay on the screen",
       {150, 650, 300, 300},
       {100, 600, 400, 150},
       {508, 500}},
      {"below, slid left to stay on the screen",
       {300, 100, 700, 300},
       {700, 50, 580, 300},
       {580, 358}},
      {"no side free: cascaded", {0, 0, 1000, 700}, {100, 50, 1000, 700}, {132, 82}},
      {"cascade cut back into the screen", {0, 0, 1100, 760}, {150, 20, 1100, 760}, {180, 40}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QRect placed = MiscPlaceBesideOpener(c.child, c.opener, screen);
    EXPECT_EQ(placed.topLeft(), c.expected);
    EXPECT_EQ(placed.size(), c.child.size());
    EXPECT_TRUE(screen.contains(placed)) << "the child stays whole on the screen";
  }
}

// Shown from an opener it would cover, a window opens beside it instead,
// whole on the screen.
TEST(PlaceBesideOpener, AChildShownOverItsOpenerOpensBesideIt) {
  QWidget opener;
  opener.setObjectName(QStringLiteral("Opener"));
  opener.resize(500, 400);
  MiscCenterForm(opener);
  opener.show();
  QDialog child;
  child.setObjectName(QStringLiteral("Child"));
  child.resize(300, 250);
  MiscCenterForm(child);
  MiscPlaceChild(child, &opener);
  child.show();
  QApplication::processEvents();
  EXPECT_FALSE(child.frameGeometry().intersects(opener.frameGeometry()));
  EXPECT_TRUE(child.screen()->availableGeometry().contains(child.frameGeometry()));
}

// Every topic opens with its heading at the top of the viewer, the last one
// of the file too.
TEST(HelpViewerTopics, EachTopicOpensAtItsHeading) {
  HelpViewer viewer;
  viewer.show();
  for (const char* key : {"FormMAIN", "FormGRIDMIN", "FormSTAGEMAP", "FormIMAGE"}) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(viewer.showTopic(QStringLiteral(ZALTO_HELP_FILE), QString::fromLatin1(key)));
    QApplication::processEvents();
    auto* browser = viewer.findChild<QTextBrowser*>(QStringLiteral("HelpBrowser"));
    ASSERT_NE(browser, nullptr);
    const QTextDocument* document = browser->document();
    std::optional<qreal> top;
    for (QTextBlock block = document->begin(); block.isValid() && !top; block = block.next()) {
      for (auto it = block.begin(); !it.atEnd(); ++it) {
        if (it.fragment().charFormat().anchorNames().contains(QString::fromLatin1(key)))
          top = document->documentLayout()->blockBoundingRect(block).top();
      }
    }
    ASSERT_TRUE(top.has_value());
    // Within a heading's margin of the top, never at the end of the topic
    // before.
    EXPECT_NEAR(browser->verticalScrollBar()->value(), *top, 20.0);
  }
}

}  // namespace
}  // namespace zalto::test
