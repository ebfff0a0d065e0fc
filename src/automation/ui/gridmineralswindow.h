#pragma once
// The Grid Minerals window (FormGRIDMIN): the hot-key list and its file, the
// mode and grid options, the grid area, Run and Cancel with the status
// indicator, and the results with their 95 % intervals and a chart of the
// fractions. It turns its controls and key events into the calls of
// automation/gridminerals.h and draws what that tells its view.
//
// Controls (object names).
//  FrameHotKeys with TextMineral, ComboHotKey, CommandAddMineral, ListMinerals,
//  ListHotKeys, CommandClearAll, CommandLoadHotKeys, CommandSaveHotKeys;
//  OptionGridMatrix, OptionScanMatrix; FrameGridOptions with OptionScanX,
//  OptionScanY, TextSpeed, UpDownSpeedUp, UpDownSpeedDown, TextScanLines,
//  TextScanPoints, CheckSerpentine, CheckUseConfirm, CheckUseBeamBlank;
//  FrameGridArea with TextStartX, TextStartY, TextStopX, TextStopY,
//  CommandUpdateStart, CommandUpdateStop, TextTotalX, TextTotalY,
//  TextMicronsX, TextMicronsY; LabelReady, LabelStatus; GridResults,
//  CommandCopy, CommandSaveResults, GridIntervals, ChartFractions;
//  CommandRun, CommandCancel, CommandClose.

#include <QDialog>

#include "automation/gridminerals.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTimer;
class QToolButton;

class QChartView;

namespace zalto {

class GridMineralsWindow final : public QDialog, public GridMineralsView {
  Q_OBJECT
 public:
  explicit GridMineralsWindow(QWidget* parent = nullptr);
  ~GridMineralsWindow() override;

  // GridMineralsLoad, then every control from the settings.
  void load();
  // The form as typed.
  GridMineralsForm form() const;

  // GridMineralsView
  void setReady(const QString& text) override;
  void setReadyEnabled(bool enabled) override;
  void setStatus(const QString& text) override;
  void showSpeed(float percent) override;
  void resultsChanged() override;
  void setEnables(bool running) override;
  void focusResults() override;

  // The buttons' work, callable from tests.
  void run();
  void cancel();
  void addMineral();
  void spinSpeed(SpeedSpin mode);
  void copyResults();
  void saveResults();
  void loadHotKeys();
  void saveHotKeys();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void chooseMode(bool scan);
  void applyModeEnables();
  void updateDistances();
  void updatePosition(bool start);
  void renderLists();
  void renderResults();
  void renderChart();
  // The key release held back to tell a repeat from a real release.
  void flushRelease();

  bool m_rendering = false;
  bool m_running = false;
  QLineEdit* m_mineral = nullptr;
  QComboBox* m_hotKey = nullptr;
  QListWidget* m_minerals = nullptr;
  QListWidget* m_hotKeys = nullptr;
  QRadioButton* m_gridMatrix = nullptr;
  QRadioButton* m_scanMatrix = nullptr;
  QRadioButton* m_scanX = nullptr;
  QRadioButton* m_scanY = nullptr;
  QLineEdit* m_speed = nullptr;
  QToolButton* m_speedUp = nullptr;
  QToolButton* m_speedDown = nullptr;
  QLineEdit* m_lines = nullptr;
  QLineEdit* m_points = nullptr;
  QCheckBox* m_serpentine = nullptr;
  QCheckBox* m_useConfirm = nullptr;
  QCheckBox* m_useBeamBlank = nullptr;
  QLineEdit* m_corner[4] = {};  // start X, start Y, stop X, stop Y
  QLineEdit* m_total[2] = {};
  QLineEdit* m_microns[2] = {};
  QPushButton* m_updateStart = nullptr;
  QPushButton* m_updateStop = nullptr;
  QLabel* m_ready = nullptr;
  QLabel* m_status = nullptr;
  QTableWidget* m_results = nullptr;
  QTableWidget* m_intervals = nullptr;
  QChartView* m_chart = nullptr;
  QPushButton* m_run = nullptr;
  QPushButton* m_cancel = nullptr;
  QPushButton* m_close = nullptr;
  QList<QWidget*> m_hotKeyControls;
  QTimer* m_releaseTimer = nullptr;
  int m_pendingRelease = 0;
};

// Opens the window (modeless), creating it on first use; it deletes itself
// when closed. The main window's "&Grid Minerals" opens it through this after
// GridMineralsAvailable.
GridMineralsWindow* showGridMineralsWindow(QWidget* parent);
GridMineralsWindow* gridMineralsWindow();

}  // namespace zalto
