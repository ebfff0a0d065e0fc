// The Confirm Motors and Crystal Positions dialog, offscreen: what MoveLoad
// shows, what MoveSave refuses and applies, and the start-up step around it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "app/startuphooks.h"
#include "config/filenames.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "instrument/driver.h"
#include "instrument/instrumentstate.h"
#include "instrumentfixture.h"
#include "motion/motorelementfiles.h"
#include "motion/ui/confirmmotorsdialog.h"
#include "recordingdriver.h"
#include "shellfixture.h"

namespace zalto::test {
namespace {

// One fixed spectrometer, two tunable ones (motors 1 and 2) and X, Y, Z, W
// (motors 3 to 6), on a recording driver.
class ConfirmMotorsTest : public ShellFixture {
 protected:
  // Builds the instrument that every test here shares. The spectrometer label pattern turns into
  // "WDS 1" and "WDS 2". Axis limits 2 and 3 belong to Z and W. The crystal tables follow the same
  // numbering, so table rows 2 and 3 are what the two tunable spectrometers' combos list.
  void SetUp() override {
    ShellFixture::SetUp();
    InstrumentSetup setup;
    setup.SpecLabel = QStringLiteral("WDS %1");
    // The out-of-range warning test depends on Z's -500 to 500. W's upper limit of 4 lets the OK
    // test set W exactly to its limit and still be accepted.
    setup.AxisLimits[2] = {-500.0f, 500.0f};  // Z
    setup.AxisLimits[3] = {1.0f, 4.0f};       // W
    setUpInstrument(setup);
    Settings& s = settings();
    Tables& t = tables();
    // Each crystal count matches the number of non-empty names in its row. The MoveLoad test
    // expects the combos to list "TAP", "PET" and "LIF", "PET", "LDE1", with no blank entries.
    t.ScalCrystalNames[1] = {"TAP", "", "", "", "", ""};
    t.ScalCrystalNames[2] = {"TAP", "PET", "", "", "", ""};
    t.ScalCrystalNames[3] = {"LIF", "PET", "LDE1", "", "", ""};
    t.ScalNumberOfCrystals[1] = 1;
    t.ScalNumberOfCrystals[2] = 2;
    t.ScalNumberOfCrystals[3] = 3;
    // The dialog's instrument calls reach the recording driver through the selected interface, so
    // tests can check the call strings in driver.calls.
    installDriver(s.selectedInterface(), &driver);

    InstrumentState& is = instrumentState();
    // These values test the box formats. 30000.5 shows as "30000.5" and 48000 as "48000.0".
    // -1250.25 rounds to "-1250.3". Y's 2 shows as "2.00000", Z's -0.25 as "-.25000" and W's 3 as
    // "3".
    const float positions[] = {30000.5f, 48000, -1250.25f, 2, -0.25f, 3};
    for (int m = 1; m <= 6; ++m) is.MotorPosition[m] = positions[m - 1];
    is.RawPosition = is.MotorPosition;
    // Only spectrometer 1's crystal is set from state here. The first test changes it after
    // writing the file, to show that the file's value wins.
    is.CurrentCrystal[1] = "PET";
    is.CurrentCrystal[2] = "LIF";
  }

  // Runs body on the modal dialog once it shows; the result of the dialog.
  bool runDialog(std::function<void(QWidget*)> body) {
    // showConfirmMotorsDialog blocks in the dialog's own event loop, so the body is queued
    // beforehand and runs once that loop starts. A failed ASSERT here only leaves the lambda.
    QTimer::singleShot(0, [body] {
      QWidget* w = QApplication::activeModalWidget();
      ASSERT_NE(w, nullptr);
      body(w);
    });
    // True means the operator pressed OK. Cancel returns false, as the tests below show.
    return showConfirmMotorsDialog();
  }
  static QLineEdit* box(QWidget* w, const char* name) { return w->findChild<QLineEdit*>(name); }
  static QComboBox* combo(QWidget* w, const char* name) { return w->findChild<QComboBox*>(name); }
  static void click(QWidget* w, const char* name) { w->findChild<QPushButton*>(name)->click(); }

  // MoveSave alone writes this motor-position file, so tests check whether it exists to learn
  // whether anything was saved.
  QString cor() const { return fileNames().MotorPositionFile; }

