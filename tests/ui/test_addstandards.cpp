// The Add Standards to Run window, offscreen, over the kit's standard
// database: what it shows, and its buttons driving the run through the model.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <vector>

#include "appdir/appdirkit.h"
#include "automation/standardmenu.h"
#include "base/numberforms.h"
#include "config/filenames.h"
#include "positiondb/standards.h"
#include "positiondb/ui/addstandardsdialog.h"
#include "shellfixture.h"

namespace zalto::test {
namespace {

// Each test starts from a written application directory and an empty standard state, and resets
// that state again before the shell's own tear-down.
class AddStandardsWindowTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    resetStandardState();
    // Writes the kit's files, including the standard database the window lists, into the temporary
    // directory.
    ASSERT_TRUE(writeAppDirectory(dir->path(), fixturePlan()));
    // The kit's standards numbered above 0, in list order.
    for (const KitStandard& s : kitStandards())
      if (s.number > 0)
        kitLines.push_back(formatText(QString::number(s.number), u"@@@@") + QLatin1Char(' ') +
                           QString::fromLatin1(s.name).trimmed());
    // Sorted as text so the expected lines compare directly with the window's available list.
    std::sort(kitLines.begin(), kitLines.end());
    // At least four lines are needed, since tests select rows up to 2 and one test puts three
    // positive-numbered standards in the run.
    ASSERT_GE(kitLines.size(), 4u);
  }
  void TearDown() override {
    resetStandardState();
    ShellFixture::TearDown();
  }

  // The menu entry's procedure with this window and no Digitize window.
  static bool addStandardsToRun() {
    return StagFormAddStandards(
        [](AddStandardsModel& loaded) { return showAddStandardsWindow(nullptr, loaded); }, {});
  }

  // Runs body on the window once it shows; what the procedure says.
  bool runWindow(std::function<void(AddStandardsDialog*)> body) {
    bool shown = false;
    // A zero-delay timer fires inside the modal window's own event loop, which addStandardsToRun
    // starts below, so body runs while the window is open.
    QTimer::singleShot(0, [&] {
      // A failed assertion only leaves this lambda, so shown stays false and the EXPECT after the
      // run reports that too.
      auto* w = qobject_cast<AddStandardsDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(w, nullptr);
      shown = true;
      body(w);
      // Whatever the body did, the window must end.
      if (w->isVisible()) w->reject();
    });
    // Returns only once the window has closed, by which time the queued body has run.
    const bool result = addStandardsToRun();
    EXPECT_TRUE(shown);
    return result;
  }

  static QListWidget* available(QWidget* w) {
    return w->findChild<QListWidget*>(QStringLiteral("ListAvailableStandards"));
  }
  static QListWidget* current(QWidget* w) {
    return w->findChild<QListWidget*>(QStringLiteral("ListCurrentStandards"));
  }
  static QPushButton* button(QWidget* w, const char* name) {
    return w->findChild<QPushButton*>(QLatin1String(name));
  }
  static std::vector<QString> texts(QListWidget* list) {
    std::vector<QString> t;
    for (int i = 0; i < list->count(); ++i) t.push_back(list->item(i)->text());
    return t;
  }
  static int16_t numberOf(QListWidget* list, int row) {
    // Each row keeps its standard number in Qt::UserRole; the first test checks it agrees with the
    // number at the start of the row's text.
    return static_cast<int16_t>(list->item(row)->data(Qt::UserRole).toInt());
  }
  static std::vector<int> runNumbers() {
    std::vector<int> n;
    for (const StandardEntry& e : standardState().RunStandards) n.push_back(e.Number);
    return n;
  }
  // Selects rows of a list as the operator's clicks would.
  static void selectRows(QListWidget* list, std::initializer_list<int> rows) {
    list->clearSelection();
    // Setting selection directly involves no clicks, so the order of rows does not matter: {2, 0}
    // selects the same rows as {0, 2}.
    for (int r : rows) list->item(r)->setSelected(true);
  }

