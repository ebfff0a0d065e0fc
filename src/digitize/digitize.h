#pragma once
// Digitizing sample positions: creating standards, unknowns and wavescans
// with the current conditions and setups, and adding the current stage
// position as a point of the selected sample ("Random Point"), after which
// the sample's beam centre is the centre of its points.
//
// Everything here works on two models: DigitizeModel (what the Digitize
// Sample Positions window shows) and the Automate window's SampleWindowModel
// (its sample list and point grid). The windows only render them; the
// generators, image digitizing and the position-file import call the same
// procedures. The position operations open and close the database per call,
// so no question is asked and no instrument read while the file is open.
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "positiondb/samplewindow.h"
#include "positiondb/standards.h"

namespace zalto {

struct DigitizeModel {
  // The type option chosen: SampleTypeStandard, SampleTypeUnknown or
  // SampleTypeWavescan.
  int16_t Type = SampleTypeStandard;
  // The run's standards, sorted by text; Data is the 1-based index into the
  // run's standards.
  std::vector<StandardListEntry> Standards;
  int SelectedStandard = -1;  // index into Standards; -1 for none
  QString SampleName;
  QString SampleDescription;
  // The grain number label as it stands (an integer as text; "1" for a new
  // sample).
  QString Grain = QStringLiteral("1");
  bool AutoFocus = false;
  // The current fiducial set new samples take. The fiducial subsystem owns
  // it; whoever drives these procedures keeps this copy current.
  int16_t FiducialSet = 0;
  // The fiducial/setup label under the type options.
  QString LabelFiducialSetup;
  // Enables that follow the type option and the instrument.
  bool StandardListEnabled = true;
  bool CreateEnabled = false;  // "Create New Unknown or Wavescan" and the boxes
  bool PolygonGridEnabled = false;
  bool AutoFocusEnabled = false;
};

// The caption, help key and explanatory text of the window.
inline const QString DigitizeCaption = QStringLiteral("Digitize Sample Positions");
inline const QString DigitizeHelpKey = QStringLiteral("FormDIGITIZE");
QString digitizeExplanation();

// Opening the window: the type option of the Automate window chosen, the
// standard list filled, the Automate window's selected sample (if any) taken
// as the one to digitize into, and the enables from the stage and settings.
[[nodiscard]] bool DigitizeLoad(DigitizeModel& digitize, SampleWindowModel& automate,
                                PositionSample& sample);

// What choosing a type option does (the Automate window follows it).
[[nodiscard]] bool DigitizeChooseType(int16_t type, DigitizeModel& digitize,
                                      SampleWindowModel& automate);

// The fiducial set, sample setup, file setup and multiple setups new
// samples take, as the label under the type options reads.
void DigitizeLoadFiducialSetupNumber(DigitizeModel& digitize);

// Creates a sample of the chosen type with the current conditions, setups,
// fiducial set, stage position and magnification. A standard that already has
// a position sample is selected instead and nothing is created. point gets
// the stage position the sample was created at.
[[nodiscard]] bool DigitizeNewSample(DigitizeModel& digitize, SampleWindowModel& automate,
                                     PositionSample& sample, StagePoint& point);

// The position sample of the standard numbered number: shown and selected
// alone in the Automate window's standards, the grain label from its last
// point. Its row, 0 when the standard has none.
[[nodiscard]] std::optional<int16_t> DigitizeNewStandard(int16_t number, DigitizeModel& digitize,
                                                         SampleWindowModel& automate,
                                                         PositionSample& sample);

// The row of a sample list's selected sample (the current entry when it is
// selected, else the first selected in list order), or the warning titled
// "DigitizeCheckSample" that fits the list and the type option shown.
[[nodiscard]] std::optional<int16_t> DigitizeSelectedSample(const SampleListModel& list,
                                                            int16_t type);
// DigitizeSelectedSample over the Automate list with the window's type.
[[nodiscard]] std::optional<int16_t> DigitizeCheckSample(const DigitizeModel& digitize,
                                                         const SampleWindowModel& automate);

// DigitizeCheckSample, then (when the sample already has points) whether
// the operator wants to append to it: No is a failure.
[[nodiscard]] std::optional<int16_t> DigitizeCheckPositions(const DigitizeModel& digitize,
                                                            const SampleWindowModel& automate);

// "Random Point": the current stage position stored as the next point of
// the selected sample with the grain number and autofocus flag, then the
// sample's beam centre recomputed.
[[nodiscard]] bool DigitizeRandomPosition(DigitizeModel& digitize, SampleWindowModel& automate);

// Stores point as the next point of the sample at row (numbered after the
// sample's stored points) and, once stored, shows it in the Automate grid.
// A refused point leaves the grid and the numbering as they were. The number
// given, or nullopt.
[[nodiscard]] std::optional<int16_t> DigitizeAddPosition(const StagePoint& point, int16_t row,
                                                         SampleWindowModel& automate);

// Appends a row for a stored point to the grid.
void DigitizeLoadPosition(int16_t number, const StagePoint& point, PointGridModel& grid);

// The sample's beam centre X, Y from the extents of its stored points (left
// as it is when it has none), Z and W from the stage, the magnification from
// the instrument. The Automate window's beam centre follows when it shows
// the sample.
[[nodiscard]] bool DigitizeUpdateForBeamDeflection(int16_t row, SampleWindowModel& automate);

// The grain label rounded to the nearest integer, a half to the even one.
int16_t digitizeGrainNumber(const DigitizeModel& digitize);
// "Increment Grain".
void DigitizeIncrementGrain(DigitizeModel& digitize);

}  // namespace zalto
