// The main window, offscreen: its controls and menus, start-up once, the
// timers, the stage-motor menus, shutdown on close, the position rows, typed
// characters and help.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include "app/startuphooks.h"
#include "app/ui/aboutdialog.h"
#include "app/ui/mainwindow.h"
#include "app/ui/windowwiring.h"
#include "appdir/appdirkit.h"
#include "automation/confirmrun.h"
#include "automation/ui/automatewindow.h"
#include "automation/ui/confirmdialog.h"
#include "base/appdir.h"
#include "base/log.h"
#include "base/runflags.h"
#include "base/tickguard.h"
#include "base/ui/helpviewer.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "instrument/driver.h"
#include "instrument/instrumentstate.h"
#include "instrument/ui/statuswindow.h"
#include "instrumentfixture.h"
#include "motion/joystick.h"
#include "recordingdriver.h"
#include "recordinghooks.h"
#include "shellfixture.h"
#include "windowchecks.h"

namespace zalto::test {
namespace {

class MainWindowTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    // The window is built over the fixture's RecordingHooks, so every start-up and shutdown step
    // it takes lands in hooks.calls, where the tests count or compare them.
    window = std::make_unique<MainWindow>(hooks);
  }
  void TearDown() override {
    // The window is destroyed before ShellFixture::TearDown, so it never outlives the shell state
    // that SetUp prepared for it; tests that reset it earlier leave a null pointer here, and reset
    // on null does nothing.
    window.reset();
    ShellFixture::TearDown();
  }
  // Finds an action by its object name and returns null when none has that name; callers
  // dereference the result directly, so a renamed action crashes the test rather than failing it.
  QAction* action(const char* name) {
    return window->findChild<QAction*>(QString::fromLatin1(name));
  }
  QLabel* label(const char* name) { return window->findChild<QLabel*>(QString::fromLatin1(name)); }

  // hooks is declared before window, so even without the explicit reset the window, which holds a
  // reference to the hooks, is destroyed first.
  RecordingHooks hooks;
  std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowTest, HasItsCaptionControlsAndTimers) {
  EXPECT_EQ(window->windowTitle(), "Zalto (Stage Control and Automation)");
  ASSERT_NE(label("LabelCurrentPositionLabels"), nullptr);
  ASSERT_NE(label("LabelRealTimePositions"), nullptr);
  // The value row must be fixed pitch so that its 8-character fields stay under the 8-character
  // motor names of the label row.
  EXPECT_TRUE(label("LabelRealTimePositions")->font().fixedPitch());
  ASSERT_NE(window->findChild<QPlainTextEdit*>("TextLog"), nullptr);
  EXPECT_EQ(window->timerProcess()->objectName(), "TimerProcess");
  EXPECT_EQ(window->timerPositionCount()->objectName(), "TimerPositionCount");
  EXPECT_EQ(window->timerLogWindow()->objectName(), "TimerLogWindow");
  // Only the log timer runs before start-up.
  EXPECT_TRUE(window->timerLogWindow()->isActive());
  EXPECT_EQ(window->timerLogWindow()->interval(), 500);
  EXPECT_FALSE(window->timerPositionCount()->isActive());
  EXPECT_FALSE(window->timerProcess()->isActive());
}

TEST_F(MainWindowTest, TheStageMenuEntriesWaitDuringARunAndKeepTheStartUpChoiceAfter) {
  struct Case {
    bool stageMenus;
    bool running;
    bool enabled;
  };
  // All four combinations of the start-up choice and a running automation: the stage entries are
  // enabled only when start-up allowed them and no run is in progress.
  for (const Case& c : {Case{true, true, false}, Case{true, false, true}, Case{false, false, false},
                        Case{false, true, false}}) {
    SCOPED_TRACE(testing::Message() << c.stageMenus << " " << c.running);
    window->setStageMenusEnabled(c.stageMenus);
    runFlags().AutomateInProgress = c.running;
    // The enables are recomputed only here, from the window's stored choice and the global run
    // flag; setting the flag alone changes nothing on the menus.
    StagFormUpdateForm();
    EXPECT_EQ(action("menuWindowDigitizePositions")->isEnabled(), c.enabled);
    EXPECT_EQ(action("menuWindowGridMinerals")->isEnabled(), c.enabled);
  }
  // The run flag is global, so it is cleared again to keep later tests out of a run.
  runFlags().AutomateInProgress = false;
}

