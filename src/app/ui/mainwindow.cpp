/*
 * The main window shows two fixed-pitch position rows over a log box, with menus that open other
 * windows or flip log and run flags. It is also the ShellView of the start-up and shutdown
 * sequences. The first show queues runStartup once, which runs runStartupSequence with the hooks
 * and then sets the check marks from the state it loaded. The first close runs runShutdownSequence
 * unless the program has already ended, then flushes and closes the log. The log timer runs from
 * construction; the position and process timers start only when start-up asks.
 */
#include "app/ui/mainwindow.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "app/ui/aboutdialog.h"
#include "automation/gridminerals.h"
#include "automation/positionimportexport.h"
#include "automation/standardmenu.h"
#include "automation/ui/automatewindow.h"
#include "automation/ui/gridmineralswindow.h"
#include "base/appdir.h"
#include "base/eventpump.h"
#include "base/log.h"
#include "base/operator.h"
#include "base/runflags.h"
#include "base/seams.h"
#include "base/tickguard.h"
#include "base/ui/helpviewer.h"
#include "base/ui/textlogview.h"
#include "base/ui/windowhelpers.h"
#include "base/ui/windowplacement.h"
#include "config/settingsreader.h"
#include "digitize/ui/digitizewindow.h"
#include "instrument/displayrows.h"
#include "instrument/instrumentstate.h"
#include "instrument/realtime.h"
#include "motion/joystick.h"
#include "motion/moveengine.h"
#include "motion/ui/movewindow.h"
#include "motion/ui/stagemapwindow.h"
#include "positiondb/ui/addstandardsdialog.h"

namespace zalto {

namespace {

// A fixed-pitch face that exists here: "Courier New" rarely does on Linux,
// and the 8-character columns only line up in a fixed pitch.
QFont fixedPitchFont(bool bold) {
  // The style hint and pitch flag steer font matching toward a monospaced face if the system's
  // fixed font family does not provide one.
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  font.setBold(bold);
  return font;
}

}  // namespace

// Watches every key of the program for F1 and opens the help at the topic of
// the active window: a modal box's or dialog's, else the window's own.
class MainWindow::HelpKeys final : public QObject {
 public:
  explicit HelpKeys(MainWindow* window) : QObject(window), m_window(window) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // The keypad flag is masked out so F1 still counts when reported with it; F1 with Shift, Ctrl
    // or Alt passes through untouched.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (key->key() != Qt::Key_F1 || modifiers != Qt::NoModifier)
      return QObject::eventFilter(watched, event);
    // A modal box or dialog takes precedence over the active window; when neither exists, the main
    // window's own topic is used.
    QWidget* active = QApplication::activeModalWidget();
    if (!active) active = QApplication::activeWindow();
    m_window->showHelp(active ? helpKeyOf(active) : QStringLiteral("FormMAIN"));
    // Used up: one press opens the help once, however many receivers it passes.
    return true;
  }

 private:
  // The window is this filter's QObject parent, so the pointer lives at least as long as the
  // filter.
  MainWindow* m_window;
};

