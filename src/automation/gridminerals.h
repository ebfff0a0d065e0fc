#pragma once
// Grid minerals: a modal-analysis aid. The operator classifies the phases of
// a sample by pressing one hot key per phase while the stage visits a grid of
// points (point counting) or sweeps scan lines (linear intercepts: the X and
// Y motors creep only while a hot key is held). Per phase the run counts
// points or grains, adds up intercept lengths and keeps the percentages.
//
// This file holds the hot-key list and its file, the settings remembered
// between openings of the window, the geometry of the points and lines, the
// key handling and the results; the statistics of the phases are
// transform/phasestatistics.h. The run's steps (moves, confirm, waiting for
// keys) are in gridmineralsrun.h; the window (ui/gridmineralswindow.h) only
// turns its controls and key events into these calls and draws what the
// view interface tells it.

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/gridcopy.h"
#include "transform/phasestatistics.h"

namespace zalto {

// The settings the window shows and a run takes; they outlive the window.
struct GridMineralsSettings {
  bool UseScanMatrix = false;  // else the grid matrix
  float MotorSpeedPercent = 50.0f;
  bool ScanInX = false;  // else in Y
  bool Serpentine = false;
  bool UseConfirm = false;
  bool UseBeamBlank = false;
  // Stage units; 0 means "the current stage position" when the window opens.
  float StartX = 0.0f;
  float StartY = 0.0f;
  float StopX = 0.0f;
  float StopY = 0.0f;
  int16_t NumberOfScanLines = 50;
  int16_t NumberOfScanPoints = 50;
};

// The window's controls as typed, checked by GridMineralsSave.
struct GridMineralsForm {
  bool UseScanMatrix = false;
  QString MotorSpeedPercent;
  bool ScanInX = false;
  bool Serpentine = false;
  bool UseConfirm = false;
  bool UseBeamBlank = false;
  QString StartX, StartY, StopX, StopY;
  QString NumberOfScanLines;
  QString NumberOfScanPoints;
};

// What the engines tell the window. Every callback defaults to nothing.
class GridMineralsView {
 public:
  virtual ~GridMineralsView() = default;
  // The status indicator: "Ready" or "Wait", and whether it is enabled.
  virtual void setReady(const QString& text) { (void)text; }
  virtual void setReadyEnabled(bool enabled) { (void)enabled; }
  // The status label (line and point).
  virtual void setStatus(const QString& text) { (void)text; }
  // The speed box after a spin.
  virtual void showSpeed(float percent) { (void)percent; }
  // The phase table changed: results, intervals and chart are redrawn.
  virtual void resultsChanged() {}
  // The run started or ended: the enabling of the controls.
  virtual void setEnables(bool running) { (void)running; }
  // The keyboard focus to the results grid.
  virtual void focusResults() {}
};

struct GridMineralsState {
  GridMineralsSettings settings;
  // The speed box as the window shows it (spins change it).
  float SpeedBox = 50.0f;
  std::vector<GridPhase> phases;

  // Run state.
  int16_t LineCounter = 1;
  int16_t PointCounter = 1;
  // The line and point of the grid point visited last (numbering the log).
  int16_t VisitedLine = 0;
  int16_t VisitedPoint = 0;
  bool DirectionFlag = false;  // toggled after each scan line
  bool KeyHeld = false;
  int HeldKeyCode = 0;
  QString CurrentKey;
  QString PhaseName;
  int PhaseIndex = 0;  // 1-based; 0 none
  std::array<float, 4> KeyDownPosition{};
  std::array<float, 4> KeyUpPosition{};
  bool WaitingForPhaseKey = false;