TEST_F(MainWindowTest, OpensCentredAndWhole) {
  window->show();
  expectCentredAndWhole(*window);
}

TEST_F(MainWindowTest, MenusCarryTheirCaptionsInOrder) {
  QStringList menus;
  QStringList entries;
  // Walks the menu bar in order and collects each top caption and each non-separator entry; every
  // top-level action is assumed to own a menu, since top->menu() is dereferenced unchecked.
  for (QAction* top : window->menuBar()->actions()) {
    menus << top->text();
    for (QAction* a : top->menu()->actions())
      if (!a->isSeparator()) entries << a->text();
  }
  EXPECT_EQ(menus, (QStringList{"&File", "&Edit", "&Standard", "&Window", "&Output", "&Help"}));
  EXPECT_EQ(entries, (QStringList{"&Print Log",
                                  "Print &Setup",
                                  "E&xit",
                                  "Cu&t",
                                  "&Copy",
                                  "&Paste",
                                  "&Select All",
                                  "Clear &All",
                                  "&Standard Database",
                                  "&Add Standards To Run",
                                  "&Stage",
                                  "&Move",
                                  "&Digitize Positions",
                                  "&Grid Minerals",
                                  "&Log Window Font",
                                  "&Debug Mode",
                                  "&Extended Format",
                                  "&Save To Disk Log",
                                  "&View Disk Log",
                                  "Verbose Mode",
                                  "Load Custom Position Format #1",
                                  "&About ZALTO",
                                  "&Help on ZALTO"}));
}

TEST_F(MainWindowTest, StartupRunsOnceAndStartsTheTimers) {
  settings().DebugMode = true;
  // The second call still reports Completed, but the count of InitFiles below shows the sequence
  // itself ran only once.
  EXPECT_EQ(window->runStartup(), StartupResult::Completed);
  EXPECT_EQ(window->runStartup(), StartupResult::Completed);
  EXPECT_EQ(hooks.calls.count("InitFiles"), 1);
  // A later show (re-activation) does not start it again.
  window->show();
  QCoreApplication::processEvents();
  EXPECT_EQ(hooks.calls.count("InitFiles"), 1);
  EXPECT_TRUE(window->timerPositionCount()->isActive());
  EXPECT_EQ(window->timerPositionCount()->interval(), 200);
  EXPECT_TRUE(window->timerProcess()->isActive());
  EXPECT_EQ(window->timerProcess()->interval(), 1000);
  // DebugMode was set before start-up, so the check mark is taken from the setting when start-up
  // runs.
  EXPECT_TRUE(action("menuOutputDebugMode")->isChecked());
}

TEST_F(MainWindowTest, TheFirstShowStartsTheSequence) {
  window->show();
  // Start-up is not required to have run when show() returns; the macro keeps processing events
  // for up to 2000 ms until startupRan() is true.
  QTRY_VERIFY_WITH_TIMEOUT(window->startupRan(), 2000);
  EXPECT_EQ(hooks.calls.count("InitFiles"), 1);
}

TEST_F(MainWindowTest, WithoutStageMotorsTheStageMenusAreDisabled) {
  settings().NumberOfStageMotors = 0;
  (void)window->runStartup();
  EXPECT_FALSE(action("menuWindowDigitizePositions")->isEnabled());
  EXPECT_FALSE(action("menuWindowGridMinerals")->isEnabled());
}

TEST_F(MainWindowTest, WithStageMotorsTheStageMenusStayEnabled) {
  settings().NumberOfStageMotors = 2;
  (void)window->runStartup();
  EXPECT_TRUE(action("menuWindowDigitizePositions")->isEnabled());
  EXPECT_TRUE(action("menuWindowGridMinerals")->isEnabled());
}

