// The Automation Status window, offscreen: its label, Cancel and
// Pause/Continue, and the stop question during a run.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "base/runflags.h"
#include "instrument/instrumentstate.h"
#include "instrument/realtime.h"
#include "instrument/ui/statuswindow.h"
#include "shellfixture.h"

namespace zalto::test {
namespace {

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

}  // namespace
}  // namespace zalto::test