// Builds widgets, timers and menus, and takes over the process-wide log view and joystick hook,
// both of which the destructor gives back.
MainWindow::MainWindow(StartupHooks& hooks, QWidget* parent) : QMainWindow(parent), m_hooks(hooks) {
  setObjectName(QStringLiteral("FormMAIN"));
  setProperty("helpKey", QStringLiteral("FormMAIN"));
  setWindowTitle(QStringLiteral("Zalto (Stage Control and Automation)"));
  MiscLoadIcon(*this);

  auto* central = new QWidget(this);
  m_labelNames = new QLabel(central);
  m_labelNames->setObjectName(QStringLiteral("LabelCurrentPositionLabels"));
  m_labelNames->setFont(fixedPitchFont(true));
  m_labelNames->setAutoFillBackground(true);
  m_labelNames->setStyleSheet(QStringLiteral("background-color: #c0c0c0;"));
  m_labelPositions = new QLabel(central);
  m_labelPositions->setObjectName(QStringLiteral("LabelRealTimePositions"));
  m_labelPositions->setFont(fixedPitchFont(true));
  m_labelPositions->setStyleSheet(
      QStringLiteral("background-color: #ffffe0; border: 1px solid #808080;"));
  m_textLog = new QPlainTextEdit(central);
  m_textLog->setObjectName(QStringLiteral("TextLog"));
  // Without undo, the box keeps no history of the log text appended to it.
  m_textLog->setUndoRedoEnabled(false);
  // Text in a log font whose face is not installed falls back to this one.
  m_textLog->setFont(fixedPitchFont(false));
  // The window filters the log box's key presses so typed characters also reach the disk log; see
  // eventFilter.
  m_textLog->installEventFilter(this);

  // The count rows are kept current by the instrument layer but never shown.
  for (const char* name :
       {"LabelCurrentCountLabels", "LabelRealTimeCounts", "LabelRealTimeCountTimes"}) {
    // Created only so refreshPositionRows can find them by object name and set their text.
    auto* hidden = new QLabel(central);
    hidden->setObjectName(QString::fromLatin1(name));
    hidden->hide();
  }

  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(m_labelNames);
  layout->addWidget(m_labelPositions);
  layout->addWidget(m_textLog, 1);
  setCentralWidget(central);

  m_logView = std::make_unique<TextLogView>(m_textLog);
  // The check mark follows the disk log's state; m_saveToDiskLog is null until buildMenus runs, so
  // a call before then is ignored.
  m_logView->setDiskLogCheckHandler([this](bool on) {
    if (m_saveToDiskLog) m_saveToDiskLog->setChecked(on);
  });
  // From here on the process-wide log writes into this window's box; the destructor clears it only
  // if it still points here.
  setLogView(m_logView.get());

  m_timerProcess.setObjectName(QStringLiteral("TimerProcess"));
  // Process ticks each second and position ticks at RealTimeInterval in whole milliseconds; the
  // log ticks every 500 ms until startTimers sets the configured interval.
  m_timerProcess.setInterval(1000);
  m_timerPositionCount.setObjectName(QStringLiteral("TimerPositionCount"));
  m_timerPositionCount.setInterval(secondsToWholeMilliseconds(settings().RealTimeInterval));
  m_timerLogWindow.setObjectName(QStringLiteral("TimerLogWindow"));
  m_timerLogWindow.setInterval(500);
  connect(&m_timerProcess, &QTimer::timeout, this, &MainWindow::processTimerTick);
  connect(&m_timerPositionCount, &QTimer::timeout, this, &MainWindow::positionTimerTick);
  connect(&m_timerLogWindow, &QTimer::timeout, this, &MainWindow::logTimerTick);
  m_timerLogWindow.start();  // the log flushes from creation on

  buildMenus();

  // F1 anywhere, modal dialogs included: a shortcut of this window would not
  // be reached while a modal dialog holds the input.
  qApp->installEventFilter(new HelpKeys(this));

  resize(760, 520);
  MiscCenterForm(*this);
  m_helpContextId = IOGetHelpContextID(QStringLiteral("FormMAIN"));
  // The rows are filled before start-up, from whatever motor table and positions are loaded at
  // this point.
  refreshPositionRows();
  // A joystick push redraws the rows at once rather than at the next position tick; the destructor
  // empties the hook so it never calls a destroyed window.
  joystickPushedHook() = [this] { refreshPositionRows(); };
}

MainWindow::~MainWindow() {
  joystickPushedHook() = {};
  // A log view set later by other code is left alone; only this window's own view is cleared.
  if (logState().view == m_logView.get()) setLogView(nullptr);
}

// Adds an action with its object name, connects it to a member slot, and returns it so the caller
// can keep it or attach more handlers.
QAction* MainWindow::addEntry(QMenu* menu, const QString& objectName, const QString& caption,
                              void (MainWindow::*slot)()) {
  QAction* action = menu->addAction(caption);
  action->setObjectName(objectName);
  connect(action, &QAction::triggered, this, slot);
  return action;
}