TEST_F(MainWindowTest, GridMineralsNeedsTheSimulatedOrMotionControllerInterface) {
  // Interface types 0 through 8: types 0 and 1 open the grid feature without any message, every
  // other type gets exactly one information box and nothing else.
  for (int type = 0; type <= 8; ++type) {
    // The recorded boxes are cleared on each pass, so the size check counts only the box for that
    // type.
    op.boxes.clear();
    settings().InterfaceType = static_cast<int16_t>(type);
    action("menuWindowGridMinerals")->trigger();
    if (type <= 1) {
      EXPECT_TRUE(op.boxes.empty()) << type;
    } else {
      ASSERT_EQ(op.boxes.size(), 1u) << type;
      EXPECT_EQ(op.boxes[0].text, "Sorry, the Korvex motor interface is required for this feature");
      EXPECT_EQ(op.boxes[0].title, "GridMinerals");
      // The flags are compared as the raw value the operator received for this box.
      EXPECT_EQ(op.boxes[0].flags, 64);
    }
  }
}

TEST_F(MainWindowTest, ClosingRunsTheShutdownWithTheBeamByTheSetting) {
  for (bool blank : {true, false}) {
    SCOPED_TRACE(blank);
    settings().DefaultBlankBeamFlag = blank;
    // Each pass builds its own window over its own hooks, so start-up runs fresh and the
    // close-time calls of one pass cannot mix with the other's.
    RecordingHooks closing;
    MainWindow w(closing);
    (void)w.runStartup();
    // The start-up calls are dropped, so the comparison below sees only what closing the window
    // ran.
    closing.calls.clear();
    w.close();
    // The shutdown order: unload, save the crystal motor positions, set the beam with argument 1
    // when blanking is the default and 2 otherwise, then close the interface; every timer stops
    // with it.
    EXPECT_EQ(closing.calls, (QStringList{"TransactionUnload(FormMAIN.Form_QueryUnload)",
                                          "RecalbSaveCrystalMotorPositionsAtExit",
                                          blank ? "RealTimeFaraday(1)" : "RealTimeFaraday(2)",
                                          "RealTimeCloseInterface"}));
    EXPECT_FALSE(w.timerPositionCount()->isActive());
    EXPECT_FALSE(w.timerProcess()->isActive());
    EXPECT_FALSE(w.timerLogWindow()->isActive());
  }
}

TEST_F(MainWindowTest, AnEndedProgramClosesWithoutTheShutdown) {
  // Making InitINI fail ends start-up; a window whose program ended must close without any
  // shutdown hook, as the empty call list shows.
  hooks.failing = "InitINI";
  EXPECT_EQ(window->runStartup(), StartupResult::Ended);
  hooks.calls.clear();
  window->close();
  EXPECT_TRUE(hooks.calls.isEmpty());
}

// Motor 1 is the tunable spectrometer and 2 and 3 the stage. Names are right-aligned in 8
// characters ("SPEC1" gets 3 leading spaces) and values fill 8 characters: 12.5 gives " 12.5000",
// -12.5 gives " -12.500" and 0 gives " .000000".
TEST_F(MainWindowTest, PositionRowsShowEveryConfiguredMotorInEightCharacterFields) {
  settings().NumberOfTunableSpecs = 1;
  settings().NumberOfStageMotors = 2;
  tables().MotLabels[1] = "SPEC1";
  tables().MotLabels[2] = "X";
  tables().MotLabels[3] = "Y";
  instrumentState().MotorPosition[1] = 12.5f;
  instrumentState().MotorPosition[2] = -12.5f;
  instrumentState().MotorPosition[3] = 0.0f;
  window->refreshPositionRows();
  EXPECT_EQ(label("LabelCurrentPositionLabels")->text(), "   SPEC1       X       Y");
  EXPECT_EQ(label("LabelRealTimePositions")->text(), " 12.5000 -12.500 .000000");
}

TEST_F(MainWindowTest, ThePositionTickWaitsForAnEnabledIdleInterface) {
  // The recording driver reads 1.5 for motor 1, the X axis here; the rows are drawn once before
  // the state holds 1.5, so a value row starting with " 1.50000" shows that the tick itself redrew
  // it.
  RecordingDriver driver;
  driver.positions[1] = 1.5f;
  installDriver(Interface::Demo, &driver);
  settings().NumberOfStageMotors = 2;
  tables().MotLabels[1] = "X";
  tables().MotLabels[2] = "Y";
  window->refreshPositionRows();
  instrumentState().MotorPosition[1] = 1.5f;
  const struct {
    bool enabled;
    bool busy;
    bool refreshed;
  } cases[] = {{false, false, false}, {true, true, false}, {true, false, true}};
  for (const auto& c : cases) {
    instrumentState().InterfaceEnabled = c.enabled;
    instrumentState().InterfaceBusy = c.busy;
    window->positionTimerTick();
    EXPECT_EQ(label("LabelRealTimePositions")->text().startsWith(" 1.50000"), c.refreshed)
        << c.enabled << c.busy;
  }
  EXPECT_TRUE(op.boxes.empty());
}