  std::vector<QString> kitLines;
};

TEST_F(AddStandardsWindowTest, ShowsItsCaptionsTheDatabaseAndTheRun) {
  ASSERT_TRUE(StandardGetMDBIndex());
  // Puts the last indexed standard in the run before the window opens, so the current list starts
  // with one entry.
  ASSERT_TRUE(AddStdSaveStd(standardState().StandardIndex.back().Number));
  const int16_t inRun = standardState().RunStandards[0].Number;
  const bool closed = runWindow([&](AddStandardsDialog* w) {
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Add Standards to Run"));
    EXPECT_EQ(w->property("helpKey").toString(), QStringLiteral("FormADDSTD"));
    EXPECT_FALSE(w->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(w->isModal());
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("LabelAvailableStandards"))->text(),
              QStringLiteral("Available Standards in Database (multi-select)"));
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("LabelCurrentStandards"))->text(),
              QStringLiteral("Current Standards in Run"));
    EXPECT_EQ(button(w, "CommandAdd")->text(), QStringLiteral("Add Standard To Run >>"));
    EXPECT_EQ(button(w, "CommandRemove")->text(), QStringLiteral("<< Remove Standard from Run"));
    EXPECT_EQ(button(w, "CommandOK")->text(), QStringLiteral("OK"));
    EXPECT_TRUE(button(w, "CommandOK")->isDefault());
    EXPECT_EQ(button(w, "CommandCancel")->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(available(w)->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(current(w)->selectionMode(), QAbstractItemView::SingleSelection);

    // The whole expected list is compared, so a standard already in the run is still listed as
    // available.
    EXPECT_EQ(texts(available(w)), kitLines);
    ASSERT_EQ(current(w)->count(), 1);
    EXPECT_EQ(numberOf(current(w), 0), inRun);
    EXPECT_EQ(texts(current(w))[0], formatText(QString::number(inRun), u"@@@@") + QLatin1Char(' ') +
                                        standardState().RunStandards[0].Name);
    for (int i = 0; i < available(w)->count(); ++i)
      EXPECT_EQ(available(w)->item(i)->text().left(4).trimmed().toInt(), numberOf(available(w), i));
    button(w, "CommandCancel")->click();
  });
  EXPECT_TRUE(closed);
  // Cancel leaves the run as it was before the window opened.
  EXPECT_EQ(runNumbers(), (std::vector<int>{inRun}));
}

TEST_F(AddStandardsWindowTest, AddThenOkPutsTheSelectedStandardsInTheRun) {
  std::vector<int> chosen;
  const bool closed = runWindow([&](AddStandardsDialog* w) {
    selectRows(available(w), {2, 0});
    // Recorded in list order (row 0, then row 2), not in selection order; the run after OK must
    // match that order.
    chosen = {numberOf(available(w), 0), numberOf(available(w), 2)};
    button(w, "CommandAdd")->click();
    EXPECT_EQ(texts(current(w)), (std::vector<QString>{kitLines[0], kitLines[2]}));
    // Add changes only the window; the run stays empty until OK.
    EXPECT_TRUE(runNumbers().empty());
    button(w, "CommandOK")->click();
    EXPECT_FALSE(w->isVisible());
  });
  EXPECT_TRUE(closed);
  EXPECT_TRUE(op.boxes.empty());
  EXPECT_EQ(runNumbers(), chosen);
}