void MainWindow::buildMenus() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  file->setObjectName(QStringLiteral("menuFile"));
  // Entries whose work is a free function get noAction as slot plus a second connection to a
  // lambda, found through actions().last(), the entry just added.
  addEntry(file, QStringLiteral("menuFilePrintLog"), QStringLiteral("&Print Log"),
           &MainWindow::noAction);
  connect(file->actions().last(), &QAction::triggered, this, [] { (void)IOPrintLog(); });
  addEntry(file, QStringLiteral("menuFilePrintSetup"), QStringLiteral("Print &Setup"),
           &MainWindow::noAction);
  connect(file->actions().last(), &QAction::triggered, this, [] { (void)IOPrintSetup(); });
  file->addSeparator();
  addEntry(file, QStringLiteral("menuFileExit"), QStringLiteral("E&xit"), &MainWindow::noAction);
  // Exit closes the window, which runs closeEvent and with it the shutdown sequence.
  connect(file->actions().last(), &QAction::triggered, this, &QWidget::close);

  QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
  edit->setObjectName(QStringLiteral("menuEdit"));
  addEntry(edit, QStringLiteral("menuEditCut"), QStringLiteral("Cu&t"), &MainWindow::cut);
  addEntry(edit, QStringLiteral("menuEditCopy"), QStringLiteral("&Copy"), &MainWindow::copy);
  addEntry(edit, QStringLiteral("menuEditPaste"), QStringLiteral("&Paste"), &MainWindow::paste);
  addEntry(edit, QStringLiteral("menuEditSelectAll"), QStringLiteral("&Select All"),
           &MainWindow::selectAll);
  addEntry(edit, QStringLiteral("menuEditClearAll"), QStringLiteral("Clear &All"),
           &MainWindow::clearAll);

  QMenu* standard = menuBar()->addMenu(QStringLiteral("&Standard"));
  standard->setObjectName(QStringLiteral("menuStandard"));
  addEntry(standard, QStringLiteral("menuStandardStandardDatabase"),
           QStringLiteral("&Standard Database"), &MainWindow::runStandardDatabase);
  addEntry(standard, QStringLiteral("menuStandardAddStandardsToRun"),
           QStringLiteral("&Add Standards To Run"), &MainWindow::addStandardsToRun);

  QMenu* window = menuBar()->addMenu(QStringLiteral("&Window"));
  window->setObjectName(QStringLiteral("menuWindow"));
  // Stage and Move open their windows with this window as parent; the two stage-dependent entries
  // are kept so runStateChanged can switch them.
  QAction* stage = addEntry(window, QStringLiteral("menuWindowStage"), QStringLiteral("&Stage"),
                            &MainWindow::noAction);
  connect(stage, &QAction::triggered, this, [this] { showStageMapWindow(this); });
  QAction* move = addEntry(window, QStringLiteral("menuWindowMove"), QStringLiteral("&Move"),
                           &MainWindow::noAction);
  connect(move, &QAction::triggered, this, [this] { showMoveWindow(this); });
  m_digitizePositions = addEntry(window, QStringLiteral("menuWindowDigitizePositions"),
                                 QStringLiteral("&Digitize Positions"), &MainWindow::noAction);
  connect(m_digitizePositions, &QAction::triggered, this, [this] { showAutomateWindow(this); });
  m_gridMinerals = addEntry(window, QStringLiteral("menuWindowGridMinerals"),
                            QStringLiteral("&Grid Minerals"), &MainWindow::gridMinerals);

  QMenu* output = menuBar()->addMenu(QStringLiteral("&Output"));
  output->setObjectName(QStringLiteral("menuOutput"));
  addEntry(output, QStringLiteral("menuOutputLogWindowFont"), QStringLiteral("&Log Window Font"),
           &MainWindow::noAction);
  connect(output->actions().last(), &QAction::triggered, this, [] { (void)IOLogFont(); });
  m_debugMode = addEntry(output, QStringLiteral("menuOutputDebugMode"),
                         QStringLiteral("&Debug Mode"), &MainWindow::toggleDebugMode);
  // Checkable entries hold state: runStartup sets their first marks from the loaded settings, and
  // each toggle slot reads the mark Qt has already flipped.
  m_debugMode->setCheckable(true);
  m_extendedFormat =
      addEntry(output, QStringLiteral("menuOutputExtendedFormat"),
               QStringLiteral("&Extended Format"), &MainWindow::toggleExtendedFormat);
  m_extendedFormat->setCheckable(true);
  m_saveToDiskLog = addEntry(output, QStringLiteral("menuOutputSaveToDiskLog"),
                             QStringLiteral("&Save To Disk Log"), &MainWindow::toggleDiskLog);
  m_saveToDiskLog->setCheckable(true);
  addEntry(output, QStringLiteral("menuOutputViewDiskLog"), QStringLiteral("&View Disk Log"),
           &MainWindow::noAction);
  connect(output->actions().last(), &QAction::triggered, this, [] { (void)IOViewLog(); });
  m_verboseMode = addEntry(output, QStringLiteral("menuOutputVerboseMode"),
                           QStringLiteral("Verbose Mode"), &MainWindow::toggleVerboseMode);
  m_verboseMode->setCheckable(true);
  addEntry(output, QStringLiteral("menuOutputLoadCustomPositionFormat1"),
           QStringLiteral("Load Custom Position Format #1"), &MainWindow::noAction);
  connect(output->actions().last(), &QAction::triggered, this,
          [] { (void)AutomateCustomFormat1Load(); });

  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  help->setObjectName(QStringLiteral("menuHelp"));
  addEntry(help, QStringLiteral("menuHelpAbout"), QStringLiteral("&About ZALTO"),
           &MainWindow::about);
  addEntry(help, QStringLiteral("menuHelpHelp"), QStringLiteral("&Help on ZALTO"),
           &MainWindow::helpContents);
}

