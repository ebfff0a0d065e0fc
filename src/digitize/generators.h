#pragma once
// The point generators of the Digitize window: a rectangular grid between two
// corners, a grid clipped to a polygon outline (Z from the outline's average
// or from the plane fitted through it), a linear traverse between two end
// points and a cluster of random points around the stage position, at least a
// minimum distance apart.
//
// Every generator runs one code path whatever is done with the points it
// accepts (GeneratorSink): counted ("Calculate Number Of Points"), collected
// for a preview, or stored into a sample. A preview is therefore exactly
// what OK stores; a cluster preview records its random draws, and OK replays
// them while the cluster's values are unchanged.
//
// Stored points go to the position database in chunks, each the points
// accepted in about 100 ms of work (PositionAddPositions: one open and one
// transaction per chunk). Between
// chunks the progress text is shown in the Automation Status window and the
// events are handled, so its Cancel is answered; a cancel stops without
// failure and the points stored before it stay. The Automate window is hidden
// while points are stored and shown again on every way out (GeneratorHooks).
//
// The grid and crossing arithmetic is done in single precision as the stage
// coordinates are kept, so boundary cases fall as they always have.

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "digitize/digitize.h"
#include "positiondb/positionstore.h"
#include "transform/planefit.h"

namespace zalto {

enum class GridKind : int { Rectangular = 1, Polygon = 2 };

// What a generation does with the points it accepts.
enum class GenerateMode : int { Count = 0, Store = 1, Preview = 2 };

// The most points a polygon boundary holds, and the most a grid accepts.
inline constexpr int MaxBoundaryPoints = 32000;
inline constexpr int MaxGridPoints = 6001;
// The most steps along one grid axis.
inline constexpr int MaxGridSteps = 2000;
// Candidates drawn for one cluster point before the cluster is given up.
inline constexpr int MaxClusterCandidates = 20000;

struct GridParameters {
  float StepX = 0.0f;  // microns, kept as absolute values
  float StepY = 0.0f;
  bool UseAveragedZ = false;  // polygon Z from the boundary's average, else the plane
  // X, Y, Z, W. A polygon grid's corners are the boundary's bounding box.
  std::array<float, 4> Start{};
  std::array<float, 4> Stop{};
  int StepsX = 0;
  int StepsY = 0;
  float IncrementX = 0.0f;  // stage units
  float IncrementY = 0.0f;
};

struct TraverseParameters {
  std::array<float, 4> Start{};
  std::array<float, 4> Stop{};
  int Points = 0;
  float Step = 0.0f;      // microns
  bool StepMode = false;  // "Use Step Size In Microns Per Step" chosen
  std::array<float, 3> Increment{};
};

struct ClusterParameters {
  int Points = 50;
  float MinimumDistance = 5.0f;  // microns
  int BoundaryPoints = 50;
  float Diameter = 200.0f;  // microns
  float Width = 200.0f;     // microns
  bool Square = false;
  bool SaveBoundary = true;
  friend bool operator==(const ClusterParameters&, const ClusterParameters&) = default;
};

// What the generators need from the windows above them: the Automate window
// hidden while points are stored and shown again afterwards (installed by
// app/ui/windowwiring.h).
struct GeneratorHooks {
  std::function<void()> HideAutomate;
  std::function<void()> ShowAutomate;
};

struct GeneratorState {
  GridParameters Grid;
  BoundaryPoints Boundary;    // the polygon outline, in order
  PlaneCoefficients Plane{};  // z = c1 + c2 x + c3 y through the boundary
  float ExteriorX = 0.0f;     // a point certainly outside the polygon
  float ExteriorY = 0.0f;
  TraverseParameters Traverse;
  ClusterParameters Cluster;
  // The points accepted so far in the running cluster.
  std::vector<float> ClusterX;
  std::vector<float> ClusterY;
  // The random draws of the last cluster preview and the values it was drawn
  // with; OK replays them while the values are the same.
  std::optional<ClusterParameters> PreviewCluster;
  std::vector<double> PreviewDraws;
  GeneratorHooks Hooks;
};

GeneratorState& generatorState();
void resetGeneratorState();

// Where the accepted points go.
struct GeneratorSink {
  GenerateMode Mode = GenerateMode::Count;
  // Store: the sample row, and the Automate window's model whose grid shows
  // the points once they are stored (may be null).
  int16_t Row = 0;
  SampleWindowModel* Automate = nullptr;
  // The grain number and autofocus flag every point gets.
  int16_t GrainNumber = 1;
  int16_t AutoFocus = 0;

