// The countdown confirm dialogs ("Confirm Positions"), offscreen, modal as a
// run shows them: what they show, how each way of closing ends, the countdown
// and Pause inside the dialog's own event loop, the Faraday button and the
// process timer, and the hooks the runs call.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/ui/windowwiring.h"
#include "automation/confirmhooks.h"
#include "automation/ui/confirmdialog.h"
#include "base/runflags.h"
#include "base/ui/helpviewer.h"
#include "config/settingsreader.h"
#include "instrument/realtime.h"
#include "instrumentfixture.h"
#include "kitfixture.h"
#include "motion/moveengine.h"
#include "recordingdriver.h"
#include "shellfixture.h"
#include "windowchecks.h"

namespace zalto::test {
namespace {

class ConfirmDialogTest : public KitInstrumentTest {
 protected:
  void SetUp() override {
    KitInstrumentTest::SetUp();
    settings().AutomateConfirmDelay = 10.0f;
  }

  // Shows the dialog modally and runs body on it once it is up; what the
  // dialog's run says. A body that leaves the dialog open fails the test.
  ConfirmOutcome runDialog(ConfirmDialog::Kind kind,
                           const std::function<void(ConfirmDialog&)>& body,
                           const QString& sampleLine = QStringLiteral("Un    3 Basalt A")) {
    ConfirmDialog dialog(kind);
    dialog.setSampleLine(sampleLine);
    bool shown = false;
    QTimer::singleShot(0, [&] {
      ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
      shown = true;
      // The test ticks the countdown itself: the real timer keeps running but
      // would fire only after a day.
      countdownInterval = dialog.countdownTimer()->interval();
      dialog.countdownTimer()->setInterval(24 * 3600 * 1000);
      body(dialog);
      EXPECT_FALSE(dialog.isVisible()) << "the dialog is still open";
      if (dialog.isVisible()) dialog.done(QDialog::Rejected);
    });
    const ConfirmOutcome outcome = dialog.run();
    EXPECT_TRUE(shown);
    return outcome;
  }
  static QPushButton* button(QWidget& w, const char* name) {
    auto* b = w.findChild<QPushButton*>(QLatin1String(name));
    EXPECT_NE(b, nullptr) << name;
    return b;
  }
  static QString label(QWidget& w, const char* name) {
    auto* l = w.findChild<QLabel*>(QLatin1String(name));
    return l ? l->text() : QStringLiteral("<none>");
  }

