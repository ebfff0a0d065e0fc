// The joystick stand-in of the simulated instrument: Ctrl+arrow keys in any
// window and the panel beside a question that asks to centre the stage.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "automation/ui/confirmdialog.h"
#include "base/operator.h"
#include "base/ui/qtoperator.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "instrument/driver.h"
#include "instrument/instrumentstate.h"
#include "instrumentfixture.h"
#include "motion/joystick.h"
#include "motion/ui/joystickpanel.h"
#include "shellfixture.h"

namespace zalto::test {
namespace {

// One tunable spectrometer (motor 1), X 2 and Y 3 spanning -100 to 100.
InstrumentSetup joystickInstrument() {
  InstrumentSetup setup;
  setup.Fixed = std::nullopt;
  setup.Tunable = 1;
  setup.Stage = 2;
  setup.SpectrometerLimits = MotorLimits{-100.0f, 100.0f};
  setup.AxisLimits.fill({-100.0f, 100.0f});
  setup.Labels = false;
  return setup;
}
const InstrumentSetup kInstrument = joystickInstrument();
const MotorLayout kLayout{kInstrument.Tunable, kInstrument.Stage};
const int kX = kLayout.stageMotor(Axis::X);
const int kY = kLayout.stageMotor(Axis::Y);

class JoystickTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    settings().InterfaceType = 0;
    settings().RealTimeInterval = 0.2f;
    setUpInstrument(kInstrument);
    ASSERT_EQ(driverFor(Interface::Demo).InitInterface(), DriverResult::Done);
    instrumentState().InterfaceEnabled = true;
    joystickStep() = 5.0f;
    qApp->installEventFilter(&keys);
  }
  void TearDown() override {
    qApp->removeEventFilter(&keys);
    ShellFixture::TearDown();
  }
  float at(int motor) const { return instrumentState().MotorPosition[motor]; }

  JoystickKeys keys;
};

TEST_F(JoystickTest, CtrlArrowsInAnyWindowPushTheStageAndOtherKeysPassOn) {
  QLineEdit edit;
  edit.setText(QStringLiteral("some text"));
  edit.show();
  QApplication::setActiveWindow(&edit);
  edit.setCursorPosition(4);
  struct Case {
    Qt::Key key;
    float x, y;
  };
  const Case cases[] = {{Qt::Key_Right, 5.0f, 0.0f},
                        {Qt::Key_Up, 5.0f, 5.0f},
                        {Qt::Key_Left, 0.0f, 5.0f},
                        {Qt::Key_Down, 0.0f, 0.0f}};
  for (const Case& c : cases) {
    QTest::keyClick(&edit, c.key, Qt::ControlModifier);
    EXPECT_EQ(at(kX), c.x) << c.key;
    EXPECT_EQ(at(kY), c.y) << c.key;
  }
  // The keys were used up: the box's cursor never moved by a word.
  EXPECT_EQ(edit.cursorPosition(), 4);
  QTest::keyClick(&edit, Qt::Key_Right);
  EXPECT_EQ(edit.cursorPosition(), 5);
  EXPECT_EQ(at(kX), 0.0f);

  // On a real instrument the keys are the box's own again.
  settings().InterfaceType = 1;
  QTest::keyClick(&edit, Qt::Key_Right, Qt::ControlModifier);
  EXPECT_EQ(at(kX), 0.0f);
  EXPECT_NE(edit.cursorPosition(), 5);
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(JoystickTest, ThePanelBesideAStagePromptPushesTheStageWhileTheBoxWaits) {
  QtOperator qtOp;
  qtOp.setStagePromptCompanion(makeJoystickCompanion);
  bool panelSeen = false;
  // The box is up; the panel is shown just after it.
  QTimer::singleShot(0, [&] {
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      auto* panel = box->findChild<JoystickPanel*>();
      ASSERT_NE(panel, nullptr);
      panelSeen = panel->isVisible();
      EXPECT_GE(panel->x(), box->frameGeometry().right());
      panel->findChild<QToolButton*>(QStringLiteral("JoystickRight"))->click();
      auto* step = panel->findChild<QLineEdit*>(QStringLiteral("TextJoystickStep"));
      step->setText(QStringLiteral("2"));
      panel->findChild<QToolButton*>(QStringLiteral("JoystickUp"))->click();
      box->button(QMessageBox::Ok)->click();
    });
  });
  EXPECT_EQ(qtOp.stagePrompt(QStringLiteral("Centre the stage on the mark"), Mb::OkCancel,
                             QStringLiteral("Mark")),
            Answer::Ok);
  EXPECT_TRUE(panelSeen);
  EXPECT_EQ(at(kX), 5.0f);
  EXPECT_EQ(at(kY), 2.0f);
  EXPECT_EQ(joystickStep(), 2.0f);

  // A plain box has no panel, nor has a prompt on a real instrument.
  settings().InterfaceType = 1;
  QWidget* companion = makeJoystickCompanion(nullptr);
  EXPECT_EQ(companion, nullptr);
}

// During a confirmation run the operator re-centres the feature while the
// countdown dialog waits: the keys reach the stand-in from inside it.
TEST_F(JoystickTest, CtrlArrowsPushTheStageWhileAConfirmDialogWaits) {
  settings().AutomateConfirmDelay = 10.0f;
  ConfirmDialog dialog(ConfirmDialog::Kind::Position);
  bool waiting = false;
  QTimer::singleShot(0, [&] {
    ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
    QTest::keyClick(dialog.focusWidget(), Qt::Key_Right, Qt::ControlModifier);
    QTest::keyClick(dialog.focusWidget(), Qt::Key_Right, Qt::ControlModifier);
    QTest::keyClick(dialog.focusWidget(), Qt::Key_Down, Qt::ControlModifier);
    waiting = dialog.isVisible();
    dialog.findChild<QPushButton*>(QStringLiteral("CommandOK"))->click();
  });
  EXPECT_EQ(dialog.run(), ConfirmOutcome::Ok);
  EXPECT_EQ(at(kX), 10.0f);
  EXPECT_EQ(at(kY), -5.0f);
  // The arrows were the stand-in's: the dialog still waited for the operator.
  EXPECT_TRUE(waiting);
  EXPECT_TRUE(op.boxes.empty());
}

}  // namespace
}  // namespace zalto::test