  RecordingDriver driver;
};

TEST_F(ConfirmMotorsTest, MoveLoadShowsTheCurrentPositionsAndCrystals) {
  // The file's crystals count, then what the instrument reports.
  ASSERT_TRUE(RecalbGetSetCrystalMotorPositions(2));
  instrumentState().CurrentCrystal[1] = "TAP";
  // The instrument reports spectrometer 2's crystal in lower case with a trailing blank.
  driver.crystals[2] = "ldE1 ";

  // Everything is copied out while the dialog is open, because the widgets are gone once it closes
  // and the expectations run only after that.
  struct Shown {
    QString title, stageFrame, specFrame;
    QStringList labels, texts, crystals1, crystals2;
    QString selected1, selected2;
    std::vector<bool> enabled;
  } shown;
  const bool accepted = runDialog([&](QWidget* w) {
    shown.title = w->windowTitle();
    shown.stageFrame = w->findChild<QGroupBox*>("FrameStage")->title();
    shown.specFrame = w->findChild<QGroupBox*>("FrameSpectrometer")->title();
    for (const char* n : {"LabelSpectrometer0", "LabelSpectrometer1", "LabelSpectrometer2",
                          "LabelStage0", "LabelStage1", "LabelStage2", "LabelStage3"})
      shown.labels << w->findChild<QLabel*>(n)->text();
    for (const char* n : {"TextSpectrometer0", "TextSpectrometer1", "TextSpectrometer2",
                          "TextStage0", "TextStage1", "TextStage2", "TextStage3"}) {
      shown.texts << box(w, n)->text();
      shown.enabled.push_back(box(w, n)->isEnabled());
    }
    for (int i = 0; i < combo(w, "ComboCrystal0")->count(); ++i)
      shown.crystals1 << combo(w, "ComboCrystal0")->itemText(i);
    for (int i = 0; i < combo(w, "ComboCrystal1")->count(); ++i)
      shown.crystals2 << combo(w, "ComboCrystal1")->itemText(i);
    shown.selected1 = combo(w, "ComboCrystal0")->currentText();
    shown.selected2 = combo(w, "ComboCrystal1")->currentText();
    shown.enabled.push_back(combo(w, "ComboCrystal1")->isEnabled());
    shown.enabled.push_back(combo(w, "ComboCrystal2")->isEnabled());
    // Cancel, so MoveLoad's display is checked without anything being applied.
    click(w, "CommandCancel");
  });
  EXPECT_FALSE(accepted);
  EXPECT_EQ(shown.title, "Confirm Motors and Crystal Positions");
  EXPECT_EQ(shown.stageFrame, "Current Stage Positions");
  EXPECT_EQ(shown.specFrame, "Current Spectrometer Positions");
  // Only two tunable spectrometers exist, so the third spectrometer label is empty.
  EXPECT_EQ(shown.labels, QStringList({"WDS 1", "WDS 2", "", "X", "Y", "Z", "W"}));
  QStringList trimmed;
  for (const QString& t : shown.texts) trimmed << t.trimmed();
  // Shows the formats after the padding is trimmed. The third field is empty because there is no
  // third tunable spectrometer.
  EXPECT_EQ(trimmed.join('|').toStdString(), "30000.5|48000.0||-1250.3|2.00000|-.25000|3");
  // The auto format right-aligns in eight characters.
  EXPECT_EQ(shown.texts[4], " 2.00000");
  EXPECT_EQ(shown.crystals1, QStringList({"TAP", "PET"}));
  EXPECT_EQ(shown.crystals2, QStringList({"LIF", "PET", "LDE1"}));
  // Spectrometer 1's crystal came from the file, spectrometer 2's from the
  // instrument (matched without regard to case or blanks).
  EXPECT_EQ(shown.selected1, "PET");
  EXPECT_EQ(shown.selected2, "LDE1");
  // The order is the seven text boxes, then ComboCrystal1, then ComboCrystal2. Only the unused
  // third spectrometer's box and combo are disabled.
  EXPECT_EQ(shown.enabled,
            std::vector<bool>({true, true, false, true, true, true, true, true, false}));
  // MoveLoad asks the instrument for the crystal of each tunable spectrometer, spectrometer 1
  // included, even though the file decides spectrometer 1's selection.
  EXPECT_TRUE(driver.calls.contains("GetCrystalPosition(1)"));
  EXPECT_TRUE(driver.calls.contains("GetCrystalPosition(2)"));
  // Filling the lists is no choice of the operator's.
  EXPECT_FALSE(driver.calls.join(' ').contains("UpdateConversion"));
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(ConfirmMotorsTest, AFirstStartWithoutTheFileShowsEveryMotorAtMidRange) {
  // With no motor-position file present, loading falls back to starting values.
  RecalbLoadCrystalMotorPositions();
  QStringList texts;
  QString crystal2;
  runDialog([&](QWidget* w) {
    for (const char* n : {"TextSpectrometer0", "TextSpectrometer1", "TextStage0", "TextStage1",
                          "TextStage2", "TextStage3"})
      texts << box(w, n)->text().trimmed();
    crystal2 = combo(w, "ComboCrystal1")->currentText();
    click(w, "CommandCancel");
  });
  // The spectrometer value 51500 is the middle of the 15000 to 88000 range in the out-of-range
  // warning: (15000 + 88000) / 2. X, Y and Z show zero.
  EXPECT_EQ(texts.join('|').toStdString(), "51500.0|51500.0|.000000|.000000|.000000|2");
  // Spectrometer 2 shows LIF, the first name in its list.
  EXPECT_EQ(crystal2, "LIF");
}

TEST_F(ConfirmMotorsTest, ReadOnlyPositionsDisableTheirBoxes) {
  // With read-only spectrometer positions and only two stage motors, the spectrometer box is
  // disabled. TextStage2 (Z) is disabled because it is past the motor count. The crystal combo
  // stays enabled.
  settings().ReadOnlySpecPositions = true;
  settings().NumberOfStageMotors = 2;
  std::vector<bool> enabled;
  runDialog([&](QWidget* w) {
    for (const char* n : {"TextSpectrometer0", "TextStage0", "TextStage1", "TextStage2"})
      enabled.push_back(box(w, n)->isEnabled());
    enabled.push_back(combo(w, "ComboCrystal0")->isEnabled());
    click(w, "CommandCancel");
  });
  EXPECT_EQ(enabled, std::vector<bool>({false, true, true, false, true}));
  settings().ReadOnlySpecPositions = false;
  // NumberOfStageMotors is still 2, and now only the stage boxes are read-only.
  settings().ReadOnlyStagePositions = true;
  enabled.clear();
  runDialog([&](QWidget* w) {
    for (const char* n : {"TextSpectrometer0", "TextStage0"})
      enabled.push_back(box(w, n)->isEnabled());
    click(w, "CommandCancel");
  });
  EXPECT_EQ(enabled, std::vector<bool>({true, false}));
}

TEST_F(ConfirmMotorsTest, EnteringABoxSelectsItsWholeText) {
  QString selected;
  runDialog([&](QWidget* w) {
    QLineEdit* x = box(w, "TextStage0");
    // The focus-in event is sent straight to the box, and pending events are processed before the
    // selection is read.
    QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(x, &focus);
    QCoreApplication::processEvents();
    selected = x->selectedText();
    click(w, "CommandCancel");
  });
  // The selection covers the box's whole displayed text, which is padded, so it is trimmed before
  // comparing.
  EXPECT_EQ(selected.trimmed(), "-1250.3");
}

TEST_F(ConfirmMotorsTest, AFailedLoadShowsNoDialog) {
  bool shown = false;
  // If a modal dialog opens, this marks it as shown and presses OK so the test cannot block.
  auto watch = [&] {
    QTimer::singleShot(0, [&] {
      if (QWidget* w = QApplication::activeModalWidget()) {
        shown = true;
        click(w, "CommandOK");
      }
    });
  };
  // A damaged motor-position file: its own error, the file set aside.
  writeFile(cor(), "1\r\nnot a number\r\n");
  watch();
  EXPECT_FALSE(showConfirmMotorsDialog());
  QCoreApplication::processEvents();
  EXPECT_FALSE(shown);
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, "RecalbGetCrystalPositionsOnly");
  // The damaged file is removed after its error message.
  EXPECT_FALSE(QFile::exists(cor()));

  // The instrument failing to report a crystal.
  driver.failing << "GetCrystalPosition";
  watch();
  EXPECT_FALSE(showConfirmMotorsDialog());
  QCoreApplication::processEvents();
  EXPECT_FALSE(shown);
  EXPECT_FALSE(QFile::exists(cor()));
}

// MoveSave applies the boxes in motor order and checks each one's range as it goes. Spectrometer
// 1's 31000 is set on the instrument. Spectrometer 2's 90000 is above 88000, so a warning appears
// and the loop stops, and the stage values are never reached. The dialog stays open, so Cancel
// closes it.
TEST_F(ConfirmMotorsTest, MoveSaveStopsAtTheFirstValueOutOfRange) {
  bool stillOpen = false;
  const bool accepted = runDialog([&](QWidget* w) {
    box(w, "TextSpectrometer0")->setText("31000");
    box(w, "TextSpectrometer1")->setText("90000");
    box(w, "TextStage0")->setText("25000");
    box(w, "TextStage1")->setText("100");
    click(w, "CommandOK");
    stillOpen = w->isVisible();
    click(w, "CommandCancel");
  });
  EXPECT_FALSE(accepted);
  EXPECT_TRUE(stillOpen);
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, "MoveSave");
  EXPECT_EQ(op.boxes[0].flags, 48);
  // Non-negative numbers in the warning get a leading blank where a minus sign would be: " 90000",
  // " 15000", " 88000".
  EXPECT_EQ(op.boxes[0].text,
            "Motor position  90000 is out of range for motor WDS 2 (must be between  15000 and  "
            "88000)");
  // The motor before it is already redefined; it and the later ones are not.
  const InstrumentState& s = instrumentState();
  EXPECT_FLOAT_EQ(s.MotorPosition[1], 31000);
  EXPECT_FLOAT_EQ(s.MotorPosition[2], 48000);
  EXPECT_FLOAT_EQ(s.MotorPosition[3], -1250.25f);
  EXPECT_FLOAT_EQ(s.MotorPosition[4], 2);
  EXPECT_TRUE(driver.calls.contains("SetMotor(1,31000)"));
  EXPECT_FALSE(driver.calls.join(' ').contains("SetMotor(2,"));
  EXPECT_FALSE(QFile::exists(cor()));
}

TEST_F(ConfirmMotorsTest, TheWarningGivesNegativeLimitsInTheSignBlankForm) {
  // Motor 5 is Z. -500.5 is below -500, and the lower limit is printed with its minus sign while
  // the upper limit gets a blank.
  EXPECT_EQ(confirmMotorsOutOfRangeText(5, -500.5f),
            "Motor position -500.5 is out of range for motor Z (must be between -500 and  500)");
}

// Unlike the range check, the number check refuses before any motor is set. Spectrometer 1's valid
// 31000, which comes before Y, is not applied either.
TEST_F(ConfirmMotorsTest, ABoxThatIsNotANumberIsRefusedAndNothingChanges) {
  bool stillOpen = false;
  runDialog([&](QWidget* w) {
    box(w, "TextSpectrometer0")->setText("31000");
    box(w, "TextStage1")->setText("12x");
    click(w, "CommandOK");
    stillOpen = w->isVisible();
    click(w, "CommandCancel");
  });
  EXPECT_TRUE(stillOpen);
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, "MoveSave");
  EXPECT_EQ(op.boxes[0].flags, 48);
  EXPECT_EQ(op.boxes[0].text, "Motor position \"12x\" is not a number for motor Y");
  EXPECT_FLOAT_EQ(instrumentState().MotorPosition[1], 30000.5f);
  EXPECT_FALSE(driver.calls.join(' ').contains("SetMotor"));
  EXPECT_FALSE(QFile::exists(cor()));
}