// A push of the joystick stand-in shows in the position rows at once, also
// while the run is paused and the position tick does nothing.
TEST_F(MainWindowTest, ThePositionRowsFollowAPushWhileThePositionTickIsHeld) {
  // One tunable spectrometer on motor 1 and a two-axis stage, each motor limited to -100 through
  // 100, on the simulated interface.
  InstrumentSetup setup;
  setup.Fixed = std::nullopt;
  setup.Tunable = 1;
  setup.Stage = 2;
  setup.SpectrometerLimits = MotorLimits{-100.0f, 100.0f};
  setup.AxisLimits.fill({-100.0f, 100.0f});
  settings().InterfaceType = 0;
  settings().RealTimeInterval = 0.2f;
  setUpInstrument(setup);
  ASSERT_EQ(driverFor(Interface::Demo).InitInterface(), DriverResult::Done);
  instrumentState().InterfaceEnabled = true;
  // With a step of 5 a push of (1, 0) moves X from 0 to 5, which the value row shows as "
  // 5.00000".
  joystickStep() = 5.0f;
  window->refreshPositionRows();
  const QString before = label("LabelRealTimePositions")->text();
  // Paused, the tick leaves the rows as they were, so any change seen after the push comes from
  // the push alone.
  runFlags().PauseFlag = true;
  window->positionTimerTick();
  ASSERT_TRUE(JoystickPush(1, 0));
  EXPECT_NE(label("LabelRealTimePositions")->text(), before);
  EXPECT_TRUE(label("LabelRealTimePositions")->text().contains(" 5.00000"))
      << label("LabelRealTimePositions")->text().toStdString();
  // Pause and the step are global; they are put back so later tests start unpaused with no step.
  runFlags().PauseFlag = false;
  joystickStep() = 0.0f;
}

// The first guard on a clear flag sets it and tests true; a second guard while the flag is set
// tests false; once both are gone the flag is clear again and a fresh guard tests true.
TEST(TickGuard, ANestedTickReturnsAtOnce) {
  bool inTick = false;
  {
    const TickGuard outer(inTick);
    EXPECT_TRUE(outer);
    const TickGuard inner(inTick);
    EXPECT_FALSE(inner);
  }
  EXPECT_FALSE(inTick);
  EXPECT_TRUE(TickGuard(inTick));
}

TEST_F(MainWindowTest, TheLogTimerFlushesPendingLinesIntoTheBox) {
  // Logged lines wait in a queue: the box stays empty until the log tick moves them in, each
  // ending with a newline.
  IOWriteLog("first line");
  IOWriteLog("second line");
  EXPECT_TRUE(window->textLog()->toPlainText().isEmpty());
  window->logTimerTick();
  EXPECT_EQ(window->textLog()->toPlainText(), "first line\nsecond line\n");
}

TEST_F(MainWindowTest, TypedCharactersReachTheDiskLogWithEnterAsCrLf) {
  // The debug disk log writes ZALTO.OUT in the program directory; the typed characters reach it,
  // Return is written as CR LF, and the file is closed before it is read back.
  ASSERT_TRUE(IOOpenDebugDiskLog());
  QTest::keyClicks(window->textLog(), "ok");
  QTest::keyClick(window->textLog(), Qt::Key_Return);
  IOCloseOUTFile();
  EXPECT_EQ(readFile(appPath("ZALTO.OUT")), "ok\r\n");
}

