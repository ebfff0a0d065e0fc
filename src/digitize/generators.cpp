/*
 * Generates stage points for digitizing: rectangular and polygon grids, straight traverses and
 * random clusters. Each generator walks its candidates and hands accepted points to a sink, which
 * either collects them for a preview or stores them into a sample row. All parameters, the
 * boundary, the fitted plane and the recorded preview draws live in one process-wide
 * GeneratorState, which is reset through the process-state registry. The Save functions check the
 * parameters and derive the step counts and increments that the calculate functions read, so a
 * save must come before its generation. DigitizeGenerate runs one generator into a store sink and
 * then updates the beam centre.
 */
#include "digitize/generators.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "base/appdir.h"
#include "base/eventpump.h"
#include "base/failure.h"
#include "base/numberforms.h"
#include "base/operator.h"
#include "base/processstate.h"
#include "base/random.h"
#include "base/rounding.h"
#include "base/runflags.h"
#include "base/seams.h"
#include "config/fieldreader.h"
#include "config/motorlayout.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "instrument/instrumentstate.h"
#include "instrument/lookups.h"
#include "instrument/progressthrottle.h"
#include "instrument/realtime.h"
#include "transform/leastsquares.h"

namespace zalto {

namespace {

GeneratorState g_state;

QString sb(long long value) { return signBlank(value); }

// Returns 0 when the layout maps the axis to no motor in 1..MaxMotors; otherwise it returns that
// motor's entry in the microns-per-unit table.
float micronsPerUnit(Axis axis) {
  const MotorLayout layout = MotorLayout::current();
  const int motor = layout.stageMotor(axis);
  if (motor < 1 || motor > MaxMotors) return 0.0f;
  return tables().MotMicronsPerUnit[static_cast<size_t>(motor)];
}

// The cached position of a stage axis (0 for an axis the stage lacks).
float cachedAxis(Axis axis) {
  const MotorLayout layout = MotorLayout::current();
  if (!layout.hasAxis(axis)) return 0.0f;
  return instrumentState().MotorPosition[static_cast<size_t>(layout.stageMotor(axis))];
}

// An axis the stage lacks never rules a point out; otherwise the motor's own bounds decide.
bool axisInBounds(Axis axis, float value) {
  const MotorLayout layout = MotorLayout::current();
  if (!layout.hasAxis(axis)) return true;
  return MiscMotorInBounds(layout.stageMotor(axis), value);
}

// Keeps the status window, the chunks and the Automate window's visibility
// of one generation. Counting and preview only collect; storing shows the
// progress, stores a chunk at a time and answers Cancel between chunks.
//
// A chunk is the points accepted in about a period of the progress throttle,
// counting the walk and the store with its display: the store is estimated
// from what the last chunk cost a point. Before the first store a millisecond
// a point is assumed, so a quick walk is still stored in more than one chunk
// and its progress moves; a slow walk (a long outline, a dense cluster) still
// answers Cancel every tenth of a second.
class PointFlow {
 public:
  // Go continues the walk. Cancelled means the accepted points were flushed before stopping.
  // Failed means a store failed.
  enum class Next { Go, Cancelled, Failed };

  // total is the number of points the generation will store.
  PointFlow(GeneratorSink& sink, QString progress, int total)
      : m_sink(sink), m_progress(std::move(progress)), m_total(total) {
    // Only storing creates the throttle and hides the Automate window. before() returns early in
    // the other modes, so it never reaches the empty throttle.
    if (storing()) {
      m_throttle.emplace();
      if (const auto& hide = generatorState().Hooks.HideAutomate) hide();
    }
  }
  // As a local object, the flow restores the status window and the Automate window on every way
  // out of a storing generator, including early returns.
  ~PointFlow() {
    if (!storing()) return;
    statusHide();
    if (const auto& show = generatorState().Hooks.ShowAutomate) show();
  }
  PointFlow(const PointFlow&) = delete;
  PointFlow& operator=(const PointFlow&) = delete;

  bool storing() const { return m_sink.Mode == GenerateMode::Store; }

  // The point numbers go on from the sample's highest stored number.
  [[nodiscard]] bool start() {
    if (!storing()) return true;
    const std::optional<SamplePoints> stored = PositionGetSampleDataOnly(m_sink.Row);
    if (!stored) return false;
    int last = 0;
    for (int16_t n : stored->Numbers) last = std::max<int>(last, n);
    m_nextNumber = last + 1;
    return true;
  }

  // Before each candidate. A cancel stores what was accepted before it;
  // Failed after a failed store.
  [[nodiscard]] Next before() {
    if (!storing()) return Next::Go;
    // The number of accepted points waiting in the chunk. With the per-point store estimate, it
    // tells the throttle how long storing them would take.
    const auto pending = static_cast<Duration::rep>(m_chunk.size());
    if (m_throttle->due(m_storePerPoint * pending)) {
      const TimePoint started = thePump().now();
      if (!flush()) return Next::Failed;
      // Shows the number of the next point to store, capped at the total: with 40 of 50 stored it
      // reads "41 of 50", and after all 50 it stays at "50 of 50".
      m_throttle->show(m_progress + plainForm(std::min(m_sink.Stored + 1, m_total)) +
                       QStringLiteral(" of ") + plainForm(m_total));
      // The measured cost of this flush and display, spread over the points it stored, becomes the
      // estimate for the next chunk. The pending > 0 check avoids a division by zero when the
      // chunk was empty.
      if (pending > 0) m_storePerPoint = (thePump().now() - started) / pending;
    }
    // Checked on every candidate, so Cancel is answered even while no chunk is due. The flush
    // stores what was accepted before the cancel, and the sink's Cancelled flag records it.
    if (m_throttle->cancelled()) {
      m_sink.Cancelled = true;
      return flush() ? Next::Cancelled : Next::Failed;
    }
    return Next::Go;
  }