TEST_F(AddStandardsWindowTest, ARefusedAddWarnsAndKeepsWhatWasAddedBeforeIt) {
  ASSERT_TRUE(StandardGetMDBIndex());
  int16_t second = 0;
  const bool closed = runWindow([&](AddStandardsDialog* w) {
    second = numberOf(available(w), 1);
    // Putting it in the run while the window is open makes the second selected row a duplicate
    // when Add is clicked.
    ASSERT_TRUE(AddStdSaveStd(second));  // as if confirmed meanwhile
    selectRows(available(w), {0, 1, 2});
    button(w, "CommandAdd")->click();
    // Only row 0 reaches the current list: the add stops at the refused row 1, and row 2 is never
    // added.
    EXPECT_EQ(texts(current(w)), (std::vector<QString>{kitLines[0]}));
    button(w, "CommandOK")->click();
  });
  EXPECT_TRUE(closed);
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("AddStdCheck"));
  EXPECT_EQ(op.boxes[0].text, QStringLiteral("Standard number ") + signBlank(second) +
                                  QStringLiteral(" is already in the run"));
  // Two standards in the run: the one saved directly, plus row 0's from OK.
  EXPECT_EQ(runNumbers().size(), 2u);
}

TEST_F(AddStandardsWindowTest, RemoveThenCancelRestoresTheRunInItsOrder) {
  ASSERT_TRUE(StandardGetMDBIndex());
  std::vector<int> before;
  // Walks the index from its end, skipping numbers of 0 or less, until three standards are in the
  // run.
  for (auto it = standardState().StandardIndex.rbegin(); before.size() < 3; ++it)
    if (it->Number > 0) {
      ASSERT_TRUE(AddStdSaveStd(it->Number));
      before.push_back(it->Number);
    }
  const bool closed = runWindow([&](AddStandardsDialog* w) {
    ASSERT_EQ(current(w)->count(), 3);
    selectRows(current(w), {1});
    const int16_t removed = numberOf(current(w), 1);
    button(w, "CommandRemove")->click();
    EXPECT_EQ(current(w)->count(), 2);
    const std::vector<int> during = runNumbers();
    EXPECT_EQ(during.size(), 2u);
    EXPECT_EQ(std::count(during.begin(), during.end(), removed), 0);
    // Escape is the Cancel button.
    QTest::keyClick(w, Qt::Key_Escape);
  });
  EXPECT_TRUE(closed);
  // Cancel restores all three in the order they were saved, although Remove had already taken one
  // out of the run.
  EXPECT_EQ(runNumbers(), before);
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(AddStandardsWindowTest, RemovingAPendingStandardTakesItOffTheList) {
  const bool closed = runWindow([&](AddStandardsDialog* w) {
    selectRows(available(w), {1});
    button(w, "CommandAdd")->click();
    ASSERT_EQ(current(w)->count(), 1);
    // Remove with nothing selected does nothing.
    current(w)->clearSelection();
    // With nothing selected, Remove leaves the list unchanged.
    button(w, "CommandRemove")->click();
    EXPECT_EQ(current(w)->count(), 1);
    selectRows(current(w), {0});
    button(w, "CommandRemove")->click();
    EXPECT_EQ(current(w)->count(), 0);
    // The removed pending entry becomes 0 rather than being erased, so OK then adds nothing to the
    // run.
    EXPECT_EQ(standardState().PendingStandards, (std::vector<int16_t>{0}));
    button(w, "CommandOK")->click();
  });
  EXPECT_TRUE(closed);
  EXPECT_TRUE(runNumbers().empty());
}

TEST_F(AddStandardsWindowTest, AnUnreadableDatabaseShowsNoWindow) {
  // Without the standard database the index cannot be read, so the procedure fails before any
  // window opens.
  QFile::remove(fileNames().StandardDatabase);
  bool shown = false;
  // Queued the same way as runWindow's timer, to catch and close a window should one appear.
  QTimer::singleShot(0, [&] {
    if (QWidget* w = QApplication::activeModalWidget()) {
      shown = true;
      w->close();
    }
  });
  EXPECT_FALSE(addStandardsToRun());
  // Runs the queued timer if no modal loop did, so shown is settled before the check.
  QApplication::processEvents();
  EXPECT_FALSE(shown);
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("StandardGetMDBIndex"));
}

}  // namespace
}  // namespace zalto::test