TEST_F(MainWindowTest, DebugAndVerboseModeFollowTheirCheckMarks) {
  // Each trigger flips the setting, so two triggers bring debug mode back to off.
  action("menuOutputDebugMode")->trigger();
  EXPECT_TRUE(settings().DebugMode);
  action("menuOutputDebugMode")->trigger();
  EXPECT_FALSE(settings().DebugMode);
  action("menuOutputVerboseMode")->trigger();
  EXPECT_TRUE(logState().VerboseMode);
}

TEST_F(MainWindowTest, SaveToDiskLogTogglesTheDiskLog) {
  // The queued file name answers the save dialog that the first trigger opens to turn the disk log
  // on.
  op.files.push_back(appPath("UserData/session.out"));
  action("menuOutputSaveToDiskLog")->trigger();
  EXPECT_TRUE(logState().DiskLogOn);
  EXPECT_TRUE(action("menuOutputSaveToDiskLog")->isChecked());
  action("menuOutputSaveToDiskLog")->trigger();
  EXPECT_FALSE(logState().DiskLogOn);
  EXPECT_FALSE(action("menuOutputSaveToDiskLog")->isChecked());
  // A cancelled file dialog leaves the mark off.
  op.files.push_back(std::nullopt);
  action("menuOutputSaveToDiskLog")->trigger();
  EXPECT_FALSE(action("menuOutputSaveToDiskLog")->isChecked());
}

TEST_F(MainWindowTest, HelpOpensAtTheWindowsTopic) {
  // The help file is copied into the program directory under the name the viewer opens.
  QFile::copy(QStringLiteral(ZALTO_HELP_FILE), appPath("QUORVINA.HLP"));
  window->showHelp("FormMAIN");
  ASSERT_NE(window->helpViewer(), nullptr);
  EXPECT_EQ(window->helpViewer()->property("topic").toString(), "FormMAIN");
  // An empty topic opens the viewer at its contents.
  window->showHelp(QString());
  EXPECT_EQ(window->helpViewer()->property("topic").toString(), "contents");
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(MainWindowTest, EveryWindowHasAHelpTopicAndF1OpensTheActiveWindowsTopic) {
  QFile::copy(QStringLiteral(ZALTO_HELP_FILE), appPath("QUORVINA.HLP"));
  window->showHelp(QString());
  HelpViewer* help = window->helpViewer();
  ASSERT_NE(help, nullptr);
  // Each window's key must be a topic of the help file; an unknown key must not be.
  for (const char* key :
       {"FormMAIN",     "FormABOUT",    "FormMSGBOXALL",  "FormSETUPRUNLoadFileSetup",
        "FormMOVE",     "FormPOSITION", "FormPOSEDIT",    "FormADDSTD",
        "FormAUTOMATE", "FormPOLYGON",  "FormSTATUSAUTO", "FormCONFIRMMOTORS",
        "FormFIDUSELE", "FormFIDUCONF", "FormPASSWORD",   "FormSTDPOSNAMES",
        "JOYSTICK",     "FormDIGITIZE", "FormGRID",       "FormGRIDP",
        "FormGRID2",    "FormTRAVERSE", "FormCLUSTER",    "FormCONFIRM",
        "FormCONFIRM2", "FormGRIDMIN",  "FormIMAGE",      "FormSTAGEMAP"})
    EXPECT_TRUE(help->hasTopic(QString::fromLatin1(key))) << key;
  EXPECT_FALSE(help->hasTopic("FormNOSUCHWINDOW"));
  help->hide();
  window->show();  // the program's shortcuts live on the main window

  // A window named as a form, and one with its own help key.
  const struct {
    const char* name;
    const char* helpKey;
    const char* topic;
  } cases[] = {{"FormMOVE", nullptr, "FormMOVE"},
               {"SomeDialog", "FormPOSEDIT", "FormPOSEDIT"},
               {"FormNOSUCHWINDOW", nullptr, "contents"}};
  // F1 opens the topic of the active window: its helpKey property when it has one, otherwise its
  // object name, and the contents when the file has no such topic.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QDialog other;
    other.setObjectName(QString::fromLatin1(c.name));
    if (c.helpKey) other.setProperty("helpKey", QString::fromLatin1(c.helpKey));
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_EQ(QApplication::activeWindow(), &other);
    QTest::keyClick(&other, Qt::Key_F1);
    // The viewer is hidden after each press; its topic property still holds the topic the press
    // opened, and the next press shows the viewer again.
    help->hide();
    EXPECT_EQ(help->property("topic").toString(), QString::fromLatin1(c.topic));
  }
}