  // An accepted point; false after a refusal (the points before it stored).
  [[nodiscard]] bool accept(StagePoint point) {
    // Every mode stamps the sink's grain number and autofocus flag onto the point, so a preview
    // shows the same stamps a store would write.
    point.GrainNumber = m_sink.GrainNumber;
    point.AutoFocus = m_sink.AutoFocus;
    if (m_sink.Mode == GenerateMode::Preview) m_sink.Points.push_back(point);
    if (!storing()) return true;
    // The pending chunk is flushed before the refusal is reported, so the points accepted before
    // the refused one are kept. The result is then whatever failWarning returns.
    if (const std::optional<QString> refusal = PositionPointRefusal(point)) {
      if (!flush()) return false;
      return failWarning(*refusal, QStringLiteral("PositionAddPosition"));
    }
    // Point numbers are stored as int16_t, so 32767 is the last number that can be given out.
    if (m_nextNumber > 32767) {
      if (!flush()) return false;
      return failWarning(QStringLiteral("No more point numbers are available for this sample"),
                         QStringLiteral("DigitizeAddPosition"));
    }
    m_chunk.push_back({static_cast<int16_t>(m_nextNumber++), point});
    return true;
  }

  // Stores what is left.
  [[nodiscard]] bool flush() {
    if (m_chunk.empty()) return true;
    // A failed chunk is dropped, so a later flush does not try the same points again.
    if (!PositionAddPositions(m_sink.Row, m_chunk)) {
      m_chunk.clear();
      return false;
    }
    // Grid rows are added only when the Automate window shows the same sample row that is being
    // stored into.
    if (SampleWindowModel* automate = m_sink.Automate;
        automate && automate->SampleRow == m_sink.Row) {
      for (const NumberedPoint& p : m_chunk) {
        StagePoint shown = p.Point;
        // W is rounded half up for the grid, so the grid shows the same value the store keeps
        // rather than the unrounded one.
        shown.W = roundHalfUp(p.Point.W);  // as stored
        DigitizeLoadPosition(p.Number, shown, automate->Grid);
      }
    }
    // Counts only points that were stored. DigitizeGenerate reads this count even after a cancel
    // or a failure.
    m_sink.Stored += static_cast<int>(m_chunk.size());
    m_chunk.clear();
    return true;
  }

 private:
  GeneratorSink& m_sink;
  QString m_progress;
  int m_total = 0;
  int m_nextNumber = 1;
  std::vector<NumberedPoint> m_chunk;
  std::optional<ProgressThrottle> m_throttle;
  // Used before any store has been measured, so that a quick walk still builds more than one
  // chunk.
  Duration m_storePerPoint = std::chrono::milliseconds(1);
};

const QString kDigitizing = QStringLiteral("Digitizing position ");
const QString kDigitizingCluster = QStringLiteral("Digitizing cluster position ");

// The inside test over a boundary known to hold 3 points or more.
bool outside(float x, float y, const BoundaryPoints& b, float ex, float ey) {
  const int n = b.count();
  int crossings = 0;
  for (int i = 0; i < n; ++i) {
    const size_t k = static_cast<size_t>(i);
    const size_t next = i + 1 < n ? k + 1 : 0;
    if (Plan3dCRS(x, y, ex, ey, b.X[k], b.Y[k], b.X[next], b.Y[next])) ++crossings;
  }
  return crossings % 2 == 0;
}

// A uniform number in [0, 1) from the process-wide generator, or the next
// of a recorded sequence being replayed.
class ClusterDraws {
 public:
  // Both pointers are borrowed, and either may be null: no replay means live draws only, and no
  // record means nothing is kept.
  ClusterDraws(const std::vector<double>* replay, std::vector<double>* record)
      : m_replay(replay), m_record(record) {}
  // Maps the draw r in [0, 1) to 2r − 1 in [−1, 1): r = 0.75 gives 0.5, and r = 0 gives −1.
  float next() {
    double r;
    // Once the replay runs out, draws come from the live generator, so a short recording still
    // ends in a full cluster.
    if (m_replay && m_next < m_replay->size())
      r = (*m_replay)[m_next++];
    else
      r = theRandom().uniform();
    // Records every draw, replayed or fresh, in the order used.
    if (m_record) m_record->push_back(r);
    float f = static_cast<float>(r);
    // A double just below 1 may round up to 1 in single precision.
    if (f >= 1.0f) f = std::nextafter(1.0f, 0.0f);
    return 2.0f * f - 1.0f;
  }

