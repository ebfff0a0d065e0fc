#pragma once
// The position files' commands: "Export Selected Samples", "Import from
// ASCII File" and "Load Custom Position Format #1", over the formats of
// exchange/positionformats.h.
//
// Every file is written through a temporary file renamed into place once the
// whole text stands, so a refused, cancelled or failed command leaves an
// existing file as it was.

#include <QString>
#include <functional>
#include <optional>

#include "exchange/positionformats.h"
#include "positiondb/samplewindow.h"
#include "transform/trans3d.h"

namespace zalto {

// Picks a file: mode and type as IOGetFileName takes them. nullopt when the
// operator cancelled (or the pick was refused with its warning).
using FilePicker = std::function<std::optional<QString>(int mode, const QString& type)>;
// The position files' file dialog, no proposed name: IOGetFileName, except
// that mode 1 (save, asking before overwriting) leaves an existing file to
// the rename that replaces it once the new content is written.
std::optional<QString> PositionFileDialog(int mode, const QString& type);
// PositionFileDialog as a FilePicker.
FilePicker defaultFilePicker();

// Asks whether to transform through the file's fiducials and, on Yes, finds
// them on the stage (FiducialLoad).
using FiducialLoader =
    std::function<std::optional<Trans3dTransform>(PositionSample&, FiducialPoints&)>;

// "Export Selected Samples": the list and its selection checked first, then a
// save dialog for .POS or .CSV files, then the export the extension chooses
// under the status window.
[[nodiscard]] bool AutomateExportFile(SampleWindowModel& window,
                                      const FilePicker& pick = defaultFilePicker());
// Writes the selected samples to a .POS file.
[[nodiscard]] bool AutomateExportPositions(const QString& path, SampleWindowModel& window);
// Writes the selected samples' points to a CSV file.
[[nodiscard]] bool AutomateExportCsv(const QString& path, SampleWindowModel& window);

// "Import from ASCII File": the offer to empty the list first, an open
// dialog, then the import under the status window.
[[nodiscard]] bool AutomateImportFile(SampleWindowModel& window,
                                      const FilePicker& pick = defaultFilePicker(),
                                      const FiducialLoader& load = {});
// Reads a .POS file into new samples. An empty loader is FiducialLoad.
[[nodiscard]] bool AutomateImportPositions(const QString& path, SampleWindowModel& window,
                                           const FiducialLoader& load = {});

// "Load Custom Position Format #1": an open dialog for the .LEP file, a save
// dialog for the .POS file, the conversion.
[[nodiscard]] bool AutomateCustomFormat1Load(const FilePicker& pick = defaultFilePicker());
[[nodiscard]] bool AutomateCustomFormat1Input(const QString& inputPath, const QString& outputPath);

// Whether two names reach the same file (canonical paths; a file not yet
// there by its folder's canonical path and its name).
bool sameFile(const QString& a, const QString& b);

}  // namespace zalto
