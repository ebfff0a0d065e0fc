#pragma once
// The main window (FormMAIN): the motor-position rows, the log box, the
// menus, and the three timers that drive the rest of the program.

#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <memory>

#include "app/startup.h"
#include "base/runflags.h"
#include "base/ui/helpviewer.h"

class QAction;
class QLabel;
class QPlainTextEdit;

namespace zalto {

class TextLogView;

class MainWindow : public QMainWindow, public ShellView, public RunStateView {
  Q_OBJECT
 public:
  explicit MainWindow(StartupHooks& hooks, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The start-up sequence; runs on the first show only (later calls return).
  StartupResult runStartup();
  bool startupRan() const { return m_activatedOnce; }
  int helpContextId() const { return m_helpContextId; }

  // Context help for a window key (F1 in any window).
  void showHelp(const QString& key);
  HelpViewer* helpViewer() const { return m_help; }

  // The ticks, callable from tests.
  void logTimerTick();
  void positionTimerTick();
  void processTimerTick();
  void refreshPositionRows();

  // ShellView
  void showAndProcessEvents() override;
  void startTimers(int logIntervalMs, int positionIntervalMs) override;
  void setPositionFontSize(int points) override;
  void setStageMenusEnabled(bool enabled) override;
  void stopPositionAndProcessTimers() override;
  void stopLogTimer() override;

  // RunStateView: "&Digitize Positions" and "&Grid Minerals" wait while a
  // run is active.
  void runStateChanged(bool running) override;

  QTimer* timerLogWindow() { return &m_timerLogWindow; }
  QTimer* timerPositionCount() { return &m_timerPositionCount; }
  QTimer* timerProcess() { return &m_timerProcess; }
  QPlainTextEdit* textLog() const { return m_textLog; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class HelpKeys;
  void buildMenus();
  QAction* addEntry(QMenu* menu, const QString& objectName, const QString& caption,
                    void (MainWindow::*slot)());
  void gridMinerals();
  void runStandardDatabase();
  void addStandardsToRun();
  void toggleDebugMode();
  void toggleExtendedFormat();
  void toggleDiskLog();
  void toggleVerboseMode();
  void about();
  void helpContents();
  void cut();
  void copy();
  void paste();
  void selectAll();
  void clearAll();
  void noAction() {}

  StartupHooks& m_hooks;
  QLabel* m_labelNames = nullptr;
  QLabel* m_labelPositions = nullptr;
  QPlainTextEdit* m_textLog = nullptr;
  std::unique_ptr<TextLogView> m_logView;
  QTimer m_timerProcess;
  QTimer m_timerPositionCount;
  QTimer m_timerLogWindow;
  QAction* m_debugMode = nullptr;
  QAction* m_extendedFormat = nullptr;
  QAction* m_saveToDiskLog = nullptr;
  QAction* m_verboseMode = nullptr;
  QAction* m_digitizePositions = nullptr;
  QAction* m_gridMinerals = nullptr;
  // What start-up decided for the two entries; a run's end restores it.
  bool m_stageMenusEnabled = true;
  QPointer<HelpViewer> m_help;
  bool m_activatedOnce = false;
  bool m_shutdownDone = false;
  int m_helpContextId = 1;
  // A tick that processes events (a box, a wait) must not be entered again
  // by its own timer.
  bool m_inLogTick = false;
  bool m_inPositionTick = false;
  bool m_inProcessTick = false;
};

}  // namespace zalto