// Index 1 of spectrometer 2's list is PET, so accepting calls UpdateConversion(2,PET). Boxes left
// alone, such as spectrometer 1 and Y, keep their values.
TEST_F(ConfirmMotorsTest, OkRedefinesThePositionsAndCrystalsAndSavesTheFile) {
  const bool accepted = runDialog([&](QWidget* w) {
    box(w, "TextSpectrometer1")->setText("50000.25");
    combo(w, "ComboCrystal1")->setCurrentIndex(1);
    box(w, "TextStage0")->setText("-1500");
    box(w, "TextStage3")->setText("4");
    click(w, "CommandOK");
  });
  EXPECT_TRUE(accepted);
  EXPECT_TRUE(op.boxes.empty());
  const InstrumentState& s = instrumentState();
  EXPECT_FLOAT_EQ(s.MotorPosition[1], 30000.5f);
  EXPECT_FLOAT_EQ(s.MotorPosition[2], 50000.25f);
  EXPECT_FLOAT_EQ(s.MotorPosition[3], -1500);
  EXPECT_FLOAT_EQ(s.MotorPosition[4], 2);
  EXPECT_FLOAT_EQ(s.MotorPosition[5], -0.25f);
  EXPECT_FLOAT_EQ(s.MotorPosition[6], 4);
  EXPECT_EQ(s.CurrentCrystal[1], "PET");
  EXPECT_EQ(s.CurrentCrystal[2], "PET");
  EXPECT_TRUE(driver.calls.contains("UpdateConversion(2,PET)"));
  EXPECT_TRUE(driver.calls.contains("SetMotor(2,50000.25)"));
  EXPECT_TRUE(driver.calls.contains("SetMotor(6,4)"));

  QFile file(cor());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The file holds two identical blocks of the six positions, then the two crystals in quotes,
  // each line ending in CRLF. Numbers take the sign-blank form and drop the leading zero, as in
  // "-.25".
  EXPECT_EQ(file.readAll(),
            " 30000.5\r\n 50000.25\r\n-1500\r\n 2\r\n-.25\r\n 4\r\n"
            " 30000.5\r\n 50000.25\r\n-1500\r\n 2\r\n-.25\r\n 4\r\n"
            "\"PET\"\r\n\"PET\"\r\n");
}

