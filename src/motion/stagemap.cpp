/*
 * Converts points between the stage map window and stage coordinates, sizes the map area, checks a
 * configured map and turns its picture file into SVG through a separate converter process, and
 * starts X and Y stage moves from clicks. Each map's rectangle and file come from the settings'
 * StageBitMap arrays; MoveStageMapCheck yields the path that MoveStageMapPicture then reads. The
 * converter limits and the hooks are function-local singletons with reset functions. A click goes
 * through MoveLoadCurrent and then MoveStartMove, so every motor other than X and Y keeps its
 * just-read position as its target.
 */
#include "motion/stagemap.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "base/appdir.h"
#include "base/failure.h"
#include "base/numberforms.h"
#include "base/processrun.h"
#include "base/processstate.h"
#include "base/runflags.h"
#include "base/settingvalues.h"
#include "base/underway.h"
#include "config/motorlayout.h"
#include "instrument/instrumentstate.h"
#include "motion/moveengine.h"

namespace zalto {

namespace {

// Every warning box raised in this file carries this title, whichever step refused.
const QString LoadTitle = QStringLiteral("MoveLoadStageMap");

// Larger than any holder picture; a bigger file is not read at all.
constexpr qint64 MaxPictureBytes = 16 * 1024 * 1024;

}  // namespace

std::optional<StageMapPoint> MoveStageMapConvert(StageMapMode mode, StageMapPoint from,
                                                 const StageMapRect& map, float width,
                                                 float height) {
  // Written as negated comparisons so that a NaN width or height is refused as well as zero or a
  // negative one.
  if (!(width > 0.0f) || !(height > 0.0f)) return std::nullopt;
  const float spanX = map.Xmax - map.Xmin;
  const float spanY = map.Ymax - map.Ymin;
  if (spanX == 0.0f || spanY == 0.0f) return std::nullopt;
  // Example: map X 0 to 100, Y 0 to 50, client 200 x 100, click at (50, 25) gives X = 0 + 50/200 x
  // 100 = 25 and Y = 0 + (100 - 25)/100 x 50 = 37.5.
  if (mode == StageMapMode::WindowToStage)
    return StageMapPoint{map.Xmin + from.x / width * spanX,
                         map.Ymin + (height - from.y) / height * spanY};
  // The reverse of the example above: stage (25, 37.5) gives x = 200 x 25/100 = 50 and y = 100 -
  // 100 x 37.5/50 = 25.
  return StageMapPoint{width * (from.x - map.Xmin) / spanX,
                       height - height * (from.y - map.Ymin) / spanY};
}

std::optional<StageMapRect> MoveStageMapRect(int map) {
  const Settings& s = settings();
  // Maps are numbered from 1.
  if (map < 1 || map > s.StageBitMapCount) return std::nullopt;
  const auto i = size_t(map - 1);
  // Each of the four arrays must also hold the entry, so a count larger than the arrays gives
  // nullopt rather than an out-of-range read.
  if (i >= s.StageBitMapXmin.size() || i >= s.StageBitMapXmax.size() ||
      i >= s.StageBitMapYmin.size() || i >= s.StageBitMapYmax.size())
    return std::nullopt;
  return StageMapRect{s.StageBitMapXmin[i], s.StageBitMapXmax[i], s.StageBitMapYmin[i],
                      s.StageBitMapYmax[i]};
}

int MoveStageMapHeight(const StageMapRect& map, int width) {
  const float spanX = std::fabs(map.Xmax - map.Xmin);
  const float spanY = std::fabs(map.Ymax - map.Ymin);
  if (spanX == 0.0f || width <= 0) return 0;
  // Example: spans 100 by 50 and width 400 give 200.
  const float h = float(width) * spanY / spanX;
  // A tiny X span against a large Y span can overflow to infinity; the 1e6 cap keeps lround inside
  // the int range.
  if (!std::isfinite(h)) return 0;
  return int(std::lround(std::min(h, 1.0e6f)));
}

QSize MoveStageMapSize(const StageMapRect& map, QSize picture, QSize room) {
  const double spanX = std::fabs(double(map.Xmax) - double(map.Xmin));
  const double spanY = std::fabs(double(map.Ymax) - double(map.Ymin));
  if (!(spanX > 0.0) || !(spanY > 0.0) || !std::isfinite(spanX) || !std::isfinite(spanY) ||
      room.isEmpty())
    return QSize();
  const double aspect = spanY / spanX;  // height per width
  // The largest width whose height in the map's aspect keeps inside w x h.
  const auto fit = [aspect](double w, double h) { return std::min(w, h / aspect); };
  const QSize own = picture.isEmpty() ? QSize(StageMapDefaultSide, StageMapDefaultSide) : picture;
  // Example: a map 100 wide and 50 high (aspect 0.5) with no picture starts from 640 x 640; fit
  // gives min(640, 1280) = 640, which is already above the minimum; a 500 x 400 room then cuts it
  // to 500, so the result is 500 x 250.
  double width = fit(own.width(), own.height());
  const double longer = std::max(width, width * aspect);
  // Example: a 100 x 100 picture in that aspect gives width 100; its longer side, 100, is below
  // 320, so the width is scaled to 320.
  if (longer < StageMapMinimumSide) width *= StageMapMinimumSide / longer;
  width = std::min(width, fit(room.width(), room.height()));
  // Whole pixels that still fit the room; at least one on either side.
  const int w = std::clamp(int(std::floor(width)), 1, room.width());
  // The height is clamped separately, so rounding in MoveStageMapHeight can never push the result
  // past the room.
  const int h = std::clamp(MoveStageMapHeight(map, w), 1, room.height());
  return QSize(w, h);
}

std::optional<QString> MoveStageMapCheck(int map) {
  const Settings& s = settings();
  const std::optional<StageMapRect> rect = MoveStageMapRect(map);
  // The file list is checked on its own because it can be shorter than the rectangle arrays.
  if (!rect || map > s.StageBitMapFile.size()) {
    (void)failWarning(
        QStringLiteral("Stage Bit Map ") + signBlank(map) + QStringLiteral(" is not configured"),
        LoadTitle);
    return std::nullopt;
  }
  const QString name = s.StageBitMapFile[map - 1];
  // An equal pair would make MoveStageMapConvert return nullopt on every call; refusing here names
  // the file to the operator instead.
  if (rect->Xmin == rect->Xmax || rect->Ymin == rect->Ymax) {
    (void)failWarning(QStringLiteral("Stage Bit Map ") + signBlank(map) +
                          QStringLiteral(" X or Y min and max values are equal for ") + name,
                      LoadTitle);
    return std::nullopt;
  }
  const QString appDir = shellState().ApplicationDirectory;
  // The full path is appDir with the name appended directly, so only a plain name keeps it inside
  // that directory; an empty name is refused too.
  if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
      name.contains(QLatin1String(".."))) {
    (void)failWarning(
        QStringLiteral("Stage Bit Map File ") + name +
            QStringLiteral(" is not a plain file name. Please move the file to the ") + appDir +
            QStringLiteral(" directory and edit the INI entry so that only the "
                           "actual file name is specified."),
        LoadTitle);
    return std::nullopt;
  }
  return appDir + name;
}

