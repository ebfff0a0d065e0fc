// The real dialogs behind the operator seam, driven offscreen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>
#include <algorithm>
#include <functional>

#include "base/ui/msgboxall.h"
#include "base/ui/qtoperator.h"
#include "base/ui/setupfilenamedialog.h"
#include "shellfixture.h"

namespace zalto::test {
namespace {

// Runs action on the modal dialog once it is up.
void whenModal(std::function<void(QWidget*)> action) {
  // The zero-delay timer runs the action on the next pass of the event loop, which is the nested
  // loop of the dialog's exec, so the action sees the dialog already modal. It must be armed
  // before the call that opens the dialog, and each arming fires once.
  QTimer::singleShot(0, [action] {
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    action(modal);
  });
}

// Pipe-separated caption and pattern pairs become Qt's ';;'-joined form, with a lowercase copy of
// an uppercase extension added inside the caption: "(*.DAT)" becomes "(*.DAT *.dat)", while
// "(*.*)" is left as it is.
TEST(QtFileFilter, ConvertsTheSystemsFilterForm) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"ASCII Data Files (*.DAT)|*.DAT|All Files (*.*)|*.*|",
       "ASCII Data Files (*.DAT *.dat);;All Files (*.*)"},
      {"*.MDB (*.MDB)|*.MDB|All Files (*.*)|*.*|", "*.MDB (*.MDB *.mdb);;All Files (*.*)"},
      {"Quorvina Output Files (*.OUT)|*.OUT|", "Quorvina Output Files (*.OUT *.out)"},
  };
  for (const auto& c : cases) EXPECT_EQ(qtFileFilter(c.in), c.out) << c.in;
}

// flags is passed straight to msgBox; click is the button the test presses, and answer is the code
// msgBox must then return.
struct BoxCase {
  int flags;
  QMessageBox::StandardButton expectedDefault;
  QMessageBox::StandardButton click;
  int answer;
};

class QtMsgBoxTest : public ::testing::TestWithParam<BoxCase> {};

// The title and default are read before the click because the click closes the box.
TEST_P(QtMsgBoxTest, MapsFlagsToButtonsDefaultAndAnswer) {
  const BoxCase c = GetParam();
  QtOperator op;
  QMessageBox::StandardButton seenDefault = QMessageBox::NoButton;
  QString seenTitle;
  whenModal([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    seenTitle = box->windowTitle();
    seenDefault = box->standardButton(box->defaultButton());
    box->button(c.click)->click();
  });
  EXPECT_EQ(op.msgBox("Text", c.flags, "Title"), c.answer);
  EXPECT_EQ(seenTitle, "Title");
  EXPECT_EQ(seenDefault, c.expectedDefault);
}

// With 3 + 32 + 256 the default is No, and pressing Yes answers 6 while pressing Cancel answers 2;
// with 4 + 32 the default is Yes and No answers 7.
INSTANTIATE_TEST_SUITE_P(
    Flags, QtMsgBoxTest,
    ::testing::Values(BoxCase{48, QMessageBox::Ok, QMessageBox::Ok, 1},
                      BoxCase{1 + 32, QMessageBox::Ok, QMessageBox::Cancel, 2},
                      BoxCase{3 + 32 + 256, QMessageBox::No, QMessageBox::Yes, 6},
                      BoxCase{3 + 32 + 256, QMessageBox::No, QMessageBox::Cancel, 2},
                      BoxCase{4 + 32, QMessageBox::Yes, QMessageBox::No, 7}));

// Each case needs a fresh operator and a fresh whenModal, because the timer fires only once per
// arming.
TEST(MsgBoxAll, FourButtonsInOrderAndTheirAnswers) {
  const struct {
    const char* button;
    int answer;
  } cases[] = {{"CommandYes", 6}, {"CommandNo", 7}, {"CommandCancel", 2}, {"CommandYesToAll", 8}};
  for (const auto& c : cases) {
    QtOperator op;
    QStringList captions;
    whenModal([&](QWidget* w) {
      auto found = w->findChildren<QPushButton*>();
      // Sorting by x makes the caption list follow the buttons' left-to-right placement rather
      // than the order in which the children were created.
      std::sort(found.begin(), found.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
      for (auto* b : found) captions << b->text();
      w->findChild<QPushButton*>(c.button)->click();
    });
    EXPECT_EQ(op.msgBoxAll("Delete", "Delete this sample?"), c.answer);
    EXPECT_EQ(captions, (QStringList{"Yes", "No", "Cancel", "Yes To All"}));
  }
}

TEST(MsgBoxAll, EnterAnswersNoAndNoTakesTheFirstFocus) {
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
    SCOPED_TRACE(key);
    QtOperator op;
    QString firstFocus;
    whenModal([key, &firstFocus](QWidget* w) {
      // The first button the focus goes to in the box.
      for (QWidget* next = w->nextInFocusChain(); next && next != w;
           next = next->nextInFocusChain()) {
        // Only widgets that take Tab focus count, so labels and the like in the chain are passed
        // over.
        if (next->focusPolicy() & Qt::TabFocus) {
          firstFocus = next->objectName();
          break;
        }
      }
      QTest::keyClick(w, key);
    });
    // Return and Enter must both trigger the default button, which answers No.
    EXPECT_EQ(op.msgBoxAll("Delete", "Delete this sample?"), Answer::No);
    EXPECT_EQ(firstFocus, "CommandNo");
  }
}

