#include "automation/positionimportexport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "automation/automate.h"
#include "base/csv.h"
#include "base/eventpump.h"
#include "base/failure.h"
#include "base/filedialogs.h"
#include "base/filewriter.h"
#include "base/numberforms.h"
#include "base/operator.h"
#include "base/seams.h"
#include "base/settingvalues.h"
#include "fiducial/fiducial.h"
#include "fiducial/fiducialtable.h"
#include "instrument/instrumentstate.h"
#include "instrument/lookups.h"
#include "instrument/progressthrottle.h"
#include "instrument/realtime.h"
#include "positiondb/newsample.h"
#include "positiondb/positions.h"

namespace zalto {

namespace {

// Writes bytes through the atomic writer: a failed write keeps the old file.
bool writeWhole(const QString& path, const QByteArray& bytes, const QString& title) {
  if (const std::optional<Error> error = writeFileAtomically(path, bytes))
    return failError(error->description, title);
  return true;
}

std::optional<QByteArray> readWhole(const QString& path, const QString& title) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    (void)failError(file.errorString() + QStringLiteral(": ") + path, title);
    return std::nullopt;
  }
  return file.readAll();
}

void information(const QString& text, const QString& title) {
  (void)theOperator().msgBox(text, Mb::OkOnly | Mb::Information, title);
}

// Runs body under the status window, hidden again whatever happens.
template <typename Body>
bool underStatus(Body&& body) {
  statusShow(QString());
  const bool ok = body();
  statusHide();
  return ok;
}

// The selected entries' rows in list order, after the list checks.
std::optional<std::vector<int16_t>> selectedRows(const SampleWindowModel& window,
                                                 const QString& title) {
  const SampleListModel& list = window.List;
  if (list.Entries.empty()) {
    (void)failWarning(QStringLiteral("No position samples are listed"), title);
    return std::nullopt;
  }
  std::vector<int> selected = list.Selected;
  std::sort(selected.begin(), selected.end());
  std::vector<int16_t> rows;
  for (int i : selected)
    if (i >= 0 && i < static_cast<int>(list.Entries.size()))
      rows.push_back(list.Entries[static_cast<size_t>(i)].Data);
  if (rows.empty()) {
    (void)failWarning(QStringLiteral("No position samples were selected for export to ASCII file"),
                      title);
    return std::nullopt;
  }
  return rows;
}

// Goes through the selected samples, each reloaded into the window, under
// the status text; line is called for each of its grid rows.
template <typename Line>
bool forEachSelectedPoint(const std::vector<int16_t>& rows, SampleWindowModel& window,
                          Line&& line) {
  ProgressThrottle progress;
  for (int16_t row : rows) {
    PositionSample sample;
    if (!PositionGetSampleData(ShowMode::Always, row, sample, window)) return false;
    progress.show(QStringLiteral("Exporting position sample ") + sample.Name +
                  QStringLiteral("..."));
    if (progress.cancelled()) return false;
    for (const PointGridRow& r : window.Grid.Rows) line(sample, r);
  }
  return true;
}

}  // namespace

// ---- export ----

std::optional<QString> PositionFileDialog(int mode, const QString& type) {
  if (mode == 1) return IOGetFileNameToReplace(type, QString());
  return IOGetFileName(mode, type, QString());
}

FilePicker defaultFilePicker() { return PositionFileDialog; }

bool AutomateExportFile(SampleWindowModel& window, const FilePicker& pick) {
  // Nothing to export is found out before any file is chosen or touched.
  if (!selectedRows(window, QStringLiteral("AutomateExportPositions"))) return false;
  const std::optional<QString> path = pick(1, QStringLiteral("POSCSV"));
  if (!path) return false;
  const bool csv = path->endsWith(QStringLiteral(".CSV"), Qt::CaseInsensitive);
  return underStatus([&] {
    return csv ? AutomateExportCsv(*path, window) : AutomateExportPositions(*path, window);
  });
}