  int countdownInterval = 0;
};

TEST_F(ConfirmDialogTest, ShowsTheSampleTheTextAndTheCountdownCentred) {
  runFlags().BeamOn = false;
  (void)runDialog(ConfirmDialog::Kind::Position, [&](ConfirmDialog& d) {
    expectCentredAndWhole(d);
    EXPECT_EQ(d.objectName(), "FormCONFIRM");
    EXPECT_EQ(d.windowTitle(), "Confirm Positions");
    EXPECT_EQ(label(d, "LabelSample"), "Un    3 Basalt A");
    EXPECT_EQ(label(d, "LabelMessage"),
              "Please adjust the sample stage position and click OK when ready. If you need "
              "more time click the Pause button.");
    EXPECT_EQ(label(d, "LabelTimeRemaining"), "Time remaining");
    EXPECT_EQ(label(d, "LabelCountdown"), "   10.00");
    // The Faraday caption is the move window's; the focus rests on Pause.
    EXPECT_EQ(button(d, "CommandFaraday")->text(), "Remove Faraday");
    EXPECT_EQ(button(d, "CommandPause")->text(), "Pause");
    EXPECT_EQ(d.focusWidget(), button(d, "CommandPause"));
    // Both timers run inside the dialog's own event loop.
    EXPECT_TRUE(d.countdownTimer()->isActive());
    EXPECT_EQ(countdownInterval, 100);
    ASSERT_NE(d.processTimer(), nullptr);
    EXPECT_TRUE(d.processTimer()->isActive());
    EXPECT_EQ(d.processTimer()->interval(), 1000);
    button(d, "CommandOK")->click();
  });
}

TEST_F(ConfirmDialogTest, TheGridMineralsDialogHasNoSampleLineAndNoProcessTimer) {
  (void)runDialog(ConfirmDialog::Kind::GridPosition, [&](ConfirmDialog& d) {
    expectCentredAndWhole(d);
    EXPECT_EQ(d.objectName(), "FormCONFIRM2");
    EXPECT_EQ(d.windowTitle(), "Confirm Positions");
    EXPECT_EQ(label(d, "LabelSample"), "<none>");
    EXPECT_EQ(d.processTimer(), nullptr);
    EXPECT_TRUE(d.countdownTimer()->isActive());
    button(d, "CommandOK")->click();
  });
}

TEST_F(ConfirmDialogTest, EachWayOfClosingEndsAsOkOrCancel) {
  const struct {
    const char* way;
    std::function<void(ConfirmDialog&)> close;
    ConfirmOutcome outcome;
  } cases[] = {
      {"OK", [](ConfirmDialog& d) { button(d, "CommandOK")->click(); }, ConfirmOutcome::Ok},
      // Enter is OK's, although the focus is on Pause.
      {"Enter", [](ConfirmDialog& d) { QTest::keyClick(d.focusWidget(), Qt::Key_Return); },
       ConfirmOutcome::Ok},
      {"the countdown's end",
       [](ConfirmDialog& d) {
         for (int i = 1; i < 100; ++i) d.countdownTick();
         EXPECT_TRUE(d.isVisible());
         EXPECT_EQ(label(d, "LabelCountdown"), "     .10");
         d.countdownTick();
       },
       ConfirmOutcome::Ok},
      {"Cancel", [](ConfirmDialog& d) { button(d, "CommandCancel")->click(); },
       ConfirmOutcome::Cancel},
      {"Escape", [](ConfirmDialog& d) { QTest::keyClick(d.focusWidget(), Qt::Key_Escape); },
       ConfirmOutcome::Cancel},
      {"the close box", [](ConfirmDialog& d) { d.close(); }, ConfirmOutcome::Cancel},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.way);
    runFlags().CancelFlag = false;
    bool paused = false;
    const ConfirmOutcome outcome = runDialog(ConfirmDialog::Kind::Position, [&](ConfirmDialog& d) {
      c.close(d);
      paused = d.countdown().paused();
    });
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(runFlags().CancelFlag, c.outcome == ConfirmOutcome::Cancel);
    EXPECT_FALSE(paused);
  }
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(ConfirmDialogTest, PauseFreezesTheCountdownAndContinueResumesIt) {
  (void)runDialog(ConfirmDialog::Kind::Position, [&](ConfirmDialog& d) {
    for (int i = 0; i < 3; ++i) d.countdownTick();
    QPushButton* pause = button(d, "CommandPause");
    pause->click();
    EXPECT_EQ(pause->text(), "Continue");
    EXPECT_FALSE(d.countdownTimer()->isActive());
    // A tick already on its way changes nothing.
    for (int i = 0; i < 200; ++i) d.countdownTick();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(label(d, "LabelCountdown"), "    9.70");
    pause->click();
    EXPECT_EQ(pause->text(), "Pause");
    EXPECT_TRUE(d.countdownTimer()->isActive());
    d.countdownTick();
    EXPECT_EQ(label(d, "LabelCountdown"), "    9.60");
    button(d, "CommandOK")->click();
  });
}

// F1 opens the help over the dialog (as a window owned by it): the countdown
// holds while the help is shown, so the position is not taken behind it.
TEST_F(ConfirmDialogTest, TheCountdownHoldsWhileTheHelpIsOpen) {
  for (const ConfirmDialog::Kind kind :
       {ConfirmDialog::Kind::Position, ConfirmDialog::Kind::GridPosition}) {
    const ConfirmOutcome outcome = runDialog(kind, [&](ConfirmDialog& d) {
      for (int i = 0; i < 3; ++i) d.countdownTick();
      auto* help = new HelpViewer(&d);
      help->show();
      for (int i = 0; i < 200; ++i) d.countdownTick();
      EXPECT_TRUE(d.isVisible()) << "the countdown ran out behind the help";
      EXPECT_EQ(label(d, "LabelCountdown"), "    9.70");
      help->hide();
      d.countdownTick();
      EXPECT_EQ(label(d, "LabelCountdown"), "    9.60");
      for (int i = 0; i < 96 && d.isVisible(); ++i) d.countdownTick();
      EXPECT_FALSE(d.isVisible());
    });
    EXPECT_EQ(outcome, ConfirmOutcome::Ok);
  }
}

TEST_F(ConfirmDialogTest, TheFaradayButtonAndTheProcessTimerFollowTheBeam) {
  runFlags().BeamOn = true;
  (void)runDialog(ConfirmDialog::Kind::Position, [&](ConfirmDialog& d) {
    QPushButton* faraday = button(d, "CommandFaraday");
    EXPECT_EQ(faraday->text(), "Insert Faraday");
    faraday->click();
    EXPECT_EQ(driver.calls.filter("Faraday("), QStringList{"Faraday(1)"});
    EXPECT_FALSE(runFlags().BeamOn);
    EXPECT_EQ(faraday->text(), "Remove Faraday");

    // Another program of the suite retracted the cup (process flag 1 is 0
    // with the beam on) and started a move (flag 2).
    ASSERT_TRUE(RealtimeProcessFlagsSet(1, 0));
    ASSERT_TRUE(RealtimeProcessFlagsSet(2, 1));
    d.processTick();
    EXPECT_TRUE(runFlags().BeamOn);
    EXPECT_TRUE(runFlags().ProcessMotionFlag);
    EXPECT_EQ(faraday->text(), "Insert Faraday");
    button(d, "CommandOK")->click();
  });
}

TEST_F(ConfirmDialogTest, TheRunsAskThroughTheInstalledDialogs) {
  installWindowHooks();
  QString line;
  QTimer::singleShot(0, [&] {
    QWidget* d = QApplication::activeModalWidget();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->objectName(), "FormCONFIRM");
    line = label(*d, "LabelSample");
    button(*d, "CommandCancel")->click();
  });
  EXPECT_EQ(confirmPosition(QStringLiteral("St  160 Magnetite")), ConfirmOutcome::Cancel);
  EXPECT_EQ(line, "St  160 Magnetite");
  EXPECT_TRUE(runFlags().CancelFlag);

  runFlags().CancelFlag = false;
  QTimer::singleShot(0, [&] {
    QWidget* d = QApplication::activeModalWidget();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->objectName(), "FormCONFIRM2");
    button(*d, "CommandOK")->click();
  });
  EXPECT_EQ(confirmGridPosition(), ConfirmOutcome::Ok);
  EXPECT_FALSE(runFlags().CancelFlag);
}

}  // namespace
}  // namespace zalto::test
