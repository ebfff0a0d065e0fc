#include "app/ui/windowwiring.h"

#include <QFontDatabase>
#include <QPointer>
#include <vector>

#include "app/startuphooks.h"
#include "app/ui/mainwindow.h"
#include "automation/automate.h"
#include "automation/confirmhooks.h"
#include "automation/ui/automatewindow.h"
#include "automation/ui/confirmdialog.h"
#include "digitize/generators.h"
#include "digitize/ui/digitizewindow.h"
#include "digitize/ui/generatorwindows.h"
#include "fiducial/ui/fiducialwindows.h"
#include "instrument/realtime.h"
#include "instrument/ui/statuswindow.h"
#include "motion/stagemap.h"
#include "motion/ui/confirmmotorsdialog.h"
#include "motion/ui/stagemapwindow.h"
#include "positiondb/ui/positionwindow.h"

namespace zalto {

void installWindowHooks() {
  ConfirmHooks& confirm = confirmHooks();
  confirm.ConfirmPosition = [](const QString& sampleLine) {
    return showConfirmDialog(ConfirmDialog::Kind::Position, sampleLine);
  };
  confirm.ConfirmGridPosition = [] {
    return showConfirmDialog(ConfirmDialog::Kind::GridPosition, QString());
  };

  // The import of position files needs them before FiducialLoad.
  installFiducialWindows();

  // Over the caller's own parent (the main window), so that the map outlives
  // the window whose button opened it.
  const auto openStageMap = [](QWidget* caller) {
    showStageMapWindow(caller && caller->parentWidget() ? caller->parentWidget() : caller);
  };
  PositionWindow::stageMapOpener() = openStageMap;
  DigitizeWindow::stageMapOpener() = openStageMap;
  // A modal window blocks every window but its own: the map becomes one of
  // the polygon window's while it is open, and goes back over the main
  // window (still open) when the polygon window closes.
  PolygonGridWindow::stageMapOpener() = [](QDialog* polygon, bool openNew) {
    StageMapWindow* map = stageMapWindow();
    if (!map && !openNew) return;
    if (map && map->parentWidget() == polygon) {
      map->show();
      map->raise();
      return;
    }
    // Where the map goes back to: where it was, else where the Digitize
    // window's own Stage button would have put it.
    QWidget* home = map ? map->parentWidget() : polygon->parentWidget();
    if (!map && home && home->parentWidget()) home = home->parentWidget();
    if (map) {
      const QRect placed = map->geometry();
      map->setParent(polygon, map->windowFlags());
      map->setGeometry(placed);
      map->show();
      map->raise();
    } else {
      map = showStageMapWindow(polygon);
      if (!map) return;
    }
    QObject::connect(polygon, &QDialog::finished, map,
                     [map = QPointer<StageMapWindow>(map), home = QPointer<QWidget>(home)] {
                       if (!map) return;
                       const QRect placed = map->geometry();
                       map->setParent(home, map->windowFlags());
                       map->setGeometry(placed);
                       map->show();
                     });
  };
  stageMapHooks().SelectedSamplePoints = [] {
    AutomateWindow* window = automateWindow();
    return window ? AutomateStageMapMarks(window->model()) : std::vector<StageMapMark>{};
  };

  generatorState().Hooks = {[] {
                              if (AutomateWindow* window = automateWindow())
                                window->setVisible(false);
                            },
                            [] {
                              if (AutomateWindow* window = automateWindow()) {
                                window->setVisible(true);
                                window->render();
                              }
                            }};
}

void installMainWindowHooks(MainWindow& window, ProgramStartupHooks& hooks) {
  // Owned by the main window, which closes it with the program.
  setStatusView(new StatusWindow(&window));
  hooks.confirmCrystalMotorPositions = [&window] { return showConfirmMotorsDialog(&window); };
  hooks.fontInstalled = [](const QString& family) {
    return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
  };
}

}  // namespace zalto
