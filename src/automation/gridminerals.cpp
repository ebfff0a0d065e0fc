// Grid minerals: the hot-key list and file, the remembered settings, the
// point and line geometry, the key handling and the results with their
// confidence intervals.

#include "automation/gridminerals.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <limits>

#include "automation/automate.h"
#include "automation/confirmhooks.h"
#include "base/csv.h"
#include "base/failure.h"
#include "base/filewriter.h"
#include "base/log.h"
#include "base/numberforms.h"
#include "base/operator.h"
#include "base/processstate.h"
#include "base/runflags.h"
#include "base/seams.h"
#include "config/fieldreader.h"
#include "config/motorlayout.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "instrument/driver.h"
#include "instrument/instrumentstate.h"
#include "instrument/realtime.h"

namespace zalto {

namespace {

// Line end for both the hot-key file and the results table, so each line of either ends in
// carriage return and line feed.
const QString kCrLf = QStringLiteral("\r\n");
// The hot-key file's print zones are 14 columns wide.
constexpr int kZoneWidth = 14;

// All grid-minerals code shares this one state object; view() may be null, so every caller checks
// it before telling the window anything.
GridMineralsState& state() { return gridMineralsState(); }
GridMineralsView* view() { return state().view; }

// The layout is fetched afresh on each call, so the motor numbers follow any change of layout
// without being cached here.
MotorLayout layout() { return MotorLayout::current(); }
int xMotor() { return layout().stageMotor(Axis::X); }
int yMotor() { return layout().stageMotor(Axis::Y); }

// The stage X, Y, Z, W as last read (0 for an axis the stage lacks).
std::array<float, 4> stagePositions() {
  // Reads the positions as last stored in instrumentState and asks nothing of the instrument.
  // Index i holds the axis numbered i + 1, and an axis the layout lacks, or whose motor number is
  // above MaxMotors, stays 0.
  const MotorLayout l = layout();
  std::array<float, 4> out{};
  for (int i = 0; i < 4; ++i) {
    const Axis axis = static_cast<Axis>(i + 1);
    if (l.hasAxis(axis) && l.stageMotor(axis) <= MaxMotors)
      out[static_cast<size_t>(i)] = instrumentState().MotorPosition[l.stageMotor(axis)];
  }
  return out;
}

// Counts and percentages get two decimals and lengths get one. Both are right-aligned in eight
// characters so the grid's columns line up.
QString percentText(float value) {
  return formatText(formatPicture(value, u"#####.00"), u"@@@@@@@@");
}
QString lengthText(float value) {
  return formatText(formatPicture(value, u"######.0"), u"@@@@@@@@");
}

QString quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

// The statistics after a change of the counts, then the window redrawn.
void recomputeStatistics() {
  // Every change of a phase count or length goes through here, so the percentages and means are
  // never shown stale.
  recomputePhaseStatistics(state().phases);
  if (GridMineralsView* v = view()) v->resultsChanged();
}

void showStatus(const QString& text) {
  if (GridMineralsView* v = view()) v->setStatus(text);
}

// A typed box as a number; the warning naming the box otherwise.
std::optional<float> typedBox(const QString& text, const QString& caption) {
  // The warning names the box that failed. Its return value is dropped, and the caller learns of
  // the failure only from the empty optional.
  const std::optional<float> value = typedNumber(text);
  if (!value)
    (void)failWarning(caption + QStringLiteral(" is not a number"),
                      QStringLiteral("GridMineralsSave"));
  return value;
}

// A whole count typed in a box: 1 to 999, and at least 2 where the geometry
// spreads them from the start to the stop corner.
std::optional<int16_t> typedCount(const QString& text, const QString& rangeWarning,
                                  const QString& tooFewWarning, bool atLeastTwo) {
  const std::optional<float> typed = typedNumber(text);
  // A value roundedInteger does not accept, like text that is no number, gives no count and takes
  // the range warning below.
  const std::optional<long long> n = typed ? roundedInteger(*typed, -100000, 100000) : std::nullopt;
  // Zero, negatives and 1000 or more are refused: the accepted range is 1 to 999.
  if (!n || *n <= 0 || *n >= 1000) {
    (void)failWarning(rangeWarning, QStringLiteral("GridMineralsSave"));
    return std::nullopt;
  }
  // Checked only after the range, so a count of 0 gets the range warning and not the too-few one.
  if (atLeastTwo && *n < 2) {
    (void)failWarning(tooFewWarning, QStringLiteral("GridMineralsSave"));
    return std::nullopt;
  }
  return static_cast<int16_t>(*n);
}

}  // namespace

GridMineralsState& gridMineralsState() {
  // A function-local static, created on first use and kept for the whole program.
  static GridMineralsState s;
  return s;
}

// Assigns a default-built state, which also drops the view pointer, so a window must register
// again after a reset.
void resetGridMineralsState() { gridMineralsState() = GridMineralsState{}; }
// Registers the reset under this name with ProcessStateEntry, at static initialisation.
const ProcessStateEntry g_processStateEntry{"GridMineralsState", &resetGridMineralsState};

// The view is not owned here; passing nullptr detaches the window.
void setGridMineralsView(GridMineralsView* v) { gridMineralsState().view = v; }

// ---- availability ----

bool GridMineralsAvailable() {
  // Returns true without a word when the instrument drives grid minerals; otherwise the operator
  // is told and false returned.
  if (currentDescription().drivesGridMinerals) return true;
  theOperator().msgBox(
      QStringLiteral("Sorry, the Korvex motor interface is required for this feature"),
      Mb::Information, QStringLiteral("GridMinerals"));
  return false;
}

// ---- the hot-key list and its file ----

namespace {

// Why a phase cannot join the list; empty when it can.
QString phaseRefusal(const QString& name, const QString& key) {
  // The checks run in order: the name, then the key length, then the quotes, and the first refusal
  // found is the one reported. Duplicate names or keys are not refused.
  if (name.trimmed().isEmpty()) return QStringLiteral("No mineral or phase name was specified");
  // size() counts UTF-16 units, so a character outside the basic plane is refused as two.
  if (key.size() != 1)
    return QStringLiteral("The hotkey must consist of a single keyboard character");
  // The file keeps each entry in double quotes: one inside would not read
  // back as the same name or key.
  if (name.contains(QLatin1Char('"')) || key == QStringLiteral("\""))
    return QStringLiteral("A mineral or phase name or hotkey cannot contain a double quote (\")");
  return {};
}

QString tooManyPhases() {
  return QStringLiteral("The list holds at most ") + QString::number(GridMineralsMaxPhases) +
         QStringLiteral(" minerals or phases, one for each hotkey the window can tell apart");
}

}  // namespace

bool GridMineralsAddMineralPhase(const QString& name, const QString& key) {
  const QString title = QStringLiteral("GridMineralsAddMineralPhase");
  if (const QString refusal = phaseRefusal(name, key); !refusal.isEmpty())
    return failWarning(refusal, title);
  // The capacity check runs after the refusal check, so a full list still reports a bad name or
  // key first.
  if (state().phases.size() >= static_cast<size_t>(GridMineralsMaxPhases))
    return failWarning(tooManyPhases(), title);
  GridPhase phase;
  phase.Name = name;
  phase.HotKey = key;
  state().phases.push_back(phase);
  if (GridMineralsView* v = view()) v->resultsChanged();
  return true;
}

// index here is 0-based, unlike the 1-based index GridMineralsFindPhase returns.
bool GridMineralsRemoveMineralPhase(int index) {
  std::vector<GridPhase>& phases = state().phases;
  if (index < 0 || static_cast<size_t>(index) >= phases.size())
    return failWarning(QStringLiteral("No mineral or phase is selected"),
                       QStringLiteral("GridMineralsRemoveMineralPhase"));
  phases.erase(phases.begin() + index);
  if (GridMineralsView* v = view()) v->resultsChanged();
  return true;
}

bool GridMineralsClear() {
  const int answer = theOperator().msgBox(
      QStringLiteral("Are you sure you want to clear the mineral/phase lists?"),
      Mb::YesNo | Mb::Question | Mb::DefaultButton2, QStringLiteral("GridMineralsClear"));
  // Any answer but Yes keeps the list and returns false.
  if (answer != Answer::Yes) return false;
  state().phases.clear();
  if (GridMineralsView* v = view()) v->resultsChanged();
  return true;
}

QByteArray GridMineralsHotKeyFileText(const std::vector<GridPhase>& phases) {
  QString text;
  for (const GridPhase& p : phases) {
    const QString name = quoted(p.Name);
    // To the start of the next zone; a name that fills its zone exactly
    // skips to the one after, so a blank always separates the two fields.
    const qsizetype pad = kZoneWidth - name.size() % kZoneWidth;
    text += name + QString(pad, QLatin1Char(' ')) + quoted(p.HotKey) + kCrLf;
  }
  return text.toUtf8();
}

bool GridMineralsSaveHotKeyFile(const QString& path) {
  return writeFileOrFail(path, GridMineralsHotKeyFileText(state().phases),
                         QStringLiteral("GridMineralsSaveHotKeyFile"));
}

bool GridMineralsLoadHotKeyFile(const QString& path) {
  const QString title = QStringLiteral("GridMineralsLoadHotKeyFile");
  std::optional<FieldReader> reader = FieldReader::fromFile(path);
  // An unopenable file is reported as an error and leaves the list untouched.
  if (!reader) return failError(QStringLiteral("Unable to open the file ") + path, title);
  // Read into a list of its own and handed to the window once: telling the
  // window after every entry redrew the lists, the results and the chart
  // once per entry read.
  std::vector<GridPhase> read;
  QString refusal;
  bool readError = false;
  while (!reader->atEnd()) {
    // A false nextRow ends reading as if at the end of the file, with no error.
    if (!reader->nextRow()) break;
    const std::optional<QString> name = reader->readText();
    // The key is read only when a name was, so a missing name or key both count as a read error.
    const std::optional<QString> key = name ? reader->readText() : std::nullopt;
    if (!name || !key) {
      readError = true;
      break;
    }
    refusal = phaseRefusal(*name, *key);
    // A refused entry stops reading; the entries before it are kept.
    if (!refusal.isEmpty()) break;
    // Checked before the entry is added, so a file of exactly GridMineralsMaxPhases entries loads.
    // The next entry returns with state().phases unchanged.
    if (read.size() >= static_cast<size_t>(GridMineralsMaxPhases)) {
      // Refused whole: a list cut at some entry would look complete.
      return failWarning(QStringLiteral("The hot-key file ") + path +
                             QStringLiteral(" has more entries than the window can use. ") +
                             tooManyPhases() + QStringLiteral(". The file was not loaded."),
                         title);
    }
    GridPhase phase;
    phase.Name = *name;
    phase.HotKey = *key;
    read.push_back(phase);
  }
  // On an error the list keeps what was read before it.
  state().phases = std::move(read);
  if (GridMineralsView* v = view()) v->resultsChanged();
  if (readError) return failRead(*reader, path, title);
  if (!refusal.isEmpty())
    return failWarning(refusal, QStringLiteral("GridMineralsAddMineralPhase"));
  return true;
}

QString GridMineralsDefaultHotKeyFile() {
  // The default hot-key file lives in the user data directory, so each user keeps a list of their
  // own.
  return QDir(settings().UserDataDirectory).filePath(QStringLiteral("GRIDMIN.DAT"));
}

// Returns the 1-based index of the last phase whose upper-cased hot key is keyCode, so with
// duplicates the later entry wins, and 0 when none matches. Example: hot key "q" upper-cases to
// "Q", code 81, and matches key code 81.
int GridMineralsFindPhase(int keyCode) {
  const std::vector<GridPhase>& phases = state().phases;
  int found = 0;
  for (size_t i = 0; i < phases.size(); ++i) {
    const QString upper = phases[i].HotKey.toUpper();
    if (upper.size() == 1 && upper.at(0).unicode() == keyCode) found = static_cast<int>(i) + 1;
  }
  return found;
}

// ---- the window's settings ----

bool GridMineralsSave(const GridMineralsForm& form) {
  // The checks run speed, X, Y, lines, points, then the phase list. The first failure returns
  // before any setting is stored, so a failed save changes nothing.
  const QString title = QStringLiteral("GridMineralsSave");
  const std::optional<float> speed = typedNumber(form.MotorSpeedPercent);
  if (!speed || *speed < MinSpeedPercent || *speed > MaxSpeedPercent)
    return failWarning(QStringLiteral("Stage motor speed percent is out of range"), title);
  const std::optional<float> startX = typedBox(form.StartX, QStringLiteral("X Start Position"));
  if (!startX) return false;
  const std::optional<float> stopX = typedBox(form.StopX, QStringLiteral("X Stop Position"));
  if (!stopX) return false;
  // A zero X or Y distance is refused here, before the counts are even read.
  if (*startX == *stopX) return failWarning(QStringLiteral("X distance is zero"), title);
  const std::optional<float> startY = typedBox(form.StartY, QStringLiteral("Y Start Position"));
  if (!startY) return false;
  const std::optional<float> stopY = typedBox(form.StopY, QStringLiteral("Y Stop Position"));
  if (!stopY) return false;
  if (*startY == *stopY) return failWarning(QStringLiteral("Y distance is zero"), title);
  // The lines (and the points of a line) are spread evenly from the start to
  // the stop corner: one alone has no place and would never end a grid run.
  const std::optional<int16_t> lines = typedCount(
      form.NumberOfScanLines, QStringLiteral("Number of scan lines is out of range"),
      QStringLiteral("At least 2 scan lines are needed: the lines are spread evenly from the "
                     "start to the stop position"),
      true);
  if (!lines) return false;
  const std::optional<int16_t> points = typedCount(
      form.NumberOfScanPoints, QStringLiteral("Number of scan points is out of range"),
      QStringLiteral("At least 2 scan points are needed: the points of a line are spread evenly "
                     "from the start to the stop position"),
      !form.UseScanMatrix);
  // Points need at least 2 only for a point grid: a scan-matrix run moves from line start to line
  // end and never divides by the point count.
  if (!points) return false;
  if (state().phases.empty())
    return failWarning(QStringLiteral("No mineral or phase hot keys defined yet"), title);

  GridMineralsSettings& s = state().settings;
  s.UseScanMatrix = form.UseScanMatrix;
  s.MotorSpeedPercent = *speed;
  s.ScanInX = form.ScanInX;
  s.Serpentine = form.Serpentine;
  s.UseConfirm = form.UseConfirm;
  s.UseBeamBlank = form.UseBeamBlank;
  s.StartX = *startX;
  s.StartY = *startY;
  s.StopX = *stopX;
  s.StopY = *stopY;
  s.NumberOfScanLines = *lines;
  s.NumberOfScanPoints = *points;
  state().SpeedBox = *speed;
  // Each phase is rebuilt from its name and hot key alone, so the counts, lengths and statistics
  // of an earlier run go back to their defaults.
  for (GridPhase& p : state().phases) {
    const GridPhase zeroed{p.Name, p.HotKey};
    p = zeroed;
  }
  if (GridMineralsView* v = view()) v->resultsChanged();
  return true;
}

void GridMineralsLoad() {
  GridMineralsState& g = state();
  GridMineralsSettings& s = g.settings;
  g.SpeedBox = s.MotorSpeedPercent;
  // A corner counts as unset only when both its X and Y are exactly 0.
  const bool startUnset = s.StartX == 0.0f && s.StartY == 0.0f;
  const bool stopUnset = s.StopX == 0.0f && s.StopY == 0.0f;
  // The stage position as the position timer last read it: opening the
  // window asks nothing of the instrument.
  const std::array<float, 4> here = stagePositions();
  if (startUnset) {
    s.StartX = here[0];
    s.StartY = here[1];
  }
  if (stopUnset) {
    s.StopX = here[0];
    s.StopY = here[1];
  }
  // The list is the program's for the whole run: the default file fills it
  // when it is empty (the first opening, or after Clear All).
  const QString file = GridMineralsDefaultHotKeyFile();
  if (g.phases.empty() && QFileInfo::exists(file)) (void)GridMineralsLoadHotKeyFile(file);
  if (GridMineralsView* v = view()) {
    // The Ready control is enabled only while a grid run is in progress.
    v->setReadyEnabled(runFlags().GridMineralsInProgress);
    v->resultsChanged();
  }
  GridMineralsEnable();
}

std::optional<std::array<float, 2>> GridMineralsUpdatePosition() {
  // Unlike stagePositions(), this asks the instrument for fresh positions first; nullopt when that
  // read fails.
  if (!RealTimeGetAllPositions()) return std::nullopt;
  const std::array<float, 4> stage = stagePositions();
  return std::array<float, 2>{stage[0], stage[1]};
}

float GridMineralsMicronsPerUnit() {
  const int x = xMotor();
  // 0 when the X motor number is outside 1 to MaxMotors, which makes every measured length 0.
  return x >= 1 && x <= MaxMotors ? tables().MotMicronsPerUnit[x] : 0.0f;
}

// ---- geometry ----

void GridMineralsGetStartStop(bool reverse, std::array<float, 4>& start,
                              std::array<float, 4>& stop) {
  const GridMineralsState& g = state();
  const GridMineralsSettings& s = g.settings;
  const std::array<float, 4> here = stagePositions();
  // NumberOfScanLines is at least 2 after a successful save, so this divisor is not zero. Example:
  // StartY 0, StopY 100, 3 lines, LineCounter 2 gives y = 0 + 100 / 2 * 1 = 50.
  const float lines = static_cast<float>(s.NumberOfScanLines - 1);
  const float step = static_cast<float>(g.LineCounter - 1);
  // Z and W stay at the stage's current values; only X and Y are planned.
  start = here;
  stop = here;
  if (s.ScanInX) {
    const float y = s.StartY + (s.StopY - s.StartY) / lines * step;
    start[0] = s.StartX;
    stop[0] = s.StopX;
    start[1] = stop[1] = y;
  } else {
    const float x = s.StartX + (s.StopX - s.StartX) / lines * step;
    start[0] = stop[0] = x;
    start[1] = s.StartY;
    stop[1] = s.StopY;
  }
  // The whole arrays are swapped, so a reversed line runs from the stop corner back to the start.
  if (reverse) std::swap(start, stop);
}

bool GridMineralsGetNextPosition(GridPositionKind kind, std::array<float, 4>& position,
                                 bool& done) {
  GridMineralsState& g = state();
  const GridMineralsSettings& s = g.settings;
  // done is cleared on entry, so only the branch that finds the grid finished sets it.
  done = false;
  std::array<float, 4> start{};
  std::array<float, 4> stop{};
  switch (kind) {
    case GridPositionKind::GridPoint: {
      // Done on the call after the last point of the last line, so every one
      // of the lines x points is returned once.
      if (g.LineCounter > s.NumberOfScanLines) {
        done = true;
        return true;
      }
      GridMineralsGetStartStop(false, start, stop);
      const float points = static_cast<float>(s.NumberOfScanPoints - 1);
      const float step = static_cast<float>(g.PointCounter - 1);
      position = start;
      if (s.ScanInX)
        position[0] = s.StartX + (s.StopX - s.StartX) / points * step;
      else
        position[1] = s.StartY + (s.StopY - s.StartY) / points * step;
      showStatus(QStringLiteral("Line: ") + plainForm(g.LineCounter) + QStringLiteral(", Point: ") +
                 plainForm(g.PointCounter));
      // Kept for GridUp, whose logged point number is that of the point visited, not of the
      // counters already advanced.
      g.VisitedLine = g.LineCounter;
      g.VisitedPoint = g.PointCounter;
      // Example with 2 lines of 3 points: the calls give (1,1), (1,2), (1,3), (2,1), (2,2), (2,3).
      // LineCounter then reaches 3, and the next call reports done.
      if (++g.PointCounter > s.NumberOfScanPoints) {
        g.PointCounter = 1;
        ++g.LineCounter;
      }
      return true;
    }
    case GridPositionKind::LineStart: {
      // A key still held at the end of a line ends its intercept there, the
      // last line's too, before the results are written.
      if (g.KeyHeld && !GridMineralsGrid(GridKeyEvent::ScanUp, g.HeldKeyCode)) return false;
      if (g.LineCounter > s.NumberOfScanLines) {
        done = true;
        return true;
      }
      // LineStart does not move the counters, and LineEnd toggles DirectionFlag only after using
      // it. Both therefore reverse the same line, and on serpentine scans every other line runs
      // backwards.
      GridMineralsGetStartStop(s.UseScanMatrix && s.Serpentine && g.DirectionFlag, start, stop);
      position = start;
      return true;
    }
    case GridPositionKind::LineEnd: {
      GridMineralsGetStartStop(s.UseScanMatrix && s.Serpentine && g.DirectionFlag, start, stop);
      position = stop;
      showStatus(QStringLiteral("Line: ") + plainForm(g.LineCounter));
      if (s.UseScanMatrix) g.DirectionFlag = !g.DirectionFlag;
      // Only LineEnd advances the line, so LineStart of the following call sees the next line or
      // reports done.
      ++g.LineCounter;
      return true;
    }
  }
  // Reached only by a value outside the three kinds.
  return true;
}

// ---- motors ----

float GridMineralsClampSpeed(float percent) {
  return std::clamp(percent, MinSpeedPercent, MaxSpeedPercent);
}

bool GridMineralsChangeSpeed(SpeedSpin mode) {
  GridMineralsState& g = state();
  float value = g.SpeedBox;
  // Up and Down change the box by 10% of its value, then clamp. Example: 50 goes to 55 or 45.
  if (mode == SpeedSpin::Up) value = value + value * 0.1f;
  if (mode == SpeedSpin::Down) value = value - value * 0.1f;
  value = GridMineralsClampSpeed(value);
  // Set sends the box's value as it stands, only clamped, and leaves the box and the window alone.
  if (mode != SpeedSpin::Set) {
    g.SpeedBox = value;
    if (GridMineralsView* v = view()) v->showSpeed(value);
  }
  // X is changed first; a failure there leaves Y untouched.
  return RealTimeChangeSpeed(xMotor(), value) && RealTimeChangeSpeed(yMotor(), value);
}

bool GridMineralsPauseMotors(bool pause) {
  const float value = GridMineralsClampSpeed(state().SpeedBox);
  // Both motors get the clamped box speed. A failure on X leaves Y unchanged, and the two can then
  // be left in different states.
  return RealTimePauseMotor(xMotor(), pause, value) && RealTimePauseMotor(yMotor(), pause, value);
}

// ---- keys ----

bool GridMineralsGrid(GridKeyEvent event, int keyCode) {
  GridMineralsState& g = state();
  // Outside a grid run every key event is ignored and counts as success.
  if (!runFlags().GridMineralsInProgress) return true;
  switch (event) {
    case GridKeyEvent::ScanDown: {
      // While one key is held, any other key press is ignored, so intercepts never overlap.
      if (g.KeyHeld) return true;
      // A key of no phase does nothing: the stage stays where it is.
      const int index = GridMineralsFindPhase(keyCode);
      if (index == 0) return true;
      if (!RealTimeGetAllPositions()) return false;
      // The key-down position is taken after a fresh read, so the intercept starts where the stage
      // is now.
      g.KeyDownPosition = stagePositions();
      const GridPhase& phase = g.phases[static_cast<size_t>(index - 1)];
      g.PhaseIndex = index;
      g.PhaseName = phase.Name;
      g.CurrentKey = phase.HotKey;
      g.HeldKeyCode = keyCode;
      if (settings().DebugMode)
        IOWriteLog(QStringLiteral("Start ") + phase.Name + QStringLiteral(" at ") +
                   MiscAutoFormat(g.KeyDownPosition[0]) + MiscAutoFormat(g.KeyDownPosition[1]));
      g.KeyHeld = true;
      // The motors are unpaused on the press, so the stage moves only while a phase key is held.
      return GridMineralsPauseMotors(false);
    }
    case GridKeyEvent::ScanUp: {
      if (!g.KeyHeld) return true;
      // The held state is cleared even when pausing fails, so a later release of the same key is
      // not taken for this one.
      const bool paused = GridMineralsPauseMotors(true);
      g.KeyHeld = false;
      g.HeldKeyCode = 0;
      if (!paused) return false;
      // The phase may have been removed while the key was held; then nothing is counted.
      if (g.PhaseIndex < 1 || g.PhaseIndex > static_cast<int>(g.phases.size())) return true;
      if (!RealTimeGetAllPositions()) return false;
      g.KeyUpPosition = stagePositions();
      const std::array<float, 4>& a = g.KeyDownPosition;
      const std::array<float, 4>& b = g.KeyUpPosition;
      IOWriteLog(MiscAutoFormat(a[0]) + MiscAutoFormat(a[1]) + MiscAutoFormat(b[0]) +
                 MiscAutoFormat(b[1]) + QLatin1Char(' ') + quoted(g.CurrentKey) + QLatin1Char(' ') +
                 quoted(g.PhaseName));
      GridPhase& phase = g.phases[static_cast<size_t>(g.PhaseIndex - 1)];
      // The count stops at the largest int32 instead of overflowing.
      if (phase.Count < std::numeric_limits<int32_t>::max()) ++phase.Count;
      const float dx = a[0] - b[0];
      const float dy = a[1] - b[1];
      // The intercept is the straight XY distance in stage units times microns per unit. Example:
      // dx 3, dy 4 at 2 microns per unit adds 10 microns.
      phase.Length += std::sqrt(dx * dx + dy * dy) * GridMineralsMicronsPerUnit();
      recomputeStatistics();
      return true;
    }
    case GridKeyEvent::GridUp: {
      if (!RealTimeGetAllPositions()) return false;
      const int index = GridMineralsFindPhase(keyCode);
      // A key of no phase returns false and leaves WaitingForPhaseKey set, so the point still
      // waits for a valid key.
      if (index == 0) return false;
      const std::array<float, 4> here = stagePositions();
      GridPhase& phase = g.phases[static_cast<size_t>(index - 1)];
      const long long n = static_cast<long long>(g.VisitedLine - 1) *
                              static_cast<long long>(g.settings.NumberOfScanPoints) +
                          g.VisitedPoint;
      IOWriteLog(QStringLiteral("Point ") + plainForm(n) + QStringLiteral(", ") +
                 quoted(phase.HotKey) + QLatin1Char(' ') + quoted(phase.Name) +
                 QStringLiteral(" at ") + MiscAutoFormat(here[0]) + MiscAutoFormat(here[1]));
      if (phase.Count < std::numeric_limits<int32_t>::max()) ++phase.Count;
      recomputeStatistics();
      // Clearing the flag ends the wait for this point, and the Ready control shows "Wait" until
      // the next point asks for a key.
      g.WaitingForPhaseKey = false;
      if (GridMineralsView* v = view()) v->setReady(QStringLiteral("Wait"));
      return true;
    }
  }
  return true;
}

void GridMineralsKeyDown(int keyCode, bool autoRepeat) {
  const GridMineralsState& g = state();
  // A held key repeats as press and release pairs: none of them is a key.
  if (autoRepeat || !runFlags().GridMineralsInProgress || !g.WaitingForPhaseKey) return;
  // Only a scan matrix acts on presses; a point grid counts on the release.
  if (g.settings.UseScanMatrix) (void)GridMineralsGrid(GridKeyEvent::ScanDown, keyCode);
}

void GridMineralsKeyUp(int keyCode, bool autoRepeat) {
  const GridMineralsState& g = state();
  if (autoRepeat || !runFlags().GridMineralsInProgress) return;
  if (g.settings.UseScanMatrix) {
    // Only the release of the key that started the intercept ends it.
    if (g.KeyHeld && keyCode == g.HeldKeyCode)
      (void)GridMineralsGrid(GridKeyEvent::ScanUp, keyCode);
  } else if (g.WaitingForPhaseKey) {
    (void)GridMineralsGrid(GridKeyEvent::GridUp, keyCode);
  }
}

void GridMineralsFocusLost() {
  const GridMineralsState& g = state();
  // The release would go to another window: the stage must not creep on.
  if (g.KeyHeld) (void)GridMineralsGrid(GridKeyEvent::ScanUp, g.HeldKeyCode);
}

bool GridMineralsConfirm() {
  // Without UseConfirm each grid position passes unasked.
  if (!state().settings.UseConfirm) return true;
  if (confirmGridPosition() == ConfirmOutcome::Cancel) {
    // A Cancel sets CancelFlag, so the rest of the run sees the cancel as well as the false
    // return.
    runFlags().CancelFlag = true;
    return false;
  }
  const MotorLayout l = layout();
  // After an OK, Z is read again when the stage has one; the operator may have refocused in the
  // dialog.
  if (l.hasAxis(Axis::Z)) return RealTimeGetMotorPosition(l.stageMotor(Axis::Z));
  return true;
}

void GridMineralsEnable() {
  if (GridMineralsView* v = view()) v->setEnables(runFlags().GridMineralsInProgress);
}

// ---- results ----

GridCells GridMineralsUpdateGrid() {
  const GridMineralsState& g = state();
  const bool scan = g.settings.UseScanMatrix;
  GridCells cells;
  // The first row is the header; every row has six cells, and the point-grid rows leave the last
  // three blank.
  cells.fixedRows = 1;
  if (scan)
    cells.rows.push_back({QStringLiteral("Mineral"), QStringLiteral("Grains"),
                          QStringLiteral("%Grains"), QStringLiteral("Microns"),
                          QStringLiteral("%Microns"), QStringLiteral("Average")});
  else
    cells.rows.push_back({QStringLiteral("Mineral"), QStringLiteral("Points"),
                          QStringLiteral("%Points"), QString(), QString(), QString()});
  for (const GridPhase& p : g.phases) {
    QStringList row{p.Name, plainForm(static_cast<long long>(p.Count)),
                    percentText(p.PercentCount)};
    if (scan)
      row << lengthText(p.Length) << percentText(p.PercentLength) << lengthText(p.MeanLength);
    else
      row << QString() << QString() << QString();
    cells.rows.push_back(row);
  }
  return cells;
}

QString GridMineralsResultsTable() {
  const GridCells cells = GridMineralsUpdateGrid();
  // Columns blank in every row (the scan columns of a point count) are left
  // out; the others are as wide as their widest cell.
  std::vector<qsizetype> widths;
  for (const QStringList& row : cells.rows) {
    if (widths.size() < static_cast<size_t>(row.size())) widths.resize(row.size(), 0);
    for (qsizetype c = 0; c < row.size(); ++c)
      widths[c] = std::max(widths[c], row[c].trimmed().size());
  }
  QString text;
  for (const QStringList& row : cells.rows) {
    QString line;
    for (size_t c = 0; c < widths.size(); ++c) {
      // A zero width marks a column blank in every row, so it is left out entirely.
      if (widths[c] == 0) continue;
      const QString cell = c < static_cast<size_t>(row.size()) ? row[c].trimmed() : QString();
      // Names to the left, figures to the right; two blanks between.
      if (c == 0) {
        line += cell.leftJustified(widths[c]);
      } else {
        line += QStringLiteral("  ") + cell.rightJustified(widths[c]);
      }
    }
    while (line.endsWith(QLatin1Char(' '))) line.chop(1);
    text += line + kCrLf;
  }
  return text;
}

void GridMineralsResults() {
  // The blank line written first keeps the results apart from the intercept lines logged during
  // the run.
  IOWriteLog(QString());
  IOWriteLog(QStringLiteral("Grid Minerals Results:"));
  IOWriteLog(GridMineralsResultsTable());
}

std::optional<FractionInterval> GridMineralsCountInterval(const GridPhase& phase) {
  return phaseCountInterval(state().phases, phase);
}

std::optional<FractionInterval> GridMineralsLengthInterval(const GridPhase& phase) {
  return phaseLengthInterval(state().phases, phase);
}

QString GridMineralsResultsCsv() {
  const auto number = [](double v, QStringView picture) { return formatPicture(v, picture); };
  // Each interval gives two cells, low and high as percentages with two decimals, and two blank
  // cells when no interval exists, so every row has eleven fields.
  const auto percents = [&](const std::optional<FractionInterval>& i) -> QStringList {
    if (!i) return {QString(), QString()};
    return {number(100.0 * i->low, u"0.00"), number(100.0 * i->high, u"0.00")};
  };
  QString out =
      csvRow({QStringLiteral("Mineral"), QStringLiteral("Hot Key"), QStringLiteral("Count"),
              QStringLiteral("Count %"), QStringLiteral("Count % low 95"),
              QStringLiteral("Count % high 95"), QStringLiteral("Length (microns)"),
              QStringLiteral("Length %"), QStringLiteral("Length % low 95"),
              QStringLiteral("Length % high 95"), QStringLiteral("Mean length (microns)")});
  for (const GridPhase& p : state().phases) {
    // Name and hot key go through csvText, so text with commas or quotes stays one field; the
    // figures are written as they are.
    out += csvRow(QStringList{csvText(p.Name), csvText(p.HotKey),
                              plainForm(static_cast<long long>(p.Count)),
                              number(p.PercentCount, u"0.00")}
                  << percents(GridMineralsCountInterval(p))
                  << QStringList{number(p.Length, u"0.0"), number(p.PercentLength, u"0.00")}
                  << percents(GridMineralsLengthInterval(p)) << number(p.MeanLength, u"0.0"));
  }
  return out;
}

bool GridMineralsSaveResults(const QString& path) {
  // The results are written as UTF-8; a failed write is reported under this title.
  return writeFileOrFail(path, GridMineralsResultsCsv().toUtf8(),
                         QStringLiteral("GridMineralsSaveResults"));
}

}  // namespace zalto