bool AutomateExportPositions(const QString& path, SampleWindowModel& window) {
  const QString title = QStringLiteral("AutomateExportPositions");
  const std::optional<std::vector<int16_t>> rows = selectedRows(window, title);
  if (!rows) return false;

  // The file carries the first sample's marks: samples of other sets would
  // be moved through the wrong frame by a transforming import.
  std::vector<int16_t> sets;
  for (int16_t row : *rows) {
    PositionSample s;
    if (!PositionGetSample(row, s)) return false;
    sets.push_back(s.FiducialSet);
  }
  if (std::any_of(sets.begin(), sets.end(), [&](int16_t s) { return s != sets.front(); })) {
    const int answer = theOperator().msgBox(
        QStringLiteral("The selected position samples refer to different fiducial sets. The file "
                       "carries the fiducial points of the first sample's set only, so a "
                       "transforming import would move the other samples wrongly. Do you want "
                       "to export them anyway?"),
        Mb::YesNo | Mb::Question | Mb::DefaultButton2, title);
    if (answer != Answer::Yes) return false;
  }

  FiducialPoints marks{};
  if (sets.front() != 0) {
    const std::optional<FiducialSetData> set = PositionFiducialRead(sets.front());
    if (!set) return false;
    marks = set->Points;
  }
  const PositionRecordType type = currentPositionRecordType();
  QByteArray out = positionFileHeader(marks);
  if (!forEachSelectedPoint(*rows, window, [&](const PositionSample& s, const PointGridRow& r) {
        PositionRecord rec;
        rec.Type = s.Type;
        rec.Number = s.Number;
        rec.Name = s.Name;
        rec.X = r.Point.X;
        rec.Y = r.Point.Y;
        rec.Z = r.Point.Z;
        rec.W = r.Point.W;
        rec.Grain = r.Point.GrainNumber;
        rec.Focus = r.Point.AutoFocus != 0 ? -1 : 0;
        rec.SetupNumber = s.SetupNumber;
        rec.FileSetupName = s.FileSetupName;
        out += positionFileLine(rec, type);
      }))
    return false;
  if (!writeWhole(path, out, title)) return false;
  information(QStringLiteral("Position coordinate data exported to ") + path, title);
  return true;
}

bool AutomateExportCsv(const QString& path, SampleWindowModel& window) {
  const QString title = QStringLiteral("AutomateExportCsv");
  const std::optional<std::vector<int16_t>> rows =
      selectedRows(window, QStringLiteral("AutomateExportPositions"));
  if (!rows) return false;
  QByteArray out = csvHeader();
  if (!forEachSelectedPoint(*rows, window, [&](const PositionSample& s, const PointGridRow& r) {
        out += csvLine(s, r);
      }))
    return false;
  if (!writeWhole(path, out, title)) return false;
  information(QStringLiteral("Position coordinate data exported to ") + path, title);
  return true;
}

// ---- import ----

bool AutomateImportFile(SampleWindowModel& window, const FilePicker& pick,
                        const FiducialLoader& load) {
  const QString title = QStringLiteral("AutomateImportFile");
  if (!window.List.Entries.empty()) {
    const int answer = theOperator().msgBox(
        QStringLiteral("The Automate list already contains position samples. Do you want to "
                       "delete all positions in the Automate list first?"),
        Mb::YesNoCancel | Mb::Question | Mb::DefaultButton2, title);
    if (answer == Answer::Cancel) return false;
    if (answer == Answer::Yes) {
      std::vector<int16_t> rows;
      for (const SampleListEntry& e : window.List.Entries) rows.push_back(e.Data);
      for (int16_t row : rows)
        if (!PositionDeleteSample(row)) return false;
      if (!PositionLoadList(window.Option, ListMode::RowsWithFiducial, window)) return false;
    }
  }
  const std::optional<QString> path = pick(2, QStringLiteral("POS"));
  if (!path) return false;
  return underStatus([&] { return AutomateImportPositions(*path, window, load); });
}

namespace {

// One import's running state: the sample being filled with its points,
// stored together in one transaction when it ends, and the standard being
// skipped. A sample whose lines stop early (a refused or unreadable line, a
// cancel) is dropped whole: no sample is ever stored with only some of its
// points.
class Importer {
 public:
  Importer(const QString& path, int16_t fiducialSet) : m_path(path), m_fiducialSet(fiducialSet) {}