// ---- start-up and shutdown ----

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // m_activatedOnce is set only inside runStartup, so a second show before the queued call runs
  // can queue it again; runStartup's own check stops the second run.
  if (m_activatedOnce) return;
  // After the show has finished, not from inside it; a later show or
  // activation does nothing.
  QTimer::singleShot(0, this, [this] { (void)runStartup(); });
}

StartupResult MainWindow::runStartup() {
  // The flag is set before the sequence runs, so a show handled while the sequence processes
  // events cannot start a second start-up.
  if (m_activatedOnce) return StartupResult::Completed;
  m_activatedOnce = true;
  // The settings are known now: check marks from them.
  const StartupResult result = runStartupSequence(m_hooks, *this);
  // The marks are set whatever the result, Ended included, from the settings, shell and log state
  // as the sequence left them.
  m_debugMode->setChecked(settings().DebugMode);
  m_extendedFormat->setChecked(shellState().ExtendedFormat);
  m_saveToDiskLog->setChecked(logState().DiskLogOn);
  refreshPositionRows();
  return result;
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Shutdown runs at most once, and not after start-up ended the program through ProgramEnd,
  // matching the rule that such an end skips the shutdown sequence.
  if (!m_shutdownDone && !theProgramEnd().ended()) {
    m_shutdownDone = true;
    runShutdownSequence(m_hooks, *this);
  }
  // Nothing written before the end is lost: last flush, then the disk log
  // closes with the program.
  (void)IODumpLog();
  IOCloseOUTFile();
  if (m_help) m_help->close();
  event->accept();
  // Every other top-level window closes with the main one, so none outlives it.
  QApplication::closeAllWindows();
}

void MainWindow::showAndProcessEvents() {
  show();
  thePump().processEvents();
}

void MainWindow::startTimers(int logIntervalMs, int positionIntervalMs) {
  // The log timer is already running; setting the interval on an active QTimer restarts it with
  // the new one.
  m_timerLogWindow.setInterval(logIntervalMs);
  m_timerPositionCount.setInterval(positionIntervalMs);
  m_timerPositionCount.start();
  m_timerProcess.start();
}

void MainWindow::setPositionFontSize(int points) {
  // Only the point size changes; the fixed-pitch family and bold weight stay as set in the
  // constructor.
  for (QLabel* label : {m_labelNames, m_labelPositions}) {
    QFont font = label->font();
    font.setPointSize(points);
    label->setFont(font);
  }
}

void MainWindow::setStageMenusEnabled(bool enabled) {
  // Stored so that every later call of runStateChanged keeps the stage entries off for an
  // instrument without stage motors.
  m_stageMenusEnabled = enabled;
  runStateChanged(runActive());
}

void MainWindow::runStateChanged(bool running) {
  // Both entries are on only with stage menus enabled and no run active; enabled stage menus while
  // a run is going give false.
  m_digitizePositions->setEnabled(m_stageMenusEnabled && !running);
  m_gridMinerals->setEnabled(m_stageMenusEnabled && !running);
}

void MainWindow::stopPositionAndProcessTimers() {
  m_timerPositionCount.stop();
  m_timerProcess.stop();
}

void MainWindow::stopLogTimer() { m_timerLogWindow.stop(); }

// ---- timers ----

void MainWindow::logTimerTick() {
  // Each timer has its own flag, so a guard held by one tick never blocks another timer's tick.
  const TickGuard guard(m_inLogTick);
  if (!guard) return;
  (void)IODumpLog();
}

// The instrument ticks do nothing before start-up has enabled the interface,
// never while a driver exchange is under way, and the position tick nothing
// while paused: the move engine decides, and says whether it ran.
void MainWindow::positionTimerTick() {
  const TickGuard guard(m_inPositionTick);
  if (!guard) return;
  // Skipped means the engine did nothing this tick, so the rows keep their previous text.
  if (MovePositionTick() == PositionTickAction::Skipped) return;
  refreshPositionRows();
}

void MainWindow::processTimerTick() {
  const TickGuard guard(m_inProcessTick);
  if (!guard) return;
  (void)MoveProcessTick();
}