  // Preview: the accepted points in visiting order.
  std::vector<StagePoint> Points;
  int Stored = 0;          // points stored so far
  bool Cancelled = false;  // stopped by the status window's Cancel
};

// A sink that stores into row with the Digitize window's grain and autofocus.
GeneratorSink storeSink(int16_t row, const DigitizeModel& digitize, SampleWindowModel& automate);

// ---- grids ----

// Validates the grid's values (the rectangular window's corners and steps,
// or the boundary's bounding box for a polygon) and works out the step
// counts and increments; many points are asked about (No is the default).
[[nodiscard]] bool DigitizeSaveGrid(GridKind kind);

// Walks the grid in serpentine order and hands every accepted point to
// sink; the number of points accepted, nullopt on a failure (points stored
// before it stay). A cancel ends it early without failure.
[[nodiscard]] std::optional<int> DigitizeCalculate(GridKind kind, GeneratorSink& sink);

// Min X, max X, min Y, max Y of the polygon boundary.
struct BoundaryExtent {
  float MinX = 0.0f, MaxX = 0.0f, MinY = 0.0f, MaxY = 0.0f;
};
BoundaryExtent DigitizeGetMinMax(const BoundaryPoints& boundary);

// A point certainly outside the boundary.
std::array<float, 2> Plan3dGetExteriorPoints(const BoundaryPoints& boundary);

// Whether segment (x1, y1)-(x2, y2) crosses segment (x3, y3)-(x4, y4), both
// half-open at their second end, in single precision.
bool Plan3dCRS(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4);

// Whether (x, y) lies outside the boundary: the segment to the exterior
// point crosses its edges an even number of times. Fewer than 3 points is a
// failure.
[[nodiscard]] std::optional<bool> Plan3dIsOutSide(float x, float y, const BoundaryPoints& boundary,
                                                  float exteriorX, float exteriorY);

// The count of points a grid would accept, as the step-box readouts show
// them: 1 + |distance| / increment rounded, empty when the step or the
// distance is 0.
struct GridReadout {
  QString PointsX, PointsY, Total;
  // Set when a step below 0.01 microns was seen.
  bool StepTooSmall = false;
};
GridReadout DigitizeUpdateGrid(GridKind kind, float startX, float startY, float stopX, float stopY,
                               float stepX, float stepY);

// "Grid step size in microns is too small" when a step is below 0.01 (and
// not both are 0); false after the warning.
[[nodiscard]] bool DigitizeCheckGridSteps(float stepX, float stepY);

// ---- polygon boundary ----

// Appends the current stage position to the boundary (nothing when it is
// full) and beeps.
[[nodiscard]] bool DigitizeAddPolygonPosition();
// The boundary from TEST3D.DAT in the application directory: X Y Z records.
[[nodiscard]] bool DigitizeTestPolygon();
QString DigitizeTestPolygonPath();
// The plane fit and tilt reports of the boundary, CR LF between them; empty
// after a refused fit.
[[nodiscard]] std::optional<QString> DigitizeCalculateSDTilt();
// "Calculate Number Of Points In Polygon >": validates as OK does and counts.
struct PolygonCount {
  int Points = 0;
  QString Report;
};
[[nodiscard]] std::optional<PolygonCount> DigitizeCalculatePoints();

// The samples that have a boundary, for "Load Existing Polygon Boundary Data".
struct BoundaryListEntry {
  QString Text;
  int16_t Row = 0;
};
[[nodiscard]] std::optional<std::vector<BoundaryListEntry>> DigitizeBoundaryList();
// Loads a sample's boundary into the polygon boundary.
[[nodiscard]] bool DigitizeImportPolygonLoad(int16_t row);

// ---- traverse ----

// The readouts of the traverse window after any change.
struct TraverseReadout {
  float Distance = 0.0f;  // stage units
  float Microns = 0.0f;
  int Points = 0;
  float Step = 0.0f;
  float Fraction = 0.0f;
  float MicronsRemaining = 0.0f;
  // The spacing the points are stored at: the traverse is divided evenly
  // between its end points, so a step that does not divide it is widened.
  float StoredSpacing = 0.0f;  // microns
};
TraverseReadout DigitizeUpdateTraverse(const TraverseParameters& traverse);

// Validates the traverse (length, point count) and works out the increments.
[[nodiscard]] bool DigitizeSaveTraverse();
// The traverse's points handed to sink; nullopt on a failure.
[[nodiscard]] std::optional<int> DigitizeLinearTraverse(GeneratorSink& sink);

// ---- cluster ----

// Checks the cluster's values against their ranges.
[[nodiscard]] bool DigitizeClusterSave(const ClusterParameters& cluster);
// The cluster around the current stage position handed to sink; with
// SaveBoundary the outline is stored after the points. nullopt on a failure.
[[nodiscard]] std::optional<int> DigitizeClusterCalculate(GeneratorSink& sink);
// The cluster outline about (centreX, centreY), X, Y offsets in stage units.
BoundaryPoints DigitizeClusterBoundary(const ClusterParameters& cluster, float centreX,
                                       float centreY, float z, float w);

// ---- the whole run from the Digitize window ----

// Stores a generator's points into the sample at row with the progress
// display, then recomputes the beam centre when a point was stored. A polygon
// grid replaces the sample's boundary first.
enum class Generator : int { RectangularGrid = 1, PolygonGrid = 2, Traverse = 3, Cluster = 4 };
[[nodiscard]] bool DigitizeGenerate(Generator generator, int16_t row, const DigitizeModel& digitize,
                                    SampleWindowModel& automate);

// The points a generator would store, for a preview; nothing is stored.
[[nodiscard]] std::optional<std::vector<StagePoint>> DigitizePreview(Generator generator);

}  // namespace zalto