  // Whether a record read continues the sample being filled.
  bool continues(const PositionRecord& r) const {
    return m_active && r.Type == m_sample.Type &&
           (r.Type == SampleTypeStandard ? r.Number == m_sample.Number : r.Name == m_previousName);
  }

  // Drops the sample being filled, its points and its number; the text
  // naming it for the message that ends the import (empty when there was
  // none).
  QString abandon() {
    if (!m_active) return {};
    m_active = false;
    m_points.clear();
    m_replacedRow = 0;
    PositionState& ps = positionState();
    if (m_sample.Type == SampleTypeUnknown) ps.HighestUnknownNumber = m_highestBefore;
    if (m_sample.Type == SampleTypeWavescan) ps.HighestWavescanNumber = m_highestBefore;
    return (m_sample.Type == SampleTypeStandard
                ? QStringLiteral("Standard ") + signBlank(m_sample.Number) + QStringLiteral(" ")
                : QStringLiteral("Sample ")) +
           QLatin1Char('"') + m_sample.Name + QLatin1Char('"') +
           QStringLiteral(
               " was not imported (none of its points are stored); the samples "
               "before it were imported.");
  }

  // The message for a line refused with reason: the line, the file and the
  // sample left out.
  QString refusedLineText(int line, const QString& reason) {
    const QString dropped = abandon();
    return reason + QStringLiteral("\n\nLine ") + signBlank(line) + QStringLiteral(" of ") +
           m_path + QStringLiteral(" was refused.") +
           (dropped.isEmpty() ? QString() : QStringLiteral(" ") + dropped);
  }

  [[nodiscard]] bool line(const PositionRecord& r, const Trans3dTransform* transform, int counter) {
    const bool standard = r.Type == SampleTypeStandard;
    const bool sameSample = continues(r);
    m_previousName = r.Name;
    m_lastType = r.Type;
    if (standard && m_skipping && r.Number == m_skipNumber) return true;  // counted, not stored
    m_skipping = false;
    if (!sameSample) {
      if (!finish()) return false;
      int16_t replaces = 0;
      if (standard) {
        const std::optional<StandardCheck> check = PositionCheckStandard(r.Number);
        if (!check) return false;
        if (check->Row != 0) {
          const int answer = theOperator().msgBox(
              QStringLiteral("Standard number ") + signBlank(r.Number) +
                  QStringLiteral(" is already in the position database. Do you want to "
                                 "overwrite the already digitized positions?"),
              Mb::YesNoCancel | Mb::Question | Mb::DefaultButton2,
              QStringLiteral("AutomateImportPositions"));
          if (answer == Answer::Cancel) return false;
          if (answer != Answer::Yes) {
            m_skipping = true;
            m_skipNumber = r.Number;
            return true;
          }
          // Deleted only once the new sample is complete and about to be
          // stored: a dropped import keeps the old standard.
          replaces = check->Row;
        }
      }
      if (!start(r)) return false;
      m_replacedRow = replaces;
    }
    StagePoint p;
    p.X = r.X;
    p.Y = r.Y;
    p.Z = r.Z;
    p.W = r.W;
    p.GrainNumber = r.Grain;
    p.AutoFocus = r.Focus;
    const QString title = QStringLiteral("AutomateImportPositions");
    if (transform && !Trans3dTransformPositionVector(*transform, p.X, p.Y, p.Z))
      return failWarning(refusedLineText(counter, invalidPositionDataText(counter, m_path)), title);
    if (const std::optional<QString> refusal = PositionPointRefusal(p))
      return failWarning(refusedLineText(counter, *refusal), title);
    if (m_points.size() >= 32767)
      return failWarning(
          refusedLineText(counter,
                          QStringLiteral("No more point numbers are available for this sample")),
          title);
    m_points.push_back({static_cast<int16_t>(m_points.size() + 1), p});
    return true;
  }