// A modal dialog holds the input: F1 still opens its topic, and the help
// belongs to the dialog (above it, usable while it waits, gone with it).
TEST_F(MainWindowTest, F1InAModalDialogOpensItsTopicAboveIt) {
  QFile::copy(QStringLiteral(ZALTO_HELP_FILE), appPath("QUORVINA.HLP"));
  window->show();
  {
    ConfirmDialog dialog(ConfirmDialog::Kind::Position, window.get());
    QString topic;
    QWidget* owner = nullptr;
    bool visible = false;
    // The single shot runs inside the modal loop of dialog.run() below, while the dialog is
    // waiting.
    QTimer::singleShot(0, [&] {
      ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
      QTest::keyClick(dialog.focusWidget(), Qt::Key_F1);
      if (HelpViewer* help = window->helpViewer()) {
        topic = help->property("topic").toString();
        owner = help->parentWidget();
        visible = help->isVisible();
      }
      // The countdown waits while the help is open: the position is not
      // taken behind it.
      const int left = dialog.countdown().hundredths();
      // A thousand countdown ticks with the help open leave the remaining hundredths unchanged and
      // the dialog still shown.
      for (int i = 0; i < 1000; ++i) dialog.countdownTick();
      EXPECT_TRUE(dialog.isVisible());
      EXPECT_EQ(dialog.countdown().hundredths(), left);
      // Accepting here ends the modal loop, so run() returns Ok.
      dialog.done(QDialog::Accepted);
    });
    EXPECT_EQ(dialog.run(), ConfirmOutcome::Ok);
    EXPECT_EQ(topic, "FormCONFIRM");
    EXPECT_EQ(owner, &dialog);
    EXPECT_TRUE(visible);
  }
  // Back in the main window the help is the main window's again.
  QApplication::setActiveWindow(window.get());
  QTest::keyClick(window.get(), Qt::Key_F1);
  ASSERT_NE(window->helpViewer(), nullptr);
  EXPECT_EQ(window->helpViewer()->parentWidget(), window.get());
  EXPECT_EQ(window->helpViewer()->property("topic").toString(), "FormMAIN");
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(MainWindowTest, StandardDatabaseStartsTheSuitesProgram) {
  // Without a STANDARD program in the directory the entry reports one box and launches nothing;
  // once the file exists it launches it by its full path and adds no further box.
  action("menuStandardStandardDatabase")->trigger();
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, "StagFormRunStandard");
  EXPECT_TRUE(launcher.calls.empty());

  writeFile(appPath("STANDARD"), "#!/bin/sh\n");
  action("menuStandardStandardDatabase")->trigger();
  ASSERT_EQ(launcher.calls.size(), 1u);
  EXPECT_EQ(launcher.calls[0].program, appPath("STANDARD"));
  EXPECT_EQ(op.boxes.size(), 1u);
}

TEST_F(MainWindowTest, MissingHelpFileIsReported) {
  // No help file was copied in this test, so opening help reports one box titled "Help".
  window->showHelp("FormMAIN");
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, "Help");
}

TEST_F(MainWindowTest, TheProgramStartsOnTheFixtureDirectoryAndShowsItsMotors) {
  // The fixture's window goes first so that only w reads the app directory; the full directory is
  // written from the fixture plan and ProgramStartupHooks runs the real start-up steps.
  window.reset();
  ASSERT_TRUE(writeAppDirectory(dir->path(), fixturePlan()));
  ProgramStartupHooks program;
  MainWindow w(program);
  EXPECT_EQ(w.runStartup(), StartupResult::Completed);
  // gtest streams the message only when the check fails, so front() is called only when at least
  // one box exists.
  EXPECT_TRUE(op.boxes.empty()) << op.boxes.front().title.toStdString() << ": "
                                << op.boxes.front().text.toStdString();
  EXPECT_EQ(programEnd.calls, 0);
  // Two tunable spectrometers and X, Y, Z: five 8-character fields.
  const QString labels = w.findChild<QLabel*>("LabelCurrentPositionLabels")->text();
  // Two spectrometers and three stage axes give 5 fields of 8 characters, 40 characters in all.
  EXPECT_EQ(labels.size(), 5 * 8);
  EXPECT_TRUE(labels.endsWith("       X       Y       Z")) << labels.toStdString();
  // The welcome text sits in the log queue until a log tick moves it into the box.
  w.logTimerTick();
  EXPECT_TRUE(w.textLog()->toPlainText().contains("Welcome to ZALTO"));
}

