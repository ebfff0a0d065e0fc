// The Automation Status window, offscreen: its label, Cancel and
// Pause/Continue, and the stop question during a run.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include "base/operator.h"
#include "base/runflags.h"
#include "config/settingsreader.h"
#include "instrument/instrumentstate.h"
#include "instrument/realtime.h"
#include "instrument/ui/statuswindow.h"
#include "shellfixture.h"

namespace zalto::test {
namespace {

const QString kQuestion =
    QStringLiteral("Are you sure you want to cancel the current automation action?");

class StatusWindowTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    window = std::make_unique<StatusWindow>();
    setStatusView(window.get());
  }
  void TearDown() override {
    setStatusView(nullptr);
    window.reset();
    ShellFixture::TearDown();
  }
  std::unique_ptr<StatusWindow> window;
};

TEST_F(StatusWindowTest, TheLayerShowsAndHidesItsTexts) {
  statusShow("Setting default instrument state...");
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(statusVisible());
  EXPECT_EQ(window->text(), "Setting default instrument state...");
  statusHide();
  EXPECT_FALSE(window->isVisible());
}

TEST_F(StatusWindowTest, PauseTogglesAndCancelStopsWithoutTouchingTheBusyFlag) {
  statusShow("Moving");
  const QString pauseCaption = window->pauseButton()->text();
  window->pauseButton()->click();
  EXPECT_TRUE(runFlags().PauseFlag);
  EXPECT_NE(window->pauseButton()->text(), pauseCaption);
  window->pauseButton()->click();
  EXPECT_FALSE(runFlags().PauseFlag);

  instrumentState().InterfaceBusy = true;
  window->pauseButton()->click();
  window->cancelButton()->click();
  EXPECT_TRUE(runFlags().CancelFlag);
  EXPECT_FALSE(runFlags().PauseFlag);
  EXPECT_TRUE(instrumentState().InterfaceBusy);
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(StatusWindowTest, DuringARunCancelAsksFirst) {
  statusShow("Automation");
  runFlags().AutomateInProgress = true;
  op.answers.push_back(Answer::No);
  window->cancelButton()->click();
  EXPECT_FALSE(runFlags().CancelFlag);
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, "StatusAuto");
  EXPECT_EQ(op.boxes[0].text, kQuestion);
  EXPECT_EQ(op.boxes[0].flags, 4 + 256);
  op.answers.push_back(Answer::Yes);
  window->cancelButton()->click();
  EXPECT_TRUE(runFlags().CancelFlag);
}

TEST_F(StatusWindowTest, EscapeCancels) {
  statusShow("Moving");
  QTest::keyClick(window.get(), Qt::Key_Escape);
  EXPECT_TRUE(runFlags().CancelFlag);
}

TEST_F(StatusWindowTest, ShowingClearsAnOldStopAndShowsThePauseState) {
  runFlags().CancelFlag = true;
  runFlags().PauseFlag = true;
  statusShow("Automation");
  EXPECT_FALSE(runFlags().CancelFlag);
  EXPECT_EQ(window->pauseButton()->text(), "Continue");
  // Continue, then Pause again.
  window->pauseButton()->click();
  EXPECT_FALSE(runFlags().PauseFlag);
  EXPECT_EQ(window->pauseButton()->text(), "Pause");
}

// While paused the position tick does nothing, so a stop that left the pause
// on would never be acted on: Escape ends the pause as Cancel does.
TEST_F(StatusWindowTest, EscapeWhilePausedStopsTheRun) {
  statusShow("Automation");
  runFlags().AutomateInProgress = true;
  window->pauseButton()->click();
  ASSERT_TRUE(runFlags().PauseFlag);
  QTest::keyClick(window.get(), Qt::Key_Escape);
  EXPECT_TRUE(runFlags().CancelFlag);
  EXPECT_FALSE(runFlags().PauseFlag);
  EXPECT_EQ(window->pauseButton()->text(), "Pause");
  EXPECT_TRUE(op.boxes.empty());
}

// The window system's close, as the operator's close box sends it.
void closeBox(QWidget& window) {
  ASSERT_NE(window.windowHandle(), nullptr);
  QCloseEvent close;
  QCoreApplication::sendEvent(window.windowHandle(), &close);
}