  // The sample being filled, after its last line: its beam centre (as
  // AutomateUpdateBeamCenter sets it), then the sample and its points stored
  // in one transaction.
  [[nodiscard]] bool finish() {
    if (!m_active) return true;
    m_active = false;
    std::vector<NumberedPoint> points = std::move(m_points);
    m_points.clear();
    PointExtent extent;
    for (const NumberedPoint& n : points) {
      extent.MinX = std::min(extent.MinX, n.Point.X);
      extent.MaxX = std::max(extent.MaxX, n.Point.X);
      extent.MinY = std::min(extent.MinY, n.Point.Y);
      extent.MaxY = std::max(extent.MaxY, n.Point.Y);
    }
    const std::optional<std::array<float, 4>> centre =
        AutomateBeamCenterFor(points.empty() ? nullptr : &extent);
    if (!centre) return false;
    m_sample.BeamCenter = *centre;
    const int16_t replaced = std::exchange(m_replacedRow, int16_t{0});
    if (replaced != 0 && !PositionDeleteSample(replaced)) return false;
    const std::optional<int16_t> row = PositionGetNewRow();
    if (!row) return false;
    return PositionAddSampleWithPositions(*row, m_sample, points);
  }

  // The name and point counter of the sample being filled, for the status.
  QString statusText() const {
    return (m_lastType == SampleTypeStandard ? QStringLiteral("Importing standard ")
                                             : QStringLiteral("Importing sample ")) +
           m_previousName + QStringLiteral(" (row=") +
           plainForm(static_cast<long long>(m_points.size())) + QStringLiteral(")...");
  }
  bool startedSample() const { return m_justStarted; }
  void clearStarted() { m_justStarted = false; }
  int16_t lastType() const { return m_lastType; }

 private:
  bool start(const PositionRecord& r) {
    const QString title = QStringLiteral("AutomateImportPositions");
    PositionSample sample = PositionCurrentSample(r.Type);
    sample.Number = r.Number;
    if (r.Type != SampleTypeStandard) {
      const PositionState& ps = positionState();
      m_highestBefore =
          r.Type == SampleTypeUnknown ? ps.HighestUnknownNumber : ps.HighestWavescanNumber;
      const std::optional<int16_t> number = PositionNextSampleNumber(r.Type, title);
      if (!number) return false;
      sample.Number = *number;
    }
    sample.Name = r.Name;
    // The magnification last read from the instrument: a file import reads
    // nothing from it.
    sample.Magnification = instrumentState().DefaultMagnification;
    sample.FiducialSet = m_fiducialSet;
    if (r.SetupNumber != 0) sample.SetupNumber = r.SetupNumber;
    if (!r.FileSetupName.isEmpty()) {
      // Kept as data: this program never opens it.
      sample.FileSetupName = r.FileSetupName;
      sample.FileSetupNumber = 0;
    }
    m_sample = std::move(sample);
    m_active = true;
    m_justStarted = true;
    return true;
  }

  QString m_path;
  int16_t m_fiducialSet = 0;
  bool m_active = false;  // a sample is being filled
  PositionSample m_sample;
  std::vector<NumberedPoint> m_points;
  int16_t m_lastType = 0;  // of the last line read
  QString m_previousName;
  bool m_skipping = false;
  int16_t m_skipNumber = 0;
  bool m_justStarted = false;
  int16_t m_highestBefore = 0;  // the highest number before this sample took one
  int16_t m_replacedRow = 0;    // the existing standard this sample replaces
};

}  // namespace