// A box the operator leaves alone is not re-read from its rounded text. 30000.53 shows as
// "30000.5" but goes to the instrument as 30000.53.
TEST_F(ConfirmMotorsTest, ABoxLeftAsShownKeepsTheExactPosition) {
  instrumentState().MotorPosition[1] = 30000.53f;
  instrumentState().MotorPosition[3] = -1250.25f;
  QString shown;
  const bool accepted = runDialog([&](QWidget* w) {
    shown = box(w, "TextSpectrometer0")->text().trimmed();
    box(w, "TextStage0")->setText("-1250.2");
    click(w, "CommandOK");
  });
  EXPECT_TRUE(accepted);
  EXPECT_EQ(shown, "30000.5");
  EXPECT_FLOAT_EQ(instrumentState().MotorPosition[1], 30000.53f);
  EXPECT_TRUE(driver.calls.contains("SetMotor(1,30000.53)"));
  // A box the operator changed takes the typed value.
  EXPECT_FLOAT_EQ(instrumentState().MotorPosition[3], -1250.2f);
}

// ---- the start-up step ----

TEST_F(ConfirmMotorsTest, TheStartUpStepFailsOnCancelWithoutAMessage) {
  // The start-up step calls the hook and returns its result. On Cancel, the typed X value is
  // discarded and no file is written.
  ProgramStartupHooks hooks;
  hooks.confirmCrystalMotorPositions = [] { return showConfirmMotorsDialog(); };
  QTimer::singleShot(0, [] {
    QWidget* w = QApplication::activeModalWidget();
    ASSERT_NE(w, nullptr);
    w->findChild<QLineEdit*>("TextStage0")->setText("100");
    w->findChild<QPushButton*>("CommandCancel")->click();
  });
  // Cancel gives false without any message box.
  EXPECT_FALSE(hooks.RecalbConfirmCrystalMotorPositions());
  EXPECT_TRUE(op.boxes.empty());
  EXPECT_FLOAT_EQ(instrumentState().MotorPosition[3], -1250.25f);
  EXPECT_FALSE(QFile::exists(cor()));
}

