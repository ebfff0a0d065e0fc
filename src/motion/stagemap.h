#pragma once
// The stage map: a picture of the sample holder laid over a stage rectangle.
// The window's client area is the map: its left edge is Xmin, its right edge
// Xmax, its bottom edge Ymin and its top edge Ymax (stage Y grows upwards,
// window y downwards). The conversions here are pure; the window sizes its
// client area to the map's aspect ratio and scales the picture into it, so
// the picture and the conversion always agree.
//
// A click moves X and Y through the move request like any stage move; Z and
// W stay where they are. The marker timer converts the last known position
// only; it never asks the instrument.

#include <QByteArray>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace zalto {

// One configured map: the stage coordinates of the picture's edges.
struct StageMapRect {
  float Xmin = 0.0f;
  float Xmax = 0.0f;
  float Ymin = 0.0f;
  float Ymax = 0.0f;
};

// A point in either frame: window x, y or stage X, Y.
struct StageMapPoint {
  float x = 0.0f;
  float y = 0.0f;
};

// The two conversion modes, numbered as the system numbers them.
enum class StageMapMode : int { WindowToStage = 1, StageToWindow = 2 };

// Mode 1: stage X = Xmin + x / W x (Xmax - Xmin), stage Y = Ymin + (H - y) /
// H x (Ymax - Ymin). Mode 2 the reverse. width and height are the client
// area's; nullopt when either is not above 0 (a minimised window) or the map
// has no extent along an axis.
std::optional<StageMapPoint> MoveStageMapConvert(StageMapMode mode, StageMapPoint from,
                                                 const StageMapRect& map, float width,
                                                 float height);

// Map i (1 to StageBitMapCount) from the settings; nullopt outside the range.
std::optional<StageMapRect> MoveStageMapRect(int map);

// The client height for a client width in the map's aspect ratio (absolute
// spans, so inverted maps work); 0 for a map without extent.
int MoveStageMapHeight(const StageMapRect& map, int width);

// The picture area a map is shown in: the largest rectangle in the map's
// aspect ratio inside the picture's own size (a square of
// StageMapDefaultSide when the picture has none), enlarged until its longer
// side is at least StageMapMinimumSide, then reduced to fit room whole. An
// empty size for a map without extent or an empty room.
inline constexpr int StageMapDefaultSide = 640;
inline constexpr int StageMapMinimumSide = 320;
QSize MoveStageMapSize(const StageMapRect& map, QSize picture, QSize room);

// Checks map i before it is shown: a map whose Xmin equals Xmax or Ymin
// equals Ymax is refused, and so is a file name that is not a plain name in
// the application directory (a folder separator or ".."). Each refusal is a
// warning box titled "MoveLoadStageMap"; returns the picture's full path.
[[nodiscard]] std::optional<QString> MoveStageMapCheck(int map);

// Reads and converts the picture of map i to SVG text; a warning box titled
// "MoveLoadStageMap" names the file and the reason when it cannot. The
// metafile library runs in a child process of its own (the converter),
// never inside the program: a picture that crashes it, makes it hang or
// makes it write too much costs that child only, and the map window keeps
// the picture it has.
[[nodiscard]] std::optional<QByteArray> MoveStageMapPicture(const QString& path);

// The converter and its limits. Program is the helper built with the
// program and installed beside it (its name is MetafileConverterName); it
// reads a metafile on its standard input and writes the SVG on its standard
// output, or the reason on its standard error with exit code 1.
inline constexpr const char* MetafileConverterName = "zalto-metafile-svg";
struct MetafileConverter {
  QString Program;  // empty: MetafileConverterName beside the running program
  int TimeoutMs = 10000;
  qint64 MemoryBytes = 512LL * 1024 * 1024;
  qint64 OutputBytes = 32LL * 1024 * 1024;
};
MetafileConverter& metafileConverter();
void resetMetafileConverter();

// Whether a click may move the stage: not while a move, an automation or a
// grid-minerals run is in progress.
bool MoveStageMapClickAllowed();

// MoveLoadCurrent, X and Y flagged with the targets, MoveStartMove with the
// current QuietMove. Z and W keep the positions just read.
[[nodiscard]] bool MoveStageMapMove(float stageX, float stageY);

// Where the marker goes: the last known X, Y (MotorPosition) converted with
// mode 2; nullopt without X and Y motors or without a client area.
std::optional<StageMapPoint> MoveStageMapMarker(const StageMapRect& map, float width, float height);

// The stored work drawn over the map.
enum class StageMapMarkKind { SamplePoint, ShownSamplePoint, FiducialMark };
struct StageMapMark {
  float X = 0.0f;
  float Y = 0.0f;
  StageMapMarkKind Kind = StageMapMarkKind::SamplePoint;
};

// What the map asks of the windows above it: SelectedSamplePoints gives the
// points of the samples selected in the Automate window, the shown sample's
// marked as such (app/ui/windowwiring.h installs it); empty hooks give
// nothing.
struct StageMapHooks {
  std::function<std::vector<StageMapMark>()> SelectedSamplePoints;
};
StageMapHooks& stageMapHooks();
void resetStageMapHooks();

}  // namespace zalto