 private:
  const std::vector<double>* m_replay;
  std::vector<double>* m_record;
  size_t m_next = 0;
};

// The next point of the running cluster, or nullopt after the last
// candidate allowed for one point.
std::optional<StagePoint> DigitizeClusterRandom(const ClusterParameters& c, float centreX,
                                                float centreY, float uX, float uY,
                                                ClusterDraws& draws) {
  // Tries at most MaxClusterCandidates candidates for one point before giving up.
  GeneratorState& state = generatorState();
  for (int candidate = 0; candidate < MaxClusterCandidates; ++candidate) {
    // Starting at (1, 1), whose radius √2 is above 1, forces the circle loop to draw at least
    // once.
    float u = 1.0f, v = 1.0f;
    if (!c.Square) {
      // Draws outside the unit circle are thrown away before they become
      // candidates.
      while (std::sqrt(u * u + v * v) > 1.0f) {
        u = draws.next();
        v = draws.next();
      }
      // The unit offsets are scaled to microns by the radius. For example, with diameter 20 µm, u
      // = 0.5 becomes 5 µm, and with uX = 1000 µm per unit the X offset below is 0.005 units.
      u = u * (c.Diameter / 2.0f);
      v = v * (c.Diameter / 2.0f);
    } else {
      u = draws.next() * (c.Width / 2.0f);
      v = draws.next() * (c.Width / 2.0f);
    }
    const float x = centreX + u / uX;
    const float y = centreY + v / uY;
    bool tooClose = false;
    const size_t n = state.ClusterX.size();
    // Each candidate is tested against every point already accepted for this cluster; the first
    // one closer than the minimum distance rejects it.
    for (size_t j = 0; j < n; ++j) {
      const float dx = x - state.ClusterX[j];
      const float dy = y - state.ClusterY[j];
      // The X scale on both axes, as the cluster has always measured.
      if (std::sqrt(dx * dx + dy * dy) * uX < c.MinimumDistance) {
        tooClose = true;
        break;
      }
    }
    if (!tooClose) {
      StagePoint p;
      p.X = x;
      p.Y = y;
      return p;
    }
  }
  // Every candidate fell too close to an earlier point.
  return std::nullopt;
}

bool clusterTooDense() {
  return failWarning(QStringLiteral("The minimum distance parameter is too large or the cluster "
                                    "diameter/width is too small for this many cluster points"),
                     QStringLiteral("DigitizeClusterRandom"));
}

}  // namespace

GeneratorState& generatorState() { return g_state; }

// Replaces the whole state with defaults: boundary, plane, parameters, cluster points and preview
// draws.
void resetGeneratorState() { g_state = GeneratorState{}; }
const ProcessStateEntry g_processStateEntry{"GeneratorState", &resetGeneratorState};

// Builds a sink that stores into the given row and mirrors the points into the Automate grid.
// AutoFocus is −1 when enabled and 0 otherwise.
GeneratorSink storeSink(int16_t row, const DigitizeModel& digitize, SampleWindowModel& automate) {
  GeneratorSink sink;
  sink.Mode = GenerateMode::Store;
  sink.Row = row;
  sink.Automate = &automate;
  sink.GrainNumber = digitizeGrainNumber(digitize);
  sink.AutoFocus = digitize.AutoFocus ? int16_t{-1} : int16_t{0};
  return sink;
}

// ---- grids ----

BoundaryExtent DigitizeGetMinMax(const BoundaryPoints& boundary) {
  // The ±1e30 starting values let the first vertex set every edge. An empty boundary leaves the
  // extent inverted, with its minimum above its maximum.
  BoundaryExtent e{1e30f, -1e30f, 1e30f, -1e30f};
  for (int i = 0; i < boundary.count(); ++i) {
    const size_t k = static_cast<size_t>(i);
    e.MinX = std::min(e.MinX, boundary.X[k]);
    e.MaxX = std::max(e.MaxX, boundary.X[k]);
    e.MinY = std::min(e.MinY, boundary.Y[k]);
    e.MaxY = std::max(e.MaxY, boundary.Y[k]);
  }
  return e;
}

std::array<float, 2> Plan3dGetExteriorPoints(const BoundaryPoints& boundary) {
  const BoundaryExtent e = DigitizeGetMinMax(boundary);
  // Places a point beyond the maximum corner by ten times the span in each axis, for example X
  // from 0 to 2 gives 22, as the far end of the crossing test's rays.
  return {e.MaxX + 10.0f * (e.MaxX - e.MinX), e.MaxY + 10.0f * (e.MaxY - e.MinY)};
}

// Finds where the two lines meet in slope-intercept form. t1 and t2 are the meeting point's
// fractions along each segment, and both must lie in [0, 1). Because the interval is half-open, a
// vertex shared by two edges counts for only one of them. Parallel lines, including two vertical
// ones, never cross.
bool Plan3dCRS(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4) {
  float t1 = 0.0f, t2 = 0.0f;
  const bool vertical1 = x1 == x2;
  const bool vertical2 = x3 == x4;
  if (vertical1 && vertical2) return false;
  if (!vertical1 && !vertical2) {
    const float m1 = (y1 - y2) / (x1 - x2);
    const float m2 = (y3 - y4) / (x3 - x4);
    if (m1 == m2) return false;
    const float b1 = y1 - m1 * x1;
    const float b2 = y3 - m2 * x3;
    const float x = (b2 - b1) / (m1 - m2);
    t1 = (x - x1) / (x2 - x1);
    t2 = (x - x3) / (x4 - x3);
  } else if (vertical2) {
    // A second segment with equal end points has no direction, so it cannot be crossed.
    if (y3 == y4) return false;
    const float m1 = (y1 - y2) / (x1 - x2);
    const float b1 = y1 - m1 * x1;
    // t1 is where the first line reaches x3; t2 is that height's fraction along the vertical. For
    // example, (0,0)-(2,2) against (1,−1)-(1,3) gives m1 = 1 and t1 = 0.5, height 1, t2 = 2/4 =
    // 0.5, so the segments cross.
    t1 = (x3 - x1) / (x2 - x1);
    t2 = ((m1 * x3 + b1) - y3) / (y4 - y3);
  } else {
    if (y1 == y2) return false;
    const float m2 = (y3 - y4) / (x3 - x4);
    const float b2 = y3 - m2 * x3;
    t1 = ((m2 * x1 + b2) - y1) / (y2 - y1);
    t2 = (x1 - x3) / (x4 - x3);
  }
  return t1 >= 0.0f && t1 < 1.0f && t2 >= 0.0f && t2 < 1.0f;
}

std::optional<bool> Plan3dIsOutSide(float x, float y, const BoundaryPoints& boundary,
                                    float exteriorX, float exteriorY) {
  // With fewer than three vertices there is no polygon. The answer is nullopt after the warning,
  // never a true or false.
  if (boundary.count() < 3) {
    (void)failWarning(QStringLiteral("Need more than two points to define a polygon"),
                      QStringLiteral("Plan3dIsOutSide"));
    return std::nullopt;
  }
  return outside(x, y, boundary, exteriorX, exteriorY);
}

bool DigitizeSaveGrid(GridKind kind) {
  const QString title = QStringLiteral("DigitizeSaveGrid");
  GeneratorState& state = generatorState();
  GridParameters& g = state.Grid;
  // A polygon grid spans the boundary's bounding box, which replaces any typed start and stop.
  if (kind == GridKind::Polygon) {
    if (state.Boundary.count() < 3)
      return failWarning(QStringLiteral("You must have at least 3 points to define a polygon"),
                         title);
    const BoundaryExtent e = DigitizeGetMinMax(state.Boundary);
    g.Start[0] = e.MinX;
    g.Start[1] = e.MinY;
    g.Stop[0] = e.MaxX;
    g.Stop[1] = e.MaxY;
  }
  g.StepX = std::fabs(g.StepX);
  g.StepY = std::fabs(g.StepY);
  const float dx = std::fabs(g.Stop[0] - g.Start[0]);
  const float dy = std::fabs(g.Stop[1] - g.Start[1]);
  if (dx == 0.0f || dy == 0.0f)
    return failWarning(QStringLiteral("X or Y grid distance is zero"), title);
  if (g.StepX == 0.0f || g.StepY == 0.0f)
    return failWarning(QStringLiteral("X or Y step size is zero"), title);

  const float uX = micronsPerUnit(Axis::X);
  const float uY = micronsPerUnit(Axis::Y);
  // The number of steps is the span in microns divided by the step. For example, dx = 0.1 units
  // with uX = 1000 gives 100 µm; a 10 µm step gives 10 steps and an increment of 0.01 units.
  const float stepsX = dx * uX / g.StepX;
  const float stepsY = dy * uY / g.StepY;
  // Written as a negated ≤ so that a NaN step count is refused too.
  if (!(std::fabs(stepsX) <= MaxGridSteps) || !(std::fabs(stepsY) <= MaxGridSteps))
    return failWarning(QStringLiteral("Too many X or Y steps for this grid"), title);
  const int nx = static_cast<int>(roundHalfEven(stepsX));
  const int ny = static_cast<int>(roundHalfEven(stepsY));
  if (nx <= 0 || ny <= 0)
    return failWarning(QStringLiteral("X or Y number of steps is zero"), title);
  const float incX = g.StepX / uX;
  const float incY = g.StepY / uY;
  if (incX == 0.0f || incY == 0.0f || !std::isfinite(incX) || !std::isfinite(incY))
    return failWarning(QStringLiteral("X or Y increment is zero"), title);
  g.StepsX = nx;
  g.StepsY = ny;
  g.IncrementX = incX;
  g.IncrementY = incY;

  // Asked past 1000 steps by steps; the figure is the points the rectangle
  // holds, one more than the steps along each axis: the "Total Points In
  // Grid" the window shows and the number the grid stores.
  if (static_cast<long long>(nx) * ny > 1000) {
    // For example, 40 × 30 steps is 1200, which is past 1000, so the question names 41 × 31 = 1271
    // points.
    const long long points = static_cast<long long>(nx + 1) * (ny + 1);
    const int answer = theOperator().msgBox(
        sb(points) + QStringLiteral(" points ") +
            QStringLiteral("(assuming a rectangular grid) is a lot of points, ") +
            QStringLiteral("are you sure that you want to digitize this many points?"),
        Mb::YesNo | Mb::Question | Mb::DefaultButton2, title);
    // Any answer other than Yes ends the save; No is the default button.
    if (answer != Answer::Yes) return false;
  }
  return true;
}

std::optional<int> DigitizeCalculate(GridKind kind, GeneratorSink& sink) {
  GeneratorState& state = generatorState();
  const GridParameters& g = state.Grid;
  const bool polygon = kind == GridKind::Polygon;
  float averageZ = 0.0f;
  PlaneCoefficients plane{};
  float ex = 0.0f, ey = 0.0f;
  const BoundaryPoints& boundary = state.Boundary;
  if (polygon) {
    // Repeats the polygon check under the same title that Plan3dIsOutSide uses, so a too-short
    // boundary reads the same from either place.
    if (boundary.count() < 3) {
      (void)failWarning(QStringLiteral("Need more than two points to define a polygon"),
                        QStringLiteral("Plan3dIsOutSide"));
      return std::nullopt;
    }
    const int n = boundary.count();
    // The Z for inside points is either the mean of the boundary's Z values or the fitted plane,
    // which is also kept in the state.
    if (g.UseAveragedZ) {
      averageZ =
          MathSimpleAverage(std::span<const float>(boundary.Z.data(), static_cast<size_t>(n))).mean;
    } else {
      const std::optional<PlaneFit> fit = Plan3dCalculate(boundary.X, boundary.Y, boundary.Z);
      if (!fit) return std::nullopt;
      plane = fit->c;
      state.Plane = plane;
    }
    const std::array<float, 2> exterior = Plan3dGetExteriorPoints(boundary);
    ex = state.ExteriorX = exterior[0];
    ey = state.ExteriorY = exterior[1];
  }

  const int nx = g.StepsX;
  const int ny = g.StepsY;
  // Read from the cached positions without refreshing them. A rectangular grid puts every point at
  // the current Z, and both kinds use the current W.
  const float z0 = cachedAxis(Axis::Z);
  const float w0 = cachedAxis(Axis::W);
  // The sign of each increment follows the direction from start to stop, so the walk always heads
  // toward the stop corner.
  const float incX = g.Start[0] < g.Stop[0] ? std::fabs(g.IncrementX) : -std::fabs(g.IncrementX);
  const float incY = g.Start[1] < g.Stop[1] ? std::fabs(g.IncrementY) : -std::fabs(g.IncrementY);
  // A row walked backwards starts on the forward row's last column, so the
  // rows stay on one lattice when the distance is not a whole number of
  // steps (with whole steps that column is the stop corner).
  float lastColumn = g.Start[0];
  // Built by the same repeated addition that a forward row uses for x, so a backward row starts on
  // exactly the float value the forward row reached. For example, start 0, increment 0.3 and nx =
  // 3 give the same sum as walking three columns.
  for (int c = 0; c < nx; ++c) lastColumn += incX;

  // The serpentine walk: visit gets every candidate, the point or nullopt
  // for one left out, and returns false to end the walk.
  const auto walk = [&](auto&& visit) {
    // Rows 0..ny and columns 0..nx are both inclusive, so a rectangle offers (nx + 1) × (ny + 1)
    // candidates.
    for (int r = 0; r <= ny; ++r) {
      const float y = g.Start[1] + static_cast<float>(r) * incY;
      // Even rows run forward and odd rows run backward, which gives the serpentine order.
      const bool forward = r % 2 == 0;
      float x = forward ? g.Start[0] : lastColumn;
      const float xi = forward ? incX : -incX;
      const bool yInBounds = axisInBounds(Axis::Y, y);
      for (int c = 0; c <= nx; ++c, x += xi) {
        std::optional<StagePoint> p;
        if (yInBounds && axisInBounds(Axis::X, x)) {
          float z = z0;
          bool inside = true;
          if (polygon) {
            inside = !outside(x, y, boundary, ex, ey);
            if (inside) {
              // Plane Z is c0 + c1·x + c2·y. A point whose Z falls outside the Z motor's bounds is
              // dropped like one outside the polygon.
              z = g.UseAveragedZ ? averageZ : plane[0] + plane[1] * x + plane[2] * y;
              inside = axisInBounds(Axis::Z, z);
            }
          }
          if (inside) {
            p.emplace();
            p->X = x;
            p->Y = y;
            p->Z = z;
            p->W = w0;
          }
        }
        // Rejected candidates are visited too, so flow.before() still answers Cancel while the
        // walk crosses a long stretch outside the polygon.
        if (!visit(p)) return;
      }
    }
  };

  // The progress counts the points that will be stored: a first walk counts
  // them, up to the most a grid holds.
  int total = 0;
  // Only a store needs the total for its progress. The count stops at MaxGridPoints, since no more
  // can be accepted.
  if (sink.Mode == GenerateMode::Store)
    walk([&](const std::optional<StagePoint>& p) {
      if (p) ++total;
      return total < MaxGridPoints;
    });

  PointFlow flow(sink, kDigitizing, total);
  if (!flow.start()) return std::nullopt;
  enum class End { Walked, Cancelled, Failed } end = End::Walked;
  int accepted = 0;
  walk([&](const std::optional<StagePoint>& p) {
    const PointFlow::Next next = flow.before();
    if (next != PointFlow::Next::Go) {
      end = next == PointFlow::Next::Cancelled ? End::Cancelled : End::Failed;
      return false;
    }
    // A rejected candidate is skipped only after the chunk and cancel check has run.
    if (!p) return true;
    // The point after the MaxGridPoints-th one ends the walk. The accepted points are flushed
    // first, and the warning is shown only when that flush succeeded.
    if (accepted == MaxGridPoints) {
      if (flow.flush())
        (void)failWarning(QStringLiteral("Too many points in grid"),
                          QStringLiteral("DigitizeCalculate"));
      end = End::Failed;
      return false;
    }
    ++accepted;
    if (flow.accept(*p)) return true;
    end = End::Failed;
    return false;
  });
  if (end == End::Failed) return std::nullopt;
  // A cancel returns the count accepted; before() already flushed those points.
  if (end == End::Cancelled) return accepted;
  if (!flow.flush()) return std::nullopt;
  return accepted;
}

bool DigitizeCheckGridSteps(float stepX, float stepY) {
  // Both steps at zero means none has been entered yet, so there is nothing to check.
  if (stepX == 0.0f && stepY == 0.0f) return true;
  if (std::fabs(stepX) < 0.01f || std::fabs(stepY) < 0.01f)
    return failWarning(QStringLiteral("Grid step size in microns is too small"),
                       QStringLiteral("DigitizeUpdateGrid"));
  return true;
}

GridReadout DigitizeUpdateGrid(GridKind kind, float startX, float startY, float stopX, float stopY,
                               float stepX, float stepY) {
  GridReadout out;
  if (stepX == 0.0f && stepY == 0.0f) return out;
  out.StepTooSmall = std::fabs(stepX) < 0.01f || std::fabs(stepY) < 0.01f;
  const float dx = std::fabs(stopX - startX);
  const float dy = std::fabs(stopY - startY);
  long long px = 0, py = 0;
  if (stepX != 0.0f && dx != 0.0f) {
    // The points along X are one more than the number of steps: dx = 0.1 units with a 10 µm step
    // and uX = 1000 gives 1 + 0.1/0.01 = 11.
    const float v = 1.0f + dx / (std::fabs(stepX) / micronsPerUnit(Axis::X));
    // An infinite or huge value, as a zero scale would give, leaves that axis's count blank.
    if (std::isfinite(v) && std::fabs(v) < 1e9f) {
      px = static_cast<long long>(roundHalfEven(v));
      out.PointsX = plainForm(px);
    }
  }
  if (stepY != 0.0f && dy != 0.0f) {
    const float v = 1.0f + dy / (std::fabs(stepY) / micronsPerUnit(Axis::Y));
    if (std::isfinite(v) && std::fabs(v) < 1e9f) {
      py = static_cast<long long>(roundHalfEven(v));
      out.PointsY = plainForm(py);
    }
  }
  // The total is filled in only for a rectangular grid, when both counts are positive and their
  // product is at most MaxBoundaryPoints.
  if (kind == GridKind::Rectangular && px > 0 && py > 0 && px * py <= MaxBoundaryPoints)
    out.Total = plainForm(px * py);
  return out;
}

// ---- polygon boundary ----

bool DigitizeAddPolygonPosition() {
  BoundaryPoints& b = generatorState().Boundary;
  // A full boundary quietly takes no more points and still reports success.
  if (b.count() >= MaxBoundaryPoints) return true;
  // Refreshes the cached positions so the vertex is where the stage is now.
  if (!RealTimeGetAllPositions()) return false;
  b.X.push_back(cachedAxis(Axis::X));
  b.Y.push_back(cachedAxis(Axis::Y));
  b.Z.push_back(cachedAxis(Axis::Z));
  b.W.push_back(cachedAxis(Axis::W));
  // The beep confirms to the operator that a vertex was added.
  theOperator().beep();
  return true;
}

QString DigitizeTestPolygonPath() {
  return shellState().ApplicationDirectory + QStringLiteral("TEST3D.DAT");
}

bool DigitizeTestPolygon() {
  const QString title = QStringLiteral("DigitizeTestPolygon");
  const QString path = DigitizeTestPolygonPath();
  std::optional<FieldReader> reader = FieldReader::fromFile(path);
  if (!reader)
    return failWarning(QStringLiteral("Test file ") + path + QStringLiteral(" was not found"),
                       title);
  reader->setSpansLines(true);
  BoundaryPoints read;
  // Values may span lines and are read as X, Y, Z triples; W is set to 0 for each vertex.
  if (reader->nextRow()) {
    while (!reader->atEnd() && read.count() < MaxBoundaryPoints) {
      const std::optional<float> x = reader->readReal();
      const std::optional<float> y = x ? reader->readReal() : std::nullopt;
      const std::optional<float> z = y ? reader->readReal() : std::nullopt;
      // A triple missing any value stops the load with the reader's description of the error, and
      // the boundary is left as it was.
      if (!z) return failError(reader->error().describe(path), title);
      read.X.push_back(*x);
      read.Y.push_back(*y);
      read.Z.push_back(*z);
      read.W.push_back(0.0f);
    }
  }
  // Refused whole rather than cut: a boundary missing its last rows is a
  // different polygon.
  if (read.count() >= MaxBoundaryPoints && !reader->atEndOfValues())
    return failWarning(QStringLiteral("Test file ") + path + QStringLiteral(" holds more than ") +
                           plainForm(MaxBoundaryPoints) +
                           QStringLiteral(" points, the most a boundary can have. It was not "
                                          "loaded."),
                       title);
  // The boundary is replaced only after the whole file has been read.
  generatorState().Boundary = std::move(read);
  return true;
}

// Fits a plane through the boundary and keeps it in the state. Returns the standard-deviation
// report and the tilt report, joined by CRLF.
std::optional<QString> DigitizeCalculateSDTilt() {
  const BoundaryPoints& b = generatorState().Boundary;
  const std::optional<PlaneFit> fit = Plan3dCalculate(b.X, b.Y, b.Z);
  if (!fit) return std::nullopt;
  generatorState().Plane = fit->c;
  return Plan3dCalculateSD(b.X, b.Y, b.Z, fit->c, fit->determinant) + QStringLiteral("\r\n") +
         Plan3dCalculateTilt(fit->c);
}

std::optional<PolygonCount> DigitizeCalculatePoints() {
  // Saving a polygon grid fills the bounding box and step counts that DigitizeCalculate reads, so
  // it must run first.
  if (!DigitizeSaveGrid(GridKind::Polygon)) return std::nullopt;
  GeneratorSink sink;
  const std::optional<int> count = DigitizeCalculate(GridKind::Polygon, sink);
  if (!count) return std::nullopt;
  const std::optional<QString> report = DigitizeCalculateSDTilt();
  if (!report) return std::nullopt;
  return PolygonCount{*count, *report};
}

std::optional<std::vector<BoundaryListEntry>> DigitizeBoundaryList() {
  const std::optional<std::vector<PositionSample>> samples = PositionGetBoundarySamples();
  if (!samples) return std::nullopt;
  std::vector<BoundaryListEntry> list;
  for (const PositionSample& s : *samples) {
    // Each label is the type abbreviation, the number right-justified to 4, "Fid", the fiducial
    // set right-justified to 2, then the name; the row is kept with it for selection.
    list.push_back({sampleTypeAbbreviation(s.Type) + QLatin1Char(' ') +
                        plainForm(s.Number).rightJustified(4) + QStringLiteral(" Fid ") +
                        plainForm(s.FiducialSet).rightJustified(2) + QLatin1Char(' ') + s.Name,
                    s.Row});
  }
  return list;
}

bool DigitizeImportPolygonLoad(int16_t row) {
  BoundaryPoints read;
  // The state's boundary is replaced only when the read succeeds.
  if (!PositionDigitize(BoundaryMode::Read, row, read)) return false;
  generatorState().Boundary = std::move(read);
  return true;
}

// ---- traverse ----

TraverseReadout DigitizeUpdateTraverse(const TraverseParameters& t) {
  TraverseReadout out;
  const float dx = t.Stop[0] - t.Start[0];
  const float dy = t.Stop[1] - t.Start[1];
  const float dz = t.Stop[2] - t.Start[2];
  out.Distance = std::sqrt(dx * dx + dy * dy + dz * dz);
  out.Microns = out.Distance * micronsPerUnit(Axis::X);
  out.Points = t.Points;
  out.Step = t.Step;
  if (t.StepMode) {
    if (t.Step != 0.0f) {
      const float steps = out.Microns / t.Step;
      const float whole = std::trunc(steps);
      out.Points = std::fabs(whole) < 1e9f ? static_cast<int>(whole) + 1 : 0;
      out.Fraction = steps - whole;
    }
  } else if (t.Points > 1) {
    out.Step = out.Microns / static_cast<float>(t.Points - 1);
    out.Fraction =
        out.Step != 0.0f ? out.Microns / out.Step - static_cast<float>(t.Points - 1) : 0.0f;
  }
  out.MicronsRemaining = out.Fraction * out.Step;
  // The spacing actually stored, because the increments divide the whole length by points − 1
  // rather than using the typed step.
  if (out.Points > 1) out.StoredSpacing = out.Microns / static_cast<float>(out.Points - 1);
  return out;
}

bool DigitizeSaveTraverse() {
  const QString title = QStringLiteral("DigitizeSaveTraverse");
  TraverseParameters& t = generatorState().Traverse;
  const TraverseReadout readout = DigitizeUpdateTraverse(t);
  if (!(readout.Distance > 0.0f))
    return failWarning(QStringLiteral("Traverse is zero distance in length"), title);
  if (readout.Points < 2)
    return failWarning(QStringLiteral("Must have at least two points in a traverse"), title);
  t.Points = readout.Points;
  t.Step = readout.Step;
  const auto intervals = static_cast<float>(t.Points - 1);
  // Only X, Y and Z get increments; W stays at the start value along the whole traverse.
  for (int i = 0; i < 3; ++i) {
    const size_t k = static_cast<size_t>(i);
    t.Increment[k] = (t.Stop[k] - t.Start[k]) / intervals;
  }
  // Checked separately because a very small distance spread over many points can divide to zero in
  // float.
  if (t.Increment[0] == 0.0f && t.Increment[1] == 0.0f && t.Increment[2] == 0.0f)
    return failWarning(QStringLiteral("Traverse is zero distance in length"), title);
  return true;
}

// Points are built by repeated addition from the start, so the last one reaches Stop only within
// float rounding.
std::optional<int> DigitizeLinearTraverse(GeneratorSink& sink) {
  const TraverseParameters& t = generatorState().Traverse;
  PointFlow flow(sink, kDigitizing, t.Points);
  if (!flow.start()) return std::nullopt;
  StagePoint p;
  p.X = t.Start[0];
  p.Y = t.Start[1];
  p.Z = t.Start[2];
  p.W = t.Start[3];
  int accepted = 0;
  for (int i = 1; i <= t.Points; ++i) {
    const PointFlow::Next next = flow.before();
    if (next == PointFlow::Next::Failed) return std::nullopt;
    if (next == PointFlow::Next::Cancelled) return accepted;
    if (!flow.accept(p)) return std::nullopt;
    ++accepted;
    p.X += t.Increment[0];
    p.Y += t.Increment[1];
    p.Z += t.Increment[2];
  }
  if (!flow.flush()) return std::nullopt;
  return accepted;
}

// ---- cluster ----

bool DigitizeClusterSave(const ClusterParameters& c) {
  const QString title = QStringLiteral("DigitizeCluster");
  // Every range must pass before the state takes the parameters; on the first failure the state
  // keeps its old ones.
  if (c.Points < 1 || c.Points > 10000)
    return failWarning(
        QStringLiteral("Number of Cluster Points are out of range (must be between 1 and 10000)"),
        title);
  if (!(c.MinimumDistance >= 0.01f && c.MinimumDistance <= 1000.0f))
    return failWarning(QStringLiteral("Cluster Minimum Distance is out of range (must be between "
                                      "0.01 and 1000)"),
                       title);
  if (c.BoundaryPoints < 3 || c.BoundaryPoints > 1000)
    return failWarning(
        QStringLiteral("Number of Boundary Points are out of range (must be between 3 and 1000)"),
        title);
  if (!(c.Diameter >= 0.1f && c.Diameter <= 10000.0f))
    return failWarning(QStringLiteral("Diameter of Cluster is out of range (must be between 0.1 "
                                      "and 10,000 microns)"),
                       title);
  if (!(c.Width >= 0.1f && c.Width <= 10000.0f))
    return failWarning(QStringLiteral("Width of Cluster is out of range (must be between 0.1 and "
                                      "10,000 microns)"),
                       title);
  generatorState().Cluster = c;
  return true;
}

// Outline offsets are in microns and are converted to stage units per axis. A square gives its
// four corners at ± half the width. A circle gives BoundaryPoints vertices at angles 2πi/n for i =
// 1..n, with sin for X and cos for Y, so the last vertex sits straight above the centre along Y.
BoundaryPoints DigitizeClusterBoundary(const ClusterParameters& c, float centreX, float centreY,
                                       float z, float w) {
  const float uX = micronsPerUnit(Axis::X);
  const float uY = micronsPerUnit(Axis::Y);
  BoundaryPoints b;
  const auto add = [&](float ox, float oy) {
    b.X.push_back(centreX + ox / uX);
    b.Y.push_back(centreY + oy / uY);
    b.Z.push_back(z);
    b.W.push_back(w);
  };
  if (c.Square) {
    const float h = c.Width / 2.0f;
    add(h, h);
    add(h, -h);
    add(-h, -h);
    add(-h, h);
  } else {
    const float r = c.Diameter / 2.0f;
    for (int i = 1; i <= c.BoundaryPoints; ++i) {
      const float a = (6.28318f / static_cast<float>(c.BoundaryPoints)) * static_cast<float>(i);
      add(std::sin(a) * r, std::cos(a) * r);
    }
  }
  return b;
}

std::optional<int> DigitizeClusterCalculate(GeneratorSink& sink) {
  GeneratorState& state = generatorState();
  const ClusterParameters c = state.Cluster;
  // Refreshes the positions: the cluster is centred on the current X, Y, and every point takes the
  // current Z and W.
  if (!RealTimeGetAllPositions()) return std::nullopt;
  const float cx = cachedAxis(Axis::X);
  const float cy = cachedAxis(Axis::Y);
  const float z0 = cachedAxis(Axis::Z);
  const float w0 = cachedAxis(Axis::W);
  const float uX = micronsPerUnit(Axis::X);
  const float uY = micronsPerUnit(Axis::Y);

  // A preview records its draws; storing the same cluster replays them.
  std::vector<double> replay;
  std::vector<double>* record = nullptr;
  if (sink.Mode == GenerateMode::Preview) {
    state.PreviewCluster = c;
    state.PreviewDraws.clear();
    record = &state.PreviewDraws;
  } else if (sink.Mode == GenerateMode::Store) {
    // A store replays the preview's draws only when its parameters equal the previewed ones, so
    // the stored cluster matches what was shown. Either way, the preview record is cleared, and
    // the copy in replay is unaffected.
    if (state.PreviewCluster && *state.PreviewCluster == c) replay = state.PreviewDraws;
    state.PreviewCluster.reset();
    state.PreviewDraws.clear();
  }
  // An empty replay means live draws from the process-wide generator.
  ClusterDraws draws(replay.empty() ? nullptr : &replay, record);

  // A new cluster keeps its distance from its own points only.
  state.ClusterX.clear();
  state.ClusterY.clear();
  PointFlow flow(sink, kDigitizingCluster, c.Points);
  if (!flow.start()) return std::nullopt;
  int accepted = 0;
  for (int i = 1; i <= c.Points; ++i) {
    const PointFlow::Next next = flow.before();
    if (next == PointFlow::Next::Failed) return std::nullopt;
    if (next == PointFlow::Next::Cancelled) return accepted;
    std::optional<StagePoint> p = DigitizeClusterRandom(c, cx, cy, uX, uY, draws);
    // Reaching this means the cluster is too dense for its parameters.
    if (!p) {
      // The points before it are stored first.
      if (flow.flush()) (void)clusterTooDense();
      return std::nullopt;
    }
    state.ClusterX.push_back(p->X);
    state.ClusterY.push_back(p->Y);
    p->Z = z0;
    p->W = w0;
    if (!flow.accept(*p)) return std::nullopt;
    ++accepted;
  }
  if (!flow.flush()) return std::nullopt;
  // The outline is saved only when storing with SaveBoundary set, after all the points were
  // stored, and it replaces the sample's boundary.
  if (sink.Mode == GenerateMode::Store && c.SaveBoundary) {
    BoundaryPoints outline = DigitizeClusterBoundary(c, cx, cy, z0, w0);
    if (!PositionDigitize(BoundaryMode::Replace, sink.Row, outline)) return std::nullopt;
  }
  return accepted;
}

// ---- the whole run ----

namespace {

// The generator's one loop over the sink; nullopt after its message.
std::optional<int> runGenerator(Generator generator, GeneratorSink& sink) {
  switch (generator) {
    case Generator::RectangularGrid:
      return DigitizeCalculate(GridKind::Rectangular, sink);
    case Generator::PolygonGrid:
      return DigitizeCalculate(GridKind::Polygon, sink);
    case Generator::Traverse:
      return DigitizeLinearTraverse(sink);
    case Generator::Cluster:
      return DigitizeClusterCalculate(sink);
  }
  // Reached only for a value outside the enumeration.
  return std::nullopt;
}

}  // namespace

bool DigitizeGenerate(Generator generator, int16_t row, const DigitizeModel& digitize,
                      SampleWindowModel& automate) {
  if (generator == Generator::PolygonGrid) {
    // The polygon's outline is stored with its sample before its points.
    BoundaryPoints boundary = generatorState().Boundary;
    if (boundary.count() < 3)
      return failWarning(QStringLiteral("You must have at least 3 points to define a polygon"),
                         QStringLiteral("DigitizeGrid"));
    if (!PositionDigitize(BoundaryMode::Replace, row, boundary)) return false;
  }
  GeneratorSink sink = storeSink(row, digitize, automate);
  const std::optional<int> accepted = runGenerator(generator, sink);
  // A generation that stored nothing leaves the beam centre where it was.
  if (sink.Stored > 0 && !DigitizeUpdateForBeamDeflection(row, automate)) return false;
  // A cancelled generation still counts as success here; only failures return false.
  return accepted.has_value();
}

std::optional<std::vector<StagePoint>> DigitizePreview(Generator generator) {
  GeneratorSink sink;
  sink.Mode = GenerateMode::Preview;
  if (!runGenerator(generator, sink)) return std::nullopt;
  // The collected points carry the sink's default grain number and autofocus values.
  return std::move(sink.Points);
}

}  // namespace zalto