TEST_F(MainWindowTest, TheWindowWiringGivesTheStatusViewAndTheStartUpQuestions) {
  window.reset();
  ProgramStartupHooks program;
  MainWindow w(program);
  // The wiring sets the instrument's status view to a StatusWindow owned by the window and gives
  // the program its crystal-position question and font check.
  installMainWindowHooks(w, program);
  const auto* status = dynamic_cast<StatusWindow*>(instrumentState().statusView);
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->parent(), &w);  // closed with the main window
  EXPECT_TRUE(program.confirmCrystalMotorPositions);
  ASSERT_TRUE(program.fontInstalled);
  // The font check answers false for a family that is not installed.
  EXPECT_FALSE(program.fontInstalled(QStringLiteral("No Such Font Family 9")));
}

TEST_F(MainWindowTest, CheckMarksFollowTheSettingsFile) {
  window.reset();
  AppDirPlan kitPlan = fixturePlan();
  // Two extra settings on top of the fixture plan: DebugMode=1 under General and ExtendedFormat=1
  // under Software.
  kitPlan.extraSettings = {{"General", "DebugMode", "1"}, {"Software", "ExtendedFormat", "1"}};
  ASSERT_TRUE(writeAppDirectory(dir->path(), kitPlan));
  ProgramStartupHooks program;
  MainWindow w(program);
  ASSERT_EQ(w.runStartup(), StartupResult::Completed);
  EXPECT_TRUE(w.findChild<QAction*>("menuOutputDebugMode")->isChecked());
  EXPECT_TRUE(w.findChild<QAction*>("menuOutputExtendedFormat")->isChecked());
  // A debug start writes the disk log beside the program from the first line.
  EXPECT_TRUE(w.findChild<QAction*>("menuOutputSaveToDiskLog")->isChecked());
  // The queued lines are flushed and the file closed first, so that the welcome line is on disk
  // before the read.
  w.logTimerTick();
  IOCloseOUTFile();
  EXPECT_TRUE(readFile(appPath("ZALTO.OUT")).contains("Welcome to ZALTO"));
}

TEST(AboutDialog, NamesTheProgramAndItsVersion) {
  EXPECT_TRUE(
      AboutDialog::programText().startsWith("Program ZALTO v.  6.09\r\n\r\n32 Bit for Windows NT"));
}

TEST_F(MainWindowTest, AddStandardsToRunOpensItsWindowOnTheStandardDatabase) {
  ASSERT_TRUE(writeAppDirectory(dir->path(), fixturePlan()));
  QString caption;
  int available = -1;
  // The trigger below opens a modal window and blocks; this single shot runs inside it, records
  // its caption and the number of available standards, then closes it so the trigger returns.
  QTimer::singleShot(0, [&] {
    if (QWidget* w = QApplication::activeModalWidget()) {
      caption = w->windowTitle();
      if (auto* list = w->findChild<QListWidget*>(QStringLiteral("ListAvailableStandards")))
        available = list->count();
      w->close();
    }
  });
  action("menuStandardAddStandardsToRun")->trigger();
  EXPECT_EQ(caption, QStringLiteral("Add Standards to Run"));
  EXPECT_GT(available, 0);
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(MainWindowTest, DigitizePositionsOpensTheAutomateWindow) {
  ASSERT_TRUE(writeAppDirectory(dir->path(), fixturePlan()));
  action("menuWindowDigitizePositions")->trigger();
  // automateWindow() returns the open window; it is deleted here so that no later test finds it
  // still open.
  AutomateWindow* automate = automateWindow();
  ASSERT_NE(automate, nullptr);
  EXPECT_TRUE(automate->isVisible());
  EXPECT_EQ(automate->windowTitle(), QStringLiteral("Digitize!"));
  delete automate;
}

}  // namespace
}  // namespace zalto::test