TEST_F(ConfirmMotorsTest, TheStartUpStepPassesOnOk) {
  ProgramStartupHooks hooks;
  hooks.confirmCrystalMotorPositions = [] { return showConfirmMotorsDialog(); };
  QTimer::singleShot(0, [] {
    QWidget* w = QApplication::activeModalWidget();
    ASSERT_NE(w, nullptr);
    w->findChild<QPushButton*>("CommandOK")->click();
  });
  EXPECT_TRUE(hooks.RecalbConfirmCrystalMotorPositions());
  // Pressing OK saves the motor-position file.
  EXPECT_TRUE(QFile::exists(cor()));
}

TEST_F(ConfirmMotorsTest, InstrumentsThatReportTheirOwnPositionsAreNotAsked) {
  // For each interface type 0 to 8, the hook counts its calls and returns false.
  for (int type = 0; type <= 8; ++type) {
    settings().InterfaceType = static_cast<int16_t>(type);
    ProgramStartupHooks hooks;
    int shown = 0;
    hooks.confirmCrystalMotorPositions = [&shown] {
      ++shown;
      return false;
    };
    // Types 2, 5, 6 and 7 skip the hook and return true. The others return the hook's false. For
    // example, type 0 is asked and gives false, which equals !asked.
    const bool asked = !(type == 2 || type == 5 || type == 6 || type == 7);
    EXPECT_EQ(hooks.RecalbConfirmCrystalMotorPositions(), !asked) << "type " << type;
    EXPECT_EQ(shown, asked ? 1 : 0) << "type " << type;
  }
}

}  // namespace
}  // namespace zalto::test