std::optional<QByteArray> MoveStageMapPicture(const QString& path) {
  // Shows the warning and yields nullopt, so each refusal below is a single return statement.
  const auto refuse = [&](const QString& why) {
    (void)failWarning(QStringLiteral("Stage Bit Map File ") + path + QStringLiteral(" ") + why,
                      LoadTitle);
    return std::nullopt;
  };
  QFile file(path);
  // isFile also refuses a directory or a missing path before any open is attempted.
  if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
    return refuse(QStringLiteral("was not found"));
  // The size is checked before readAll, so at most MaxPictureBytes (16 MiB) is ever held in
  // memory.
  if (file.size() > MaxPictureBytes) return refuse(QStringLiteral("is too large"));
  const MetafileConverter& converter = metafileConverter();
  ProcessRequest request;
  request.program = converter.Program.isEmpty()
                        ? QDir(QCoreApplication::applicationDirPath())
                              .filePath(QLatin1String(MetafileConverterName))
                        : converter.Program;
  request.input = file.readAll();
  request.timeoutMs = converter.TimeoutMs;
  request.memoryBytes = converter.MemoryBytes;
  request.outputBytes = converter.OutputBytes;
  const ProcessResult result = theProcessRunner().run(request);
  const QString cannot = QStringLiteral("cannot be drawn: ");
  // Only a normal exit falls through to the exit-code and output checks; each other end gets its
  // own message.
  switch (result.end) {
    case ProcessResult::End::NotStarted:
      return refuse(cannot + QStringLiteral("the metafile converter ") + request.program +
                    QStringLiteral(" could not be started (") + result.error + QStringLiteral(")"));
    case ProcessResult::End::Crashed:
      return refuse(cannot + QStringLiteral("the metafile converter stopped abnormally on it"));
    case ProcessResult::End::TimedOut:
      // The limit is stated in seconds: the default 10000 ms is reported as 10.
      return refuse(cannot + QStringLiteral("the metafile converter took longer than ") +
                    plainForm(converter.TimeoutMs / 1000.0) +
                    QStringLiteral(" s on it and was stopped"));
    case ProcessResult::End::OutputTooLong:
      return refuse(cannot + QStringLiteral("its drawing is longer than ") +
                    plainForm(double(converter.OutputBytes) / (1024.0 * 1024.0)) +
                    QStringLiteral(" MB"));
    case ProcessResult::End::Exited:
      break;
  }
  // The converter's standard error, trimmed, is the reason when it gave one; otherwise the exit
  // code is shown.
  if (result.exitCode != 0) {
    const QString why = QString::fromUtf8(result.errors).trimmed();
    return refuse(cannot + (why.isEmpty() ? QStringLiteral("the metafile converter failed (exit "
                                                           "code ") +
                                                plainForm(result.exitCode) + QStringLiteral(")")
                                          : why));
  }
  // An empty drawing is refused even after exit code 0.
  if (result.output.isEmpty())
    return refuse(cannot + QStringLiteral("the metafile converter gave no drawing"));
  return result.output;
}