  GridMineralsView* view = nullptr;  // not owned
};

GridMineralsState& gridMineralsState();
// Settings, lists and run state back to their defaults; no view.
void resetGridMineralsState();
void setGridMineralsView(GridMineralsView* view);

// ---- availability ----
// The simulated instrument and the DCX motion controller only; otherwise the
// information box that says so, and false.
[[nodiscard]] bool GridMineralsAvailable();

// ---- the hot-key list and its file ----
// One phase for each key the window can tell apart: a key matches by its
// character in upper case, so the printable ASCII characters less the lower
// case letters and the double quote (the file quotes with it).
inline constexpr int GridMineralsMaxPhases = 95 - 26 - 1;
// Appends a phase; the warnings of an empty name, a key that is not one
// character, a double quote in either (the file could not read it back), or
// a list that is full.
[[nodiscard]] bool GridMineralsAddMineralPhase(const QString& name, const QString& key);
// "Remove": takes the phase at index (0-based, the selected entry of the
// lists) out of the list; a warning when no entry is selected.
[[nodiscard]] bool GridMineralsRemoveMineralPhase(int index);
// "Clear All": asks, then empties the list.
[[nodiscard]] bool GridMineralsClear();
// The file's bytes: per phase the quoted name padded with blanks to the next
// 14-column zone, the quoted key, CR LF.
QByteArray GridMineralsHotKeyFileText(const std::vector<GridPhase>& phases);
[[nodiscard]] bool GridMineralsSaveHotKeyFile(const QString& path);
// Replaces the list with the file's phases, telling the view once; on an
// error the list keeps what was read before it. A file with more entries
// than GridMineralsMaxPhases is refused whole and the list is left alone.
[[nodiscard]] bool GridMineralsLoadHotKeyFile(const QString& path);
// UserData/GRIDMIN.DAT, loaded when the window opens.
QString GridMineralsDefaultHotKeyFile();

// The phase a key code matches: the key's character in upper case; the last
// match of the list wins. 1-based, 0 when none.
int GridMineralsFindPhase(int keyCode);

// ---- the window's settings ----
// Checks the form, takes it into the settings and zeroes the statistics.
[[nodiscard]] bool GridMineralsSave(const GridMineralsForm& form);
// The settings for the window: a corner at 0, 0 becomes the stage position
// last read; the default hot-key file fills an empty list.
void GridMineralsLoad();
// "Update Start" / "Update Stop": the current stage X and Y.
[[nodiscard]] std::optional<std::array<float, 2>> GridMineralsUpdatePosition();
// The X motor's microns per stage unit.
float GridMineralsMicronsPerUnit();

// ---- geometry ----
// The two ends of the current scan line (X, Y, Z, W), exchanged when reverse.
void GridMineralsGetStartStop(bool reverse, std::array<float, 4>& start,
                              std::array<float, 4>& stop);
enum class GridPositionKind : int { LineStart = 1, LineEnd = 2, GridPoint = 3 };
// The next grid point, the start of the next scan line or the end of the
// current one. done when the run has visited everything.
[[nodiscard]] bool GridMineralsGetNextPosition(GridPositionKind kind,
                                               std::array<float, 4>& position, bool& done);

// ---- motors ----
// Spin modes: 0 sets the box's value, 1 raises it by 10 %, 2 lowers it.
enum class SpeedSpin : int { Set = 0, Up = 1, Down = 2 };
inline constexpr float MinSpeedPercent = 0.1f;
inline constexpr float MaxSpeedPercent = 100.0f;
float GridMineralsClampSpeed(float percent);
// The new box value is set for the X and Y motors.
[[nodiscard]] bool GridMineralsChangeSpeed(SpeedSpin mode);
[[nodiscard]] bool GridMineralsPauseMotors(bool pause);

// ---- keys ----
enum class GridKeyEvent : int { ScanDown = 1, ScanUp = 2, GridUp = 3 };
// One key event of a run. false on a failure (a grid key that matches no
// phase: the run keeps waiting).
[[nodiscard]] bool GridMineralsGrid(GridKeyEvent event, int keyCode);
// The window's key events: autorepeat is ignored, keys count only while the
// run waits for a phase key, and a key release reaches only the key held.
void GridMineralsKeyDown(int keyCode, bool autoRepeat);
void GridMineralsKeyUp(int keyCode, bool autoRepeat);
// The window lost the keyboard: a held key is released.
void GridMineralsFocusLost();

// With "Use Confirm": the confirm dialog; a cancel there fails.
[[nodiscard]] bool GridMineralsConfirm();
// The run state's enabling of the window's controls.
void GridMineralsEnable();

// ---- results ----
// The results grid: headings and one row per phase.
GridCells GridMineralsUpdateGrid();
// The results grid as a text table for the log: one line per row, CR LF,
// each column as wide as its widest cell, names to the left and figures to
// the right, two blanks between columns, so long names keep their gap and
// the rows line up in the log's fixed-width font.
QString GridMineralsResultsTable();
// At a run's normal end: the results table into the log.
void GridMineralsResults();

// The interval of a phase's point (grain) fraction; nullopt with no counts.
std::optional<FractionInterval> GridMineralsCountInterval(const GridPhase& phase);
// The interval of a phase's length fraction; nullopt with no length.
std::optional<FractionInterval> GridMineralsLengthInterval(const GridPhase& phase);
// Phases, counts, lengths, fractions and intervals as CSV (CR LF lines).
QString GridMineralsResultsCsv();
[[nodiscard]] bool GridMineralsSaveResults(const QString& path);

}  // namespace zalto
