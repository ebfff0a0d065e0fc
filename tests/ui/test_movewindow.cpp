// The Move Motors and Crystals window, offscreen, over the kit's instrument
// (one fixed and two tunable spectrometers, X, Y, Z) with a recording driver
// whose motors stand on their targets at the next read. Moves are driven by
// calling the position tick directly, in virtual time.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QtEndian>
#include <cstring>
#include <functional>

#include "app/wiring.h"
#include "appdir/appdirkit.h"
#include "base/numberforms.h"
#include "base/operator.h"
#include "base/runflags.h"
#include "config/elements.h"
#include "config/filenames.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "instrument/driver.h"
#include "instrument/instrumentstate.h"
#include "instrument/realtime.h"
#include "instrumentfixture.h"
#include "kitfixture.h"
#include "motion/moveengine.h"
#include "motion/ui/movewindow.h"
#include "motion/xray.h"
#include "positiondb/ui/positionwindow.h"
#include "recordingdriver.h"
#include "shellfixture.h"
#include "windowchecks.h"

namespace zalto::test {
namespace {

// Each test opens the window over the kit instrument, with crystals TAP and LIF on spectrometers 1
// and 2, spectrometer positions 40000 and 50000, the stage at X 100, Y -200 and Z 10, and a driver
// that follows every move.
class MoveWindowTest : public KitInstrumentTest {
 protected:
  void SetUp() override {
    KitInstrumentTest::SetUp();
    settings().StageBitMapCount = 1;
    InstrumentState& st = instrumentState();
    st.CurrentCrystal[1] = QStringLiteral("TAP");
    st.CurrentCrystal[2] = QStringLiteral("LIF");
    driver.positions[1] = 40000.0f;
    driver.positions[2] = 50000.0f;
    placeStage(driver, 100.0f, -200.0f, 10.0f);
    followMoves(driver);
    // The increment is shared by every Move window; it is cleared so the window opens with its own
    // starting increment rather than one left by an earlier test.
    MoveWindow::increment() = 0.0f;
    window = showMoveWindow(nullptr);
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override {
    // The window is deleted through the global lookup, which returns null when a test already
    // deleted it, so deleting again does nothing.
    delete moveWindow();
    KitInstrumentTest::TearDown();
  }

  // Looks a child up by name and records a failure when it is missing, but still returns the null,
  // so a later dereference can crash the test.
  template <typename T>
  T* child(const QString& name) {
    T* w = window->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name.toStdString();
    return w;
  }
  QLineEdit* text(const QString& name) { return child<QLineEdit>(name); }
  QPushButton* button(const QString& name) { return child<QPushButton>(name); }
  // Keeps only the recorded calls of one driver routine; the '(' after the name stops "MoveMotor"
  // from also matching a longer routine name that begins the same way.
  QStringList callsOf(const QString& routine) const {
    QStringList out;
    for (const QString& c : driver.calls)
      if (c.startsWith(routine + '(')) out << c;
    return out;
  }
  // Ticks the move until it is no longer in progress and returns how many ticks that took, or -1
  // if it still runs after limit ticks; every tick must report a move step.
  int runToEnd(int limit = 50) {
    for (int ticks = 1; ticks <= limit; ++ticks) {
      EXPECT_EQ(MovePositionTick(), PositionTickAction::MoveStep);
      if (!runFlags().MoveInProgress) return ticks;
    }
    return -1;
  }

  MoveWindow* window = nullptr;
};

TEST_F(MoveWindowTest, OpensCentredAndWhole) { expectCentredAndWhole(*window); }

TEST_F(MoveWindowTest, OpensWithTheMotorNamesAndCurrentPositions) {
  EXPECT_EQ(window->windowTitle(), "Move Motors and Crystals");
  // Controls are indexed from 0, so LabelStage0 is X and LabelSpec1 shows the second
  // spectrometer's name, "Spec2".
  EXPECT_EQ(child<QLabel>("LabelStage0")->text(), "X");
  EXPECT_EQ(child<QLabel>("LabelSpec1")->text(), "Spec2");
  EXPECT_EQ(text("TextStage0")->text(), MiscAutoFormat(100.0f).trimmed());
  EXPECT_EQ(text("TextStage1")->text(), MiscAutoFormat(-200.0f).trimmed());
  EXPECT_EQ(text("TextSpec0")->text(), MiscAutoFormat(40000.0f).trimmed());
  // No W on this stage, no third spectrometer.
  EXPECT_FALSE(text("TextStage3")->isEnabled());
  EXPECT_FALSE(text("TextSpec2")->isEnabled());
  EXPECT_EQ(child<QComboBox>("ComboCrystal1")->currentText(), "LIF");
  // The increment starts from the X motor's travel.
  EXPECT_EQ(text("TextIncrement")->text(), MoveIncrementText(40000.0f / 2000.0f));
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(MoveWindowTest, AStageTargetAndGoMovesTheStageAndThePositionsFollow) {
  text("TextStage0")->setText("1250");
  button("CommandGo")->click();
  ASSERT_TRUE(runFlags().MoveInProgress);
  // Go raises process flag 2 to 1 and inserts the Faraday cup with Faraday(1) before the motors
  // move.
  EXPECT_EQ(RealtimeProcessFlagsValue(2), 1);
  EXPECT_TRUE(callsOf("Faraday").contains("Faraday(1)"));
  // While the move runs the window offers nothing that would start another.
  for (const char* name : {"CommandGo", "CommandUpdate", "CommandJogStage",
                           "CommandJogSpectrometers", "CommandFaraday", "CommandStage"})
    EXPECT_FALSE(button(name)->isEnabled()) << name;
  EXPECT_FALSE(child<QToolButton>("CommandXUp")->isEnabled());

  EXPECT_GT(runToEnd(), 1);
  // kStageX is motor 3: only X was retargeted, so one MoveMotor call goes out, and the flag falls
  // back to 0 and Go is enabled again once the move ends.
  EXPECT_EQ(callsOf("MoveMotor"), QStringList{"MoveMotor(3,1250)"});
  EXPECT_FLOAT_EQ(instrumentState().MotorPosition[kStageX], 1250.0f);
  EXPECT_EQ(text("TextStage0")->text(), MiscAutoFormat(1250.0f).trimmed());
  EXPECT_EQ(RealtimeProcessFlagsValue(2), 0);
  EXPECT_TRUE(button("CommandGo")->isEnabled());
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(MoveWindowTest, EnterIsGoAndEscapeRaisesTheCancelFlag) {
  text("TextStage1")->setText("300");
  // Return in a target box acts as Go; Escape during the move only raises the cancel flag, and the
  // next tick ends the move and clears both flags.
  QTest::keyClick(text("TextStage1"), Qt::Key_Return);
  ASSERT_TRUE(runFlags().MoveInProgress);
  QTest::keyClick(text("TextStage1"), Qt::Key_Escape);
  EXPECT_TRUE(runFlags().CancelFlag);
  EXPECT_EQ(MovePositionTick(), PositionTickAction::MoveStep);
  EXPECT_FALSE(runFlags().MoveInProgress);
  EXPECT_FALSE(runFlags().CancelFlag);
}

TEST_F(MoveWindowTest, ATargetThatIsNotANumberIsRefusedAndNothingMoves) {
  // A mistyped, an empty and a wholly non-numeric target are each refused with one box naming
  // motor Y and the typed text, and no driver call is made at all, not even for the valid X
  // target.
  for (const char* typed : {"12a5", "", "abc"}) {
    SCOPED_TRACE(typed);
    op.boxes.clear();
    driver.calls.clear();
    text("TextStage0")->setText("500");
    text("TextStage1")->setText(typed);
    button("CommandGo")->click();
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].text, QStringLiteral("The target position \"") + typed +
                                    "\" of motor Y is not a number. Nothing was moved.");
    EXPECT_EQ(op.boxes[0].title, "MoveGetMotorCrystalText");
    // The flags are compared as the raw value the operator received for this box.
    EXPECT_EQ(op.boxes[0].flags, 48);
    EXPECT_FALSE(runFlags().MoveInProgress);
    EXPECT_TRUE(driver.calls.isEmpty());
  }
}

TEST_F(MoveWindowTest, TheRequestFromTheEntries) {
  // Motors 3, 4 and 5 are X, Y and Z. Only Y differs from its position; X and Y are flagged, while
  // Z at its position of 10 and the empty W target are not.
  settings().MoveAllStageMotorsHardwarePresent = true;
  instrumentState().MotorPosition[kStageX] = 100.0f;
  instrumentState().MotorPosition[kStageY] = -200.0f;
  MoveWindowEntries e;
  e.stageTargets = {"100", "-150", "10", ""};
  e.specTargets = {"40000", "50000"};
  e.specCrystals = {"PET", "LIF"};
  instrumentState().MotorPosition[1] = 40000.0f;
  instrumentState().MotorPosition[2] = 50000.0f;
  instrumentState().MotorPosition[5] = 10.0f;
  ASSERT_TRUE(MoveGetMotorCrystalText(e));
  const MoveRequest& r = moveRequest();
  // Only Y changed, yet X goes with it on a stage that moves all axes at once.
  EXPECT_TRUE(r.MoveFlag[kStageX]);
  EXPECT_TRUE(r.MoveFlag[kStageY]);
  EXPECT_FALSE(r.MoveFlag[5]);
  EXPECT_FLOAT_EQ(r.MoveTarget[kStageY], -150.0f);
  // A crystal change flags its spectrometer even on the same position.
  EXPECT_TRUE(r.MoveFlag[1]);
  EXPECT_EQ(r.MoveCrystal[1], "PET");
  EXPECT_FALSE(r.MoveFlag[2]);
}

// Each up arrow multiplies the increment by 1.1, so 1 becomes 1.1, 1.21 and 1.331, shown as
// "1.33100"; the down arrow multiplies by 0.9.
TEST_F(MoveWindowTest, IncrementArrowsCompound) {
  text("TextIncrement")->setText("1");
  for (int i = 0; i < 3; ++i) child<QToolButton>("CommandIncrementUp")->click();
  EXPECT_EQ(text("TextIncrement")->text(), "1.33100");
  child<QToolButton>("CommandIncrementDown")->click();
  EXPECT_EQ(text("TextIncrement")->text(), MoveIncrementText(1.331f * 0.9f));
  EXPECT_FLOAT_EQ(MoveWindow::increment(), MoveIncrementStep(1.331f, false));
}

TEST_F(MoveWindowTest, StageArrowsMoveByTheIncrementWithTheJoystickPolarity) {
  struct Case {
    const char* button;
    bool swapX;
    bool swapY;
    const char* expected;
  };
  // With an increment of 10, X up from 100 goes to 110 and down to 90, and with X polarity swapped
  // up goes to 90; Y up from -200 goes to -190, and so does Y down with Y polarity swapped.
  const Case cases[] = {
      {"CommandXUp", false, false, "MoveMotor(3,110)"},
      {"CommandXDown", false, false, "MoveMotor(3,90)"},
      {"CommandXUp", true, false, "MoveMotor(3,90)"},
      {"CommandYUp", false, false, "MoveMotor(4,-190)"},
      {"CommandYDown", false, true, "MoveMotor(4,-190)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    // The driver follows each move, so the stage is put back to 100 and -200 before every case.
    driver.positions[kStageX] = 100.0f;
    driver.positions[kStageY] = -200.0f;
    driver.calls.clear();
    settings().JoyStickXPolarity = c.swapX;
    settings().JoyStickYPolarity = c.swapY;
    text("TextIncrement")->setText("10");
    child<QToolButton>(c.button)->click();
    EXPECT_EQ(callsOf("MoveMotor"), QStringList{c.expected});
    // No Faraday, no backlash: a nudge only.
    EXPECT_TRUE(callsOf("Faraday").isEmpty());
    // "MoveMotor(" is 10 characters long, so the one character at index 10 is the motor number;
    // this holds for motors 1 through 9 only.
    const int motor = QString(c.expected).mid(10, 1).toInt();
    EXPECT_EQ(text(motor == kStageX ? "TextStage0" : "TextStage1")->text(),
              MiscAutoFormat(driver.positions[motor]).trimmed());
    // A nudge leaves the motor's software-limit bypass off.
    EXPECT_FALSE(instrumentState().SoftwareLimitBypass[motor]);
  }
  EXPECT_TRUE(op.boxes.empty());
}

// The kit's XLINE.DAT with Fe ka at 6403.8 eV: 6.4038 keV, 1.93612 angstroms.
void patchIronKa() {
  // The kit's line table is patched at the record xlineRecordOffset(26) gives: the energy is
  // written as the little-endian bits of a 32-bit float, and the whole table is written to the
  // file XLineFile names.
  QByteArray bytes = kitXLineBytes();
  const float eV = 6403.8f;
  quint32 bits = 0;
  // memcpy copies the float's bits into an integer without breaking the aliasing rules.
  std::memcpy(&bits, &eV, sizeof bits);
  qToLittleEndian(bits, bytes.data() + xlineRecordOffset(26));
  QFile file(fileNames().XLineFile);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

TEST_F(MoveWindowTest, ElementAndLineGiveThePositionOnTheSelectedCrystal) {
  patchIronKa();
  const auto kl = XrayGetKevLambda("Fe", "ka");
  ASSERT_TRUE(kl);
  EXPECT_NEAR(kl->lambda, 1.93612f, 0.00001f);
  // The kit's spectrometers count 100000 units per reference 2d: the
  // position is lambda x 100000 / (2d (1 - K)).
  const auto expected = [&](const char* crystal) {
    const auto c = MiscGetCrystalParameters(crystal);
    EXPECT_TRUE(c);
    return 1.93612 * 100000.0 / (c->twoD * (1.0 - c->k));
  };

  QComboBox* element = child<QComboBox>("ComboElement1");
  // A lower-case element is accepted; the line box fills with "ka" and the spectrometer entry with
  // the position on the selected LIF crystal.
  element->setEditText("fe");
  EXPECT_EQ(child<QComboBox>("ComboXray1")->currentText(), "ka");
  EXPECT_NEAR(text("TextSpec1")->text().toDouble(), expected("LIF"), 0.5);

  // The same line on the other crystal of the list.
  QComboBox* crystals = child<QComboBox>("ComboCrystal1");
  crystals->setCurrentIndex(crystals->findText("PET"));
  // The line is cleared and typed again so the position is recomputed for the newly chosen PET
  // crystal.
  child<QComboBox>("ComboXray1")->setEditText("");
  child<QComboBox>("ComboXray1")->setEditText("ka");
  const double onPet = expected("PET");
  // Motor 2 is the second spectrometer. When the PET position falls outside its limits, the entry
  // keeps the LIF position.
  if (onPet >= tables().MotLoLimits[2] && onPet <= tables().MotHiLimits[2])
    EXPECT_NEAR(text("TextSpec1")->text().toDouble(), onPet, 0.5);
  else
    EXPECT_NEAR(text("TextSpec1")->text().toDouble(), expected("LIF"), 0.5);

  // An unknown element or line changes nothing and asks nothing.
  text("TextSpec1")->setText("50000");
  // An unknown element and an unknown line leave the typed 50000 in place and raise no box.
  element->setEditText("Qq");
  child<QComboBox>("ComboXray1")->setEditText("kz");
  EXPECT_EQ(text("TextSpec1")->text(), "50000");
  EXPECT_TRUE(op.boxes.empty());
  // Nothing moves until Go.
  EXPECT_TRUE(callsOf("MoveMotor").isEmpty());
}

TEST_F(MoveWindowTest, AClickOnTheLineBoxAfterACrystalChangeProposesTheNewCrystalsPosition) {
  patchIronKa();
  QComboBox* element = child<QComboBox>("ComboElement1");
  QComboBox* xray = child<QComboBox>("ComboXray1");
  QComboBox* crystals = child<QComboBox>("ComboCrystal1");
  element->setEditText("Fe");
  ASSERT_EQ(xray->currentText(), "ka");
  const QString first = crystals->currentText();
  const QString onFirst = text("TextSpec1")->text();
  // Another crystal of the spectrometer on which Fe ka lies within the limits.
  QString other;
  std::optional<float> onOther;
  // Takes the first other crystal of the list on which MoveXrayPosition gives a position; the loop
  // stops as soon as one is found, and the test fails if none is.
  for (int c = 0; c < crystals->count() && !onOther; ++c) {
    if (crystals->itemText(c) == first) continue;
    onOther = MoveXrayPosition(1, "Fe", "ka", crystals->itemText(c));
    other = crystals->itemText(c);
  }
  ASSERT_TRUE(onOther);

  // Each kind of click: into the line box, into the element box, and the
  // shown line chosen again from the list.
  const std::function<void()> clicks[] = {
      [&] { QTest::mouseClick(xray->lineEdit(), Qt::LeftButton); },
      [&] { QTest::mouseClick(element->lineEdit(), Qt::LeftButton); },
      [&] { emit xray->activated(xray->currentIndex()); },
  };
  for (const auto& click : clicks) {
    // Each round puts back the first crystal and its position, then switches crystal, which alone
    // leaves the entry; only the click after it proposes the new crystal's position.
    crystals->setCurrentIndex(crystals->findText(first));
    text("TextSpec1")->setText(onFirst);
    crystals->setCurrentIndex(crystals->findText(other));
    EXPECT_EQ(text("TextSpec1")->text(), onFirst) << "a crystal change alone proposes nothing";
    click();
    EXPECT_EQ(text("TextSpec1")->text(), MiscAutoFormat(*onOther).trimmed());
  }
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(MoveWindowTest, InsertFaradayTogglesTheBeamAndTheCaption) {
  // With the beam on, the button offers to insert the cup: the first click inserts it (Faraday(1))
  // and turns the beam off, the second removes it (Faraday(2)), and each click switches the
  // caption.
  runFlags().BeamOn = true;
  window->updateFaradayButtons();
  QPushButton* faraday = button("CommandFaraday");
  EXPECT_EQ(faraday->text(), "Insert Faraday");
  faraday->click();
  EXPECT_EQ(callsOf("Faraday"), QStringList{"Faraday(1)"});
  EXPECT_FALSE(runFlags().BeamOn);
  EXPECT_EQ(faraday->text(), "Remove Faraday");
  faraday->click();
  EXPECT_EQ(callsOf("Faraday"), (QStringList{"Faraday(1)", "Faraday(2)"}));
  EXPECT_TRUE(runFlags().BeamOn);
  EXPECT_EQ(faraday->text(), "Insert Faraday");

  // Without a Faraday cup the button reads "Blank Beam"; with a Faraday stage present it is
  // disabled after the enables are recomputed.
  settings().FaradayCupPresent = false;
  window->updateFaradayButtons();
  EXPECT_EQ(faraday->text(), "Blank Beam");
  settings().FaradayStagePresent = true;
  window->setEnables();
  window->updateFaradayButtons();
  EXPECT_FALSE(faraday->isEnabled());
}

TEST_F(MoveWindowTest, FreeClearAsksAndOnYesClearsEverything) {
  // Raising process flag 2 writes the process file, which the clear must delete.
  ASSERT_TRUE(RealtimeProcessFlagsSet(2, 1));
  ASSERT_TRUE(QFile::exists(fileNames().ProcessFile));
  const QString question =
      "Are you sure you want to clear the interface buffers and stop all motor motion?";

  // Answering No leaves the process file in place and stops no motor; answering Yes deletes it,
  // leaves the cancel flag down and calls stop and then free on every motor.
  op.answers.push_back(Answer::No);
  button("CommandFreeClear")->click();
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].text, question);
  EXPECT_EQ(op.boxes[0].title, "Move");
  EXPECT_EQ(op.boxes[0].flags, Mb::YesNo | Mb::DefaultButton2);  // no icon
  EXPECT_TRUE(QFile::exists(fileNames().ProcessFile));
  EXPECT_TRUE(driver.calls.filter("StopAllMotors").isEmpty());

  op.answers.push_back(Answer::Yes);
  button("CommandFreeClear")->click();
  EXPECT_FALSE(QFile::exists(fileNames().ProcessFile));
  EXPECT_FALSE(runFlags().CancelFlag);
  QStringList tail;
  for (const QString& c : driver.calls)
    if (c.startsWith("StringClear") || c.startsWith("StopAllMotors") ||
        c.startsWith("FreeAllMotors"))
      tail << c.left(c.indexOf('('));
  // The simulated interface has no serial buffers to clear.
  EXPECT_EQ(tail, (QStringList{"StopAllMotors", "FreeAllMotors"}));
}

TEST_F(MoveWindowTest, EnablingRules) {
  // While another program moves, Go and the arrows are disabled, but Free/Clear and Close stay
  // usable.
  runFlags().ProcessMotionFlag = true;  // another program is moving
  window->setEnables();
  EXPECT_FALSE(button("CommandGo")->isEnabled());
  EXPECT_FALSE(child<QToolButton>("CommandYDown")->isEnabled());
  EXPECT_TRUE(button("CommandFreeClear")->isEnabled());
  EXPECT_TRUE(button("CommandClose")->isEnabled());
  runFlags().ProcessMotionFlag = false;
  // Without stage bitmaps the Stage button is disabled; without stage motors the stage jog,
  // Positions, the increment and the arrows are too.
  settings().StageBitMapCount = 0;
  window->setEnables();
  EXPECT_TRUE(button("CommandGo")->isEnabled());
  EXPECT_FALSE(button("CommandStage")->isEnabled());
  settings().NumberOfStageMotors = 0;
  window->setEnables();
  for (const char* name : {"CommandJogStage", "CommandPositions"})
    EXPECT_FALSE(button(name)->isEnabled()) << name;
  EXPECT_FALSE(text("TextIncrement")->isEnabled());
  EXPECT_FALSE(child<QToolButton>("CommandXUp")->isEnabled());
}

// The simulated instrument: a stage target and a crystal change typed in the
// window arrive tick by tick in virtual time, and the window shows where the
// motors ended.
TEST_F(MoveWindowTest, TheSimulatedInstrumentFollowsGoTickByTick) {
  using namespace std::chrono_literals;
  // The default drivers replace the recording one; both spectrometers start at 40000 and every
  // other motor at 0.
  installDefaultDrivers();
  for (int m = 1; m <= 5; ++m) instrumentState().MotorPosition[m] = m <= 2 ? 40000.0f : 0.0f;
  ASSERT_TRUE(RealTimeInitInterface());
  window->activate();
  op.boxes.clear();

  text("TextStage0")->setText("1500");
  text("TextStage2")->setText("100");
  QComboBox* crystals = child<QComboBox>("ComboCrystal0");
  crystals->setCurrentIndex(crystals->findText("PET"));
  button("CommandGo")->click();
  ASSERT_TRUE(runFlags().MoveInProgress);
  int ticks = 0;
  // Each tick must do something and is followed by 200 ms of virtual time; at most 1000 ticks are
  // allowed before the test gives up.
  while (runFlags().MoveInProgress && ticks < 1000) {
    ++ticks;
    EXPECT_NE(MovePositionTick(), PositionTickAction::Skipped);
    pump.advance(200ms);
  }
  EXPECT_FALSE(runFlags().MoveInProgress);
  EXPECT_LT(ticks, 1000);
  EXPECT_FLOAT_EQ(instrumentState().MotorPosition[kStageX], 1500.0f);
  EXPECT_FLOAT_EQ(instrumentState().MotorPosition[5], 100.0f);
  // ComboCrystal0 belongs to spectrometer 1; the stored crystal name is compared trimmed.
  EXPECT_EQ(instrumentState().CurrentCrystal[1].trimmed(), "PET");
  EXPECT_EQ(text("TextStage0")->text(), MiscAutoFormat(1500.0f).trimmed());
  EXPECT_EQ(text("TextStage2")->text(), MiscAutoFormat(100.0f).trimmed());
  EXPECT_EQ(crystals->currentText(), "PET");
  EXPECT_TRUE(op.boxes.empty()) << op.boxes.front().text.toStdString();
  // Exactly one beep is recorded during the whole move.
  EXPECT_EQ(op.beeps, 1);
}

TEST_F(MoveWindowTest, ChoosingACrystalUpdatesTheConversion) {
  QComboBox* crystals = child<QComboBox>("ComboCrystal1");
  crystals->setCurrentIndex(crystals->findText("PET"));
  // setCurrentIndex does not emit activated, so it is emitted by hand as the operator's choice;
  // the conversion then goes to motor 2 with the new crystal.
  emit crystals->activated(crystals->currentIndex());
  EXPECT_TRUE(driver.calls.contains("UpdateConversion(2,PET)"))
      << driver.calls.join(' ').toStdString();
  // Only the operator's choice reaches the instrument, not the refill.
  driver.calls.clear();
  // Refilling the window sets the boxes without that signal, so no conversion reaches the driver.
  window->loadMove();
  EXPECT_TRUE(driver.calls.filter("UpdateConversion").isEmpty());
}

TEST_F(MoveWindowTest, TheWindowIsTheEnginesViewWhileOpen) {
  EXPECT_EQ(moveEngine().view, window);
  // Asking for the window again while one is open returns the same window.
  EXPECT_EQ(showMoveWindow(nullptr), window);  // one window only
  // Deleting the window clears both the engine's view and the global lookup, so TearDown then
  // deletes a null pointer.
  delete window;
  EXPECT_EQ(moveEngine().view, nullptr);
  EXPECT_EQ(moveWindow(), nullptr);
}

TEST_F(MoveWindowTest, PositionsOpensThePositionDatabaseWindow) {
  ASSERT_EQ(positionWindow(), nullptr);
  button("CommandPositions")->click();
  PositionWindow* list = positionWindow();
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->isVisible());
  EXPECT_EQ(list->windowTitle(), QStringLiteral("Position Database"));
  // A first start has no position database yet: it is made, and said so.
  EXPECT_TRUE(QFile::exists(fileNames().PositionDatabase));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("PositionOpenNewFile"));
  delete list;
}

}  // namespace
}  // namespace zalto::test