bool AutomateImportPositions(const QString& path, SampleWindowModel& window,
                             const FiducialLoader& load) {
  const QString title = QStringLiteral("AutomateImportPositions");
  const std::optional<QByteArray> bytes = readWhole(path, title);
  if (!bytes) return false;
  PositionFileReader reader(*bytes, currentPositionRecordType());
  const std::optional<FiducialPoints> marks = reader.readFiducials();
  if (!marks) return failError(reader.error().describe(path), title);

  // The file's marks, found again on this stage when the operator asks for it.
  PositionSample fileSample;
  fileSample.FiducialSet = 0;
  fileSample.FiducialSetDescription = path;
  FiducialPoints points = *marks;
  const std::optional<Trans3dTransform> transform =
      load ? load(fileSample, points) : FiducialLoad(fileSample, points);
  if (!transform) return false;
  const bool transforming = fileSample.FiducialSet != 0;
  if (transforming &&
      !PositionFiducialWrite(fileSample.FiducialSet, fileSample.FiducialSetDescription, points))
    return false;

  // The highest unknown and wavescan numbers as the file holds them now.
  if (!PositionLoadList(window.Option, ListMode::RowsWithFiducial, window)) return false;

  Importer importer(path, fileSample.FiducialSet);
  // The status follows every new sample at once, the lines between at most
  // once a period; Cancel is answered on every line.
  ProgressThrottle progress;
  while (!reader.atEnd()) {
    const std::optional<PositionRecord> record = reader.next();
    if (!record || !positionRecordValid(*record)) {
      // A readable line of another sample ends the one being filled whole;
      // otherwise that sample may be missing points and is left out.
      if (record && !importer.continues(*record) && !importer.finish()) return false;
      const QString dropped = importer.abandon();
      return failWarning(invalidPositionDataText(reader.line(), path) +
                             (dropped.isEmpty() ? QString() : QStringLiteral("\n\n") + dropped),
                         title);
    }
    if (!importer.line(*record, transforming ? &*transform : nullptr, reader.line())) {
      (void)importer.abandon();
      return false;
    }
    const bool started = importer.startedSample();
    importer.clearStarted();
    progress.step([&] { return importer.statusText(); }, started);
    if (progress.cancelled()) {
      (void)importer.abandon();
      return false;
    }
  }
  if (!importer.finish()) return false;
  if (importer.lastType() != 0) {
    window.Option = importer.lastType();
    PositionUpdateOption(importer.lastType(), window);
  }
  information(QStringLiteral("Sample positions imported from ") + path + QStringLiteral(": ") +
                  signBlank(reader.line() - 3),
              title);
  return true;
}

// ---- .LEP ----

bool sameFile(const QString& a, const QString& b) {
  auto canonical = [](const QString& path) {
    const QFileInfo info(path.trimmed());
    if (info.exists()) return info.canonicalFilePath();
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? info.absoluteFilePath() : folder + QLatin1Char('/') + info.fileName();
  };
  return canonical(a) == canonical(b);
}

bool AutomateCustomFormat1Load(const FilePicker& pick) {
  const std::optional<QString> input = pick(2, QStringLiteral("LEP"));
  if (!input) return false;
  const std::optional<QString> output = pick(1, QStringLiteral("POS"));
  if (!output) return false;
  if (sameFile(*input, *output))
    return failWarning(QStringLiteral("Both the load position filename and the save position "
                                      "filename are the same"),
                       QStringLiteral("AutomateCustomFormat1Load"));
  return underStatus([&] { return AutomateCustomFormat1Input(*input, *output); });
}

bool AutomateCustomFormat1Input(const QString& inputPath, const QString& outputPath) {
  const QString title = QStringLiteral("AutomateCustomFormat1Input");
  const std::optional<QByteArray> bytes = readWhole(inputPath, title);
  if (!bytes) return false;
  LepError error;
  const std::optional<LepFile> lep = readLepFile(*bytes, &error);
  if (!lep) {
    if (error.kind == LepError::Kind::NotLep)
      return failWarning(QStringLiteral("File ") + inputPath +
                             QStringLiteral(" is not a custom format #1 position file type"),
                         title);
    return failWarning(invalidPositionDataText(error.line, inputPath), title);
  }
  ProgressThrottle progress;
  bool cancelled = false;
  const std::optional<QByteArray> out = lepToPositionFile(
      *lep, currentPositionRecordType(), settings().UserDataDirectory, lepConvertedW(),
      [&](int line) {
        progress.step([&] { return QStringLiteral("Importing position # ") + signBlank(line); });
        cancelled = progress.cancelled();
        return !cancelled;
      });
  if (!out) return false;  // cancelled: the output file is not touched
  if (!writeWhole(outputPath, *out, title)) return false;
  information(QStringLiteral("Position coordinate data loaded from ") + inputPath +
                  QStringLiteral(" and saved to ") + outputPath,
              title);
  return true;
}

}  // namespace zalto