TEST(QtOperator, ABoxBelongsToTheActiveWindow) {
  QWidget mainWindow;
  QWidget other;
  QtOperator op;
  op.setParentWindow(&mainWindow);
  mainWindow.show();
  other.show();
  // With another window active, the box must be parented to that window rather than the one given
  // to setParentWindow.
  QApplication::setActiveWindow(&other);
  QWidget* parent = nullptr;
  whenModal([&](QWidget* w) {
    parent = w->parentWidget();
    qobject_cast<QMessageBox*>(w)->button(QMessageBox::Ok)->click();
  });
  EXPECT_EQ(op.msgBox("Text", Mb::OkOnly, "Title"), Answer::Ok);
  EXPECT_EQ(parent, &other);

  // No window of the program active: the main window.
  other.hide();
  QApplication::setActiveWindow(nullptr);
  // dialogParent falls back to the window given to setParentWindow.
  EXPECT_EQ(op.dialogParent(), &mainWindow);
}

TEST(QtOperator, PrintsToAPdf) {
  QTemporaryDir dir;
  QtOperator op;
  const QString pdf = dir.filePath("log.pdf");
  // After setPrintToPdf, printDocument writes the page to this file, and the file's first four
  // bytes must be the PDF header.
  op.setPrintToPdf(pdf);
  QString error;
  EXPECT_EQ(op.printDocument("<p>Welcome to ZALTO</p>", false, &error), PrintOutcome::Printed);
  QFile f(pdf);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.read(4) == "%PDF");
}

// Each push must be matched by a pop before the wait cursor goes away, while resetPointer clears
// every level at once.
TEST(QtOperator, BusyPointerNestsAndResets) {
  QtOperator op;
  op.pushBusyPointer();
  op.pushBusyPointer();
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  op.popBusyPointer();
  EXPECT_NE(QApplication::overrideCursor(), nullptr);
  op.resetPointer();
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  op.popBusyPointer();  // unmatched pop is harmless
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(QtOperator, AMissingSoundFileCannotPlay) {
  QtOperator op;
  QString error;
  EXPECT_FALSE(op.playSound("/nonexistent/done.wav", &error));
  EXPECT_FALSE(error.isEmpty());
}

// op comes from ShellFixture: its files list answers file requests in order, and fileRequests and
// boxes record what was asked.
class SetupFileNameTest : public ShellFixture {};

TEST_F(SetupFileNameTest, OkKeepsTheTextAndCancelFails) {
  whenModal([](QWidget* w) {
    EXPECT_EQ(w->objectName(), "FormSETUPRUNLoadFileSetup");
    w->findChild<QLineEdit*>("TextSetupFileName")->setText("/data/setup.mdb");
    w->findChild<QPushButton*>("CommandOK")->click();
  });
  // The argument is the starting text; OK returns the edited text, and Cancel returns no value.
  EXPECT_EQ(askSetupFileName("old.mdb"), std::optional<QString>("/data/setup.mdb"));
  whenModal([](QWidget* w) { w->findChild<QPushButton*>("CommandCancel")->click(); });
  EXPECT_EQ(askSetupFileName("old.mdb"), std::nullopt);
}

TEST_F(SetupFileNameTest, BrowseOpensTheOldDatabaseDialog) {
  const QString chosen = appPath("UserData/run1.MDB");
  writeFile(chosen, "x");
  op.files.push_back(chosen);
  SetupFileNameDialog dialog("");
  // browse takes its answer from op, so no modal dialog opens and whenModal is not needed.
  dialog.browse();
  ASSERT_EQ(op.fileRequests.size(), 1u);
  EXPECT_EQ(op.fileRequests[0].title, "Open Old Quorvina Database File");
  EXPECT_EQ(dialog.fileName(), chosen);
  // Cancelling the file dialog leaves the text alone, silently.
  op.files.push_back(std::nullopt);
  dialog.browse();
  EXPECT_EQ(dialog.fileName(), chosen);
  EXPECT_TRUE(op.boxes.empty());
}

}  // namespace
}  // namespace zalto::test