MetafileConverter& metafileConverter() {
  static MetafileConverter converter;
  return converter;
}

void resetMetafileConverter() { metafileConverter() = MetafileConverter{}; }

// Allowed only when moveOrRunActive reports neither a move nor a run in progress.
bool MoveStageMapClickAllowed() { return !moveOrRunActive(); }

bool MoveStageMapMove(float stageX, float stageY) {
  const MotorLayout layout = MotorLayout::current();
  // With fewer than two stage motors there is no X and Y pair; this returns false without a
  // message.
  if (settings().NumberOfStageMotors < 2) return false;
  // Sets every target to the current position and clears every flag, so only the two flagged below
  // move.
  if (!MoveLoadCurrent()) return false;
  MoveRequest& r = moveRequest();
  const int x = layout.stageMotor(Axis::X);
  const int y = layout.stageMotor(Axis::Y);
  r.MoveTarget[x] = stageX;
  r.MoveFlag[x] = true;
  r.MoveTarget[y] = stageY;
  r.MoveFlag[y] = true;
  return MoveStartMove(runFlags().QuietMove);
}

std::optional<StageMapPoint> MoveStageMapMarker(const StageMapRect& map, float width,
                                                float height) {
  // Uses only the last positions stored in the instrument state and sends nothing to the
  // instrument.
  if (settings().NumberOfStageMotors < 2) return std::nullopt;
  const MotorLayout layout = MotorLayout::current();
  const InstrumentState& st = instrumentState();
  const StageMapPoint stage{st.MotorPosition[layout.stageMotor(Axis::X)],
                            st.MotorPosition[layout.stageMotor(Axis::Y)]};
  return MoveStageMapConvert(StageMapMode::StageToWindow, stage, map, width, height);
}

StageMapHooks& stageMapHooks() {
  static StageMapHooks hooks;
  return hooks;
}

void resetStageMapHooks() { stageMapHooks() = StageMapHooks{}; }
// A namespace-scope object that pairs the hooks' name with their reset function.
const ProcessStateEntry g_processStateEntry{"StageMapHooks", &resetStageMapHooks};

}  // namespace zalto