void MainWindow::refreshPositionRows() {
  // One call supplies the visible rows and the three count rows; the count rows go to the hidden
  // labels, found by object name.
  const PositionRows rows = RealTimeLoadPositionCount();
  m_labelNames->setText(rows.labels);
  m_labelPositions->setText(rows.positions);
  const std::pair<const char*, const QString*> hidden[] = {
      {"LabelCurrentCountLabels", &rows.countLabels},
      {"LabelRealTimeCountTimes", &rows.countTimes},
      {"LabelRealTimeCounts", &rows.counts}};
  // A label that is not found is skipped, so only that label's text is lost.
  for (const auto& [name, text] : hidden)
    if (auto* label = findChild<QLabel*>(QString::fromLatin1(name))) label->setText(*text);
}

// ---- menus ----

void MainWindow::gridMinerals() {
  // When GridMineralsAvailable is false the menu entry does nothing.
  if (GridMineralsAvailable()) showGridMineralsWindow(this);
}

void MainWindow::runStandardDatabase() { (void)StagFormRunStandard(); }

// The first callback shows the add-standards window over this one with the loaded model; the
// second closes the digitize window held by the automate window when both exist.
void MainWindow::addStandardsToRun() {
  (void)StagFormAddStandards(
      [this](AddStandardsModel& loaded) { return showAddStandardsWindow(this, loaded); },
      [] {
        if (AutomateWindow* automate = automateWindow())
          if (DigitizeWindow* digitize = automate->digitizeWindow()) digitize->close();
      });
}

// Qt has already flipped the mark when triggered fires, so the mark holds the new state.
void MainWindow::toggleDebugMode() { settings().DebugMode = m_debugMode->isChecked(); }

void MainWindow::toggleExtendedFormat() {
  shellState().ExtendedFormat = m_extendedFormat->isChecked();
}

void MainWindow::toggleDiskLog() {
  // Acts on the log's real state rather than the mark, so a mark out of step still toggles the
  // right way.
  if (logState().DiskLogOn)
    IOCloseOUTFile();
  else
    (void)IOOpenOUTFile();
  // The check mark shows the outcome, not the click.
  m_saveToDiskLog->setChecked(logState().DiskLogOn);
}

void MainWindow::toggleVerboseMode() { logState().VerboseMode = m_verboseMode->isChecked(); }

void MainWindow::about() {
  // exec shows the dialog modally and returns once it is closed.
  AboutDialog dialog(this);
  MiscCenterForm(dialog);
  dialog.exec();
}

void MainWindow::helpContents() { showHelp(QString()); }

void MainWindow::showHelp(const QString& key) {
  // Over a modal dialog the help belongs to the dialog: it stays above it and
  // takes input while the dialog waits, and goes when the dialog goes.
  QWidget* owner = QApplication::activeModalWidget();
  // No modal widget, or the help viewer itself being the modal one, leaves the main window as
  // owner.
  if (!owner || owner == m_help) owner = this;
  if (m_help && m_help->parentWidget() != owner) {
    m_help->hide();
    // Passing the viewer's own flags keeps it a separate top-level window rather than turning it
    // into a child widget of the new owner.
    m_help->setParent(owner, m_help->windowFlags());
  }
  if (!m_help) m_help = new HelpViewer(owner);
  // A false result is reported as a missing help file, and the viewer is not shown.
  if (!m_help->showTopic(helpFilePath(), key)) {
    theOperator().msgBox(
        QStringLiteral("The help file ") + helpFilePath() + QStringLiteral(" was not found"),
        Mb::Exclamation, QStringLiteral("Help"));
    return;
  }
  // Beside the window whose topic it shows, not over it.
  if (QWidget* opener = QApplication::activeWindow(); opener && opener != m_help)
    MiscPlaceChild(*m_help, opener);
  m_help->show();
  m_help->raise();
  m_help->activateWindow();
}

void MainWindow::cut() {
  copy();
  // Cut is a copy followed by deleting the selection, so the clipboard is filled before the text
  // goes.
  m_textLog->textCursor().removeSelectedText();
}

void MainWindow::copy() {
  QClipboard* clipboard = QApplication::clipboard();
  clipboard->clear();
  // QTextCursor marks line breaks in a selection with U+2029; they become line feeds on the
  // clipboard.
  clipboard->setText(
      m_textLog->textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')));
}

void MainWindow::paste() { m_textLog->textCursor().insertText(QApplication::clipboard()->text()); }

void MainWindow::selectAll() {
  m_textLog->setFocus();
  m_textLog->selectAll();
}

void MainWindow::clearAll() { m_textLog->clear(); }

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_textLog && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Every typed character also goes to the disk log; the box takes it as typed.
    for (QChar c : key->text()) IOSendLog(c.unicode());
  }
  // The base filter's answer is returned, so the key press still reaches the log box after being
  // logged.
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace zalto