// The operator's close box: during a move or a run the Cancel question, No
// keeps the window, Yes stops (and ends a pause); otherwise it just closes.
TEST_F(StatusWindowTest, TheCloseBoxDuringAMoveOrARunAsksFirst) {
  const struct {
    const char* what;
    bool RunFlags::*flag;
  } cases[] = {{"move", &RunFlags::MoveInProgress},
               {"automation", &RunFlags::AutomateInProgress},
               {"grid minerals", &RunFlags::GridMineralsInProgress}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    resetRunFlags();
    op.boxes.clear();
    statusShow("Running");
    runFlags().*c.flag = true;
    window->pauseButton()->click();

    op.answers.push_back(Answer::No);
    closeBox(*window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(runFlags().CancelFlag);
    EXPECT_TRUE(runFlags().PauseFlag);

    op.answers.push_back(Answer::Yes);
    closeBox(*window);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(runFlags().CancelFlag);
    EXPECT_FALSE(runFlags().PauseFlag);
    ASSERT_EQ(op.boxes.size(), 2u);
    for (const RecordedBox& box : op.boxes) {
      EXPECT_EQ(box.text, kQuestion);
      EXPECT_EQ(box.title, "StatusAuto");
      EXPECT_EQ(box.flags, Mb::YesNo | Mb::DefaultButton2);
    }
  }

  // Nothing running: closed without a question.
  resetRunFlags();
  op.boxes.clear();
  statusShow("Idle");
  closeBox(*window);
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(runFlags().CancelFlag);
  // The program closing it during a run does not ask either.
  statusShow("Automation");
  runFlags().AutomateInProgress = true;
  window->close();
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(StatusWindowTest, StatusAlwaysOnTopKeepsItAboveTheOtherWindows) {
  for (const bool onTop : {true, false}) {
    SCOPED_TRACE(onTop);
    settings().StatusAlwaysOnTop = onTop;
    statusShow("Automation");
    EXPECT_EQ(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint), onTop);
    EXPECT_TRUE(window->isVisible());
    statusHide();
  }
}

// Shown while the Automate, Digitize or Grid Minerals window is in front, the
// status window stays above that window (its window-system owner), also when
// a question box stands in front of it; it stays a tool window of its own.
TEST_F(StatusWindowTest, ItStaysAboveTheWindowThatStartedTheWork) {
  QWidget main;
  main.setObjectName(QStringLiteral("FormMAIN"));
  main.show();
  setStatusView(nullptr);
  window = std::make_unique<StatusWindow>(&main);
  setStatusView(window.get());
  std::vector<std::unique_ptr<QDialog>> opened;
  for (const char* name : {"FormAUTOMATE", "FormDIGITIZE", "FormGRIDMINERALS"}) {
    auto dialog = std::make_unique<QDialog>(&main);
    dialog->setObjectName(QLatin1String(name));
    dialog->show();
    opened.push_back(std::move(dialog));
  }
  for (const auto& starter : opened) {
    SCOPED_TRACE(starter->objectName().toStdString());
    for (const bool questionInFront : {false, true}) {
      SCOPED_TRACE(questionInFront);
      QMessageBox question(QMessageBox::Question, QStringLiteral("Automate"),
                           QStringLiteral("Go on?"), QMessageBox::Yes, starter.get());
      question.setWindowModality(Qt::ApplicationModal);
      if (questionInFront) question.show();
      QApplication::setActiveWindow(questionInFront ? static_cast<QWidget*>(&question)
                                                    : starter.get());
      statusShow("Automation");
      ASSERT_TRUE(window->isVisible());
      EXPECT_EQ(window->owner(), starter.get());
      ASSERT_NE(window->windowHandle(), nullptr);
      EXPECT_EQ(window->windowHandle()->transientParent(), starter->windowHandle());
      EXPECT_TRUE(window->windowFlags().testFlag(Qt::Tool));
      EXPECT_EQ(window->parentWidget(), &main);  // owned by the main window still
      statusHide();
    }
  }
  // Started from nowhere in particular: above the main window.
  QApplication::setActiveWindow(nullptr);
  statusShow("Automation");
  EXPECT_EQ(window->owner(), &main);
  EXPECT_EQ(window->windowHandle()->transientParent(), main.windowHandle());
  statusHide();
  // An owner closing leaves the status window in place.
  opened.clear();
  EXPECT_NE(instrumentState().statusView, nullptr);
  setStatusView(nullptr);
  window.reset();
}

}  // namespace
}  // namespace zalto::test
