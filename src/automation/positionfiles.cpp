/*
 * Reads and writes text position files, exports the window's selected samples to them or to CSV,
 * imports them into the position database, and converts fixed-column .LEP files into them. A
 * position file opens with the fiducial header, four comma-separated reals per point, followed by
 * one record per point; the record is short or full depending on a setting, and writing and
 * reading use the same field order. Exports and imports run under the status window through
 * underStatus, and Progress shares the run-wide CancelFlag with the window's Cancel. On import,
 * Importer groups consecutive records into samples and stores each sample with its points when the
 * next sample begins or the file ends.
 */
#include "automation/positionfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>

#include "automation/automate.h"
#include "base/csv.h"
#include "base/eventpump.h"
#include "base/failure.h"
#include "base/filedialogs.h"
#include "base/filewriter.h"
#include "base/numberforms.h"
#include "base/operator.h"
#include "base/runflags.h"
#include "base/seams.h"
#include "base/settings.h"
#include "fiducial/fiducial.h"
#include "fiducial/fiducialtable.h"
#include "instrument/instrumentstate.h"
#include "instrument/realtime.h"
#include "positiondb/positions.h"

namespace zalto {

namespace {

// The status text and the window events are looked after at most this often
// while a file is read; Cancel is looked at on every line.
constexpr auto kStatusEvery = std::chrono::milliseconds(100);

// Every position-file line is appended as Latin-1 bytes; only the CSV export writes UTF-8.
void put(QByteArray& out, const QString& text) { out += text.toLatin1(); }

// Double quotes inside the text become single quotes, so a quote in the name cannot end the field
// early: My "A" is written as "My 'A'".
QString quoted(QString text) {
  text.replace(QLatin1Char('"'), QLatin1Char('\''));
  return QLatin1Char('"') + text + QLatin1Char('"');
}

// Writes bytes through the atomic writer: a failed write keeps the old file.
bool writeWhole(const QString& path, const QByteArray& bytes, const QString& title) {
  // writeFileAtomically returns an error only on failure; its description is reported under the
  // caller's title.
  if (const std::optional<Error> error = writeFileAtomically(path, bytes))
    return failError(error->description, title);
  return true;
}

// The whole file is read into memory. If it cannot be opened, the Qt error text and the path are
// reported, and nullopt tells the caller to stop.
std::optional<QByteArray> readWhole(const QString& path, const QString& title) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    (void)failError(file.errorString() + QStringLiteral(": ") + path, title);
    return std::nullopt;
  }
  return file.readAll();
}

// The result of the OK-only box is not needed, so it is dropped.
void information(const QString& text, const QString& title) {
  (void)theOperator().msgBox(text, Mb::OkOnly | Mb::Information, title);
}

// Runs body under the status window, hidden again whatever happens.
template <typename Body>
bool underStatus(Body&& body) {
  // The window is shown with empty text so that the first Progress step can fill it in. It is
  // hidden once body returns, whether body gave true or false.
  statusShow(QString());
  const bool ok = body();
  statusHide();
  return ok;
}

// Looks after the status text and the window events while a file is worked
// through; false once the operator pressed Cancel (the flag is cleared).
class Progress {
 public:
  // A Cancel pressed before this pass began is forgotten here, so it cannot stop the pass at its
  // first step.
  Progress() { runFlags().CancelFlag = false; }
  // text is a callable giving the status text, built only when shown.
  template <typename Text>
  [[nodiscard]] bool step(Text&& text, bool now = false) {
    const TimePoint t = thePump().now();
    // The first step always shows its text, and so does any step with now set. Otherwise the text
    // is shown only after 100 ms. m_last is taken after processEvents, so if steps come at 0, 40,
    // 90 and 130 ms, only those at 0 and 130 are shown.
    if (now || !m_shown || t - m_last >= kStatusEvery) {
      statusShow(text());
      thePump().processEvents();
      m_last = thePump().now();
      m_shown = true;
    }
    // Cancel is checked on every step, even when the text is not refreshed. It is cleared once
    // seen, so the next operation does not inherit it.
    if (!runFlags().CancelFlag) return true;
    runFlags().CancelFlag = false;
    return false;
  }

 private:
  TimePoint m_last{};
  bool m_shown = false;
};

// The selected entries' rows in list order, after the list checks.
std::optional<std::vector<int16_t>> selectedRows(const SampleWindowModel& window,
                                                 const QString& title) {
  const SampleListModel& list = window.List;
  if (list.Entries.empty()) {
    (void)failWarning(QStringLiteral("No position samples are listed"), title);
    return std::nullopt;
  }
  // The selection indices are copied and sorted, so rows come out in list order, not in the order
  // they were clicked. An index outside the list is skipped without a message.
  std::vector<int> selected = list.Selected;
  std::sort(selected.begin(), selected.end());
  std::vector<int16_t> rows;
  for (int i : selected)
    if (i >= 0 && i < static_cast<int>(list.Entries.size()))
      rows.push_back(list.Entries[static_cast<size_t>(i)].Data);
  // When every selected index was out of range, the result is the same warning as having nothing
  // selected.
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
  // Each sample forces a status refresh, with now set to true, so every sample's name is shown. A
  // Cancel there returns before any of that sample's rows are written.
  Progress progress;
  for (int16_t row : rows) {
    PositionSample sample;
    if (!PositionGetSampleData(ShowMode::Always, row, sample, window)) return false;
    if (!progress.step(
            [&] {
              return QStringLiteral("Exporting position sample ") + sample.Name +
                     QStringLiteral("...");
            },
            true))
      return false;
    // window.Grid.Rows holds this sample's points only because PositionGetSampleData has just
    // reloaded the window for row.
    for (const PointGridRow& r : window.Grid.Rows) line(sample, r);
  }
  return true;
}

QString shortestFloat(float value) {
  char buf[32];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  return QString::fromLatin1(buf, res.ptr - buf);
}

// A whole-number field of a .LEP line: empty reads 0.
std::optional<double> lepNumber(const QString& field) {
  // A blank column reads as 0. A value larger than 1e30 in magnitude is refused, so the scaled
  // value stays within float range.
  if (field.trimmed().isEmpty()) return 0.0;
  const std::optional<double> v = typedDouble(field);
  if (!v || std::fabs(*v) > 1e30) return std::nullopt;
  return v;
}

// Names with a slash, a backslash or ".." are refused, so the .MDB path built from the name is a
// file directly inside the user data folder.
bool plainFileName(const QString& name) {
  return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
         !name.contains(QStringLiteral(".."));
}

}  // namespace

PositionRecordType currentPositionRecordType() {
  // Only the setting value 2 selects full records; any other value gives short ones.
  return settings().PositionImportExportFileType == 2 ? PositionRecordType::Full
                                                      : PositionRecordType::Short;
}

// ---- writing ----

QByteArray positionFileHeader(const FiducialPoints& points) {
  // The header has one CRLF-ended line per fiducial point: X, Y, Z and W separated by commas.
  QByteArray out;
  for (const auto& p : points) {
    put(out, plainForm(p[0]) + QLatin1Char(',') + plainForm(p[1]) + QLatin1Char(',') +
                 plainForm(p[2]) + QLatin1Char(',') + plainForm(p[3]));
    out += "\r\n";
  }
  return out;
}

QByteArray positionFileLine(const PositionRecord& r, PositionRecordType type) {
  // The field order is Type, Number, quoted Name, X, Y, Z, W, Grain; full records add Focus,
  // SetupNumber and the quoted FileSetupName. next() reads in exactly this order, so the two must
  // change together.
  QString line = plainForm(r.Type) + QLatin1Char(',') + plainForm(r.Number) + QLatin1Char(',') +
                 quoted(r.Name) + QLatin1Char(',') + plainForm(r.X) + QLatin1Char(',') +
                 plainForm(r.Y) + QLatin1Char(',') + plainForm(r.Z) + QLatin1Char(',') +
                 plainForm(r.W) + QLatin1Char(',') + plainForm(r.Grain);
  if (type == PositionRecordType::Full)
    line += QLatin1Char(',') + plainForm(r.Focus) + QLatin1Char(',') + plainForm(r.SetupNumber) +
            QLatin1Char(',') + quoted(r.FileSetupName);
  QByteArray out = line.toLatin1();
  out += "\r\n";
  return out;
}

// ---- reading ----

PositionFileReader::PositionFileReader(const QByteArray& bytes, PositionRecordType type)
    : m_reader(FieldReader::fromBytes(bytes)), m_type(type) {
  // The reader may go on past a line end for the next value, so the header and the records are
  // read as one stream of values.
  m_reader.setSpansLines(true);
}

// Reals are read point by point, four per point. One missing or unreadable value fails the whole
// header, and error() then describes it for the caller.
std::optional<FiducialPoints> PositionFileReader::readFiducials() {
  FiducialPoints points{};
  for (auto& p : points)
    for (float& v : p) {
      const auto value = m_reader.readReal();
      if (!value) return std::nullopt;
      v = *value;
    }
  return points;
}

bool PositionFileReader::atEnd() const { return m_reader.atEndOfValues(); }

std::optional<PositionRecord> PositionFileReader::next() {
  // The line counter advances before any field is read, so a record that fails to read is still
  // counted and the error message names its line.
  ++m_line;
  PositionRecord r;
  // Each helper stores its value only when the read succeeds and reports whether it did. Chained
  // with ||, reading stops at the first field that fails.
  auto integer = [&](int16_t& field) {
    const auto v = m_reader.readInt();
    if (v) field = static_cast<int16_t>(*v);
    return v.has_value();
  };
  auto real = [&](float& field) {
    const auto v = m_reader.readReal();
    if (v) field = *v;
    return v.has_value();
  };
  auto text = [&](QString& field) {
    auto v = m_reader.readText();
    if (v) field = std::move(*v);
    return v.has_value();
  };
  if (!integer(r.Type) || !integer(r.Number) || !text(r.Name) || !real(r.X) || !real(r.Y) ||
      !real(r.Z) || !real(r.W) || !integer(r.Grain))
    return std::nullopt;
  // A short file read as full fails here, because its records lack the three extra fields.
  if (m_type == PositionRecordType::Full &&
      (!integer(r.Focus) || !integer(r.SetupNumber) || !text(r.FileSetupName)))
    return std::nullopt;
  return r;
}

bool positionRecordValid(const PositionRecord& r) {
  // Focus may only be -1 or 0. A LEP focus flag of 1 passes because lepToPositionFile writes it as
  // -1, and so do exports of points with autofocus.
  return r.Type >= SampleTypeStandard && r.Type <= SampleTypeWavescan && r.Number >= 1 &&
         r.Grain >= 1 && (r.Focus == -1 || r.Focus == 0);
}

QString invalidPositionDataText(int line, const QString& path) {
  return QStringLiteral("Invalid position data on line ") + signBlank(line) +
         QStringLiteral(" in ") + path;
}

// ---- .LEP ----

std::optional<LepFile> readLepFile(const QByteArray& bytes, LepError* error) {
  // Records the kind of failure and its 1-based line when the caller passed an error pointer, then
  // returns nullopt.
  auto fail = [&](LepError::Kind kind, int line) -> std::optional<LepFile> {
    if (error) *error = LepError{kind, line};
    return std::nullopt;
  };
  QString text = QString::fromLatin1(bytes);
  // CRLF is turned into LF first, so splitting on LF leaves no carriage return at the end of a
  // line.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QStringList lines = text.split(QLatin1Char('\n'));
  // The text's last line end closes its last line.
  while (!lines.isEmpty() && lines.back().trimmed().isEmpty()) lines.removeLast();
  // The first line must begin with "REF #1". That same line also supplies the first fiducial's
  // coordinates below.
  if (lines.isEmpty() || !lines[0].startsWith(QStringLiteral("REF #1")))
    return fail(LepError::Kind::NotLep, 1);

  // Columns counted from 1, missing ones empty.
  auto columns = [](const QString& line, int first, int last) {
    // Columns are 1-based and inclusive, so (10, 17) is mid(9, 8). On a short line mid returns
    // less or nothing, and a missing column reads as 0.
    return line.mid(first - 1, last - first + 1);
  };
  auto coordinates = [&](const QString& line, float& x, float& y, float& z) {
    const auto vx = lepNumber(columns(line, 10, 17));
    const auto vy = lepNumber(columns(line, 18, 25));
    const auto vz = lepNumber(columns(line, 26, 33));
    if (!vx || !vy || !vz) return false;
    // X and Y are stored in tenths and Z in hundredths: a column holding 12345 gives X = 1234.5
    // but Z = 123.45.
    x = static_cast<float>(*vx / 10.0);
    y = static_cast<float>(*vy / 10.0);
    z = static_cast<float>(*vz / 100.0);
    return true;
  };

  LepFile lep;
  // The first three lines are the fiducials, with X, Y and Z in columns 10 to 33. W is set to 0. A
  // missing line reads as empty, which gives zeros.
  for (int i = 0; i < 3; ++i) {
    const QString line = i < lines.size() ? lines[i] : QString();
    auto& f = lep.Fiducials[static_cast<size_t>(i)];
    if (!coordinates(line, f[0], f[1], f[2])) return fail(LepError::Kind::InvalidLine, i + 1);
    f[3] = 0.0f;
  }
  // Each later line is one point: database name in columns 1 to 9, coordinates in columns 10 to
  // 33, name in 56 to 77, and a focus flag in column 80 that is blank, 0 or 1.
  for (qsizetype i = 3; i < lines.size(); ++i) {
    const QString& line = lines[i];
    const int number = static_cast<int>(i + 1);
    LepPoint p;
    p.DataBaseName = columns(line, 1, 9).trimmed();
    p.Name = columns(line, 56, 77).trimmed();
    const QString focus = columns(line, 80, 80).trimmed();
    if (!coordinates(line, p.X, p.Y, p.Z) || !plainFileName(p.DataBaseName))
      return fail(LepError::Kind::InvalidLine, number);
    if (focus.isEmpty() || focus == QLatin1String("0"))
      p.Focus = 0;
    else if (focus == QLatin1String("1"))
      p.Focus = 1;
    else
      return fail(LepError::Kind::InvalidLine, number);
    lep.Points.push_back(std::move(p));
  }
  return lep;
}

std::optional<QByteArray> lepToPositionFile(const LepFile& lep, PositionRecordType type,
                                            const QString& userData,
                                            const std::function<bool(int line)>& progress) {
  QByteArray out = positionFileHeader(lep.Fiducials);
  int number = 0;
  QString previous;
  for (size_t i = 0; i < lep.Points.size(); ++i) {
    // Point i sits on file line i + 4, after the three fiducial lines. It is passed as the line
    // number so the status matches the file. The callback returns false on Cancel, and the
    // conversion then gives nullopt.
    if (progress && !progress(static_cast<int>(i) + 4)) return std::nullopt;
    const LepPoint& p = lep.Points[i];
    // Consecutive points with the same name share a sample number, and a new name takes the next
    // number. Names A, A, B, A give 1, 1, 2, 3. Numbers stop at 32767.
    if (number == 0 || p.Name != previous) ++number;
    previous = p.Name;
    PositionRecord r;
    r.Type = SampleTypeUnknown;
    r.Number = static_cast<int16_t>(std::min(number, 32767));
    r.Name = p.Name;
    r.X = p.X;
    r.Y = p.Y;
    r.Z = p.Z;
    r.Grain = 1;
    // The flag is negated, so 1 becomes -1 and 0 stays 0, matching what positionRecordValid
    // accepts.
    r.Focus = static_cast<int16_t>(-p.Focus);
    r.SetupNumber = 0;
    // A database name becomes <user data folder>/<name>.MDB. An empty one leaves FileSetupName
    // empty, so the import uses the current setup file.
    if (!p.DataBaseName.isEmpty())
      r.FileSetupName = QDir(userData).filePath(p.DataBaseName + QStringLiteral(".MDB"));
    out += positionFileLine(r, type);
  }
  return out;
}

// ---- CSV ----

QByteArray csvHeader() {
  // The columns follow the same order as the values in csvLine.
  return QByteArrayLiteral("Type,Number,Name,FiducialSet,Point,X,Y,Z,W,Grain,Focus\r\n");
}

QByteArray csvLine(const PositionSample& sample, const PointGridRow& row) {
  const StagePoint& p = row.Point;
  // The sample's name goes through csvText, and the coordinates use the shortest round-trip form.
  // Unlike position files, the row is encoded as UTF-8.
  return csvRow({plainForm(sample.Type), plainForm(sample.Number), csvText(sample.Name),
                 plainForm(sample.FiducialSet), plainForm(row.Number), shortestFloat(p.X),
                 shortestFloat(p.Y), shortestFloat(p.Z), shortestFloat(p.W),
                 plainForm(p.GrainNumber), plainForm(p.AutoFocus)})
      .toUtf8();
}

// ---- export ----

std::optional<QString> PositionFileDialog(int mode, const QString& type) {
  // Mode 1 is the save dialog, which asks before replacing a file. Other modes go to
  // IOGetFileName; the callers use mode 2 to open a file.
  if (mode == 1) return IOGetFileNameToReplace(type, QString());
  return IOGetFileName(mode, type, QString());
}

FilePicker defaultFilePicker() { return PositionFileDialog; }

bool AutomateExportFile(SampleWindowModel& window, const FilePicker& pick) {
  // Nothing to export is found out before any file is chosen or touched.
  if (!selectedRows(window, QStringLiteral("AutomateExportPositions"))) return false;
  const std::optional<QString> path = pick(1, QStringLiteral("POSCSV"));
  if (!path) return false;
  // A name ending in .CSV, in any letter case, is exported as CSV; any other name gets the
  // position-file format.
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
  // Each sample is loaded only to collect its fiducial set. A failure stops the export before any
  // file is chosen for writing.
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
  // Set 0 means the samples have no fiducial set, so the header is written as zeros.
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
        // Any nonzero AutoFocus is written as -1, the value the import accepts.
        rec.Focus = r.Point.AutoFocus != 0 ? -1 : 0;
        rec.SetupNumber = s.SetupNumber;
        rec.FileSetupName = s.FileSetupName;
        out += positionFileLine(rec, type);
      }))
    return false;
  // The whole file is built in memory and written once, so a Cancel or a failure before this point
  // leaves an existing file as it was.
  if (!writeWhole(path, out, title)) return false;
  information(QStringLiteral("Position coordinate data exported to ") + path, title);
  return true;
}

bool AutomateExportCsv(const QString& path, SampleWindowModel& window) {
  const QString title = QStringLiteral("AutomateExportCsv");
  // Selection warnings use the export title, as in AutomateExportFile. A write failure uses the
  // CSV title.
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
  // Yes clears the list before the import, No keeps it and adds the imported samples to it, and
  // Cancel stops before any file is chosen.
  if (!window.List.Entries.empty()) {
    const int answer = theOperator().msgBox(
        QStringLiteral("The Automate list already contains position samples. Do you want to "
                       "delete all positions in the Automate list first?"),
        Mb::YesNoCancel | Mb::Question | Mb::DefaultButton2, title);
    if (answer == Answer::Cancel) return false;
    if (answer == Answer::Yes) {
      std::vector<int16_t> rows;
      // All rows are collected before the deletions begin. The list is reloaded afterwards so the
      // window no longer shows the deleted samples.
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
// skipped.
class Importer {
 public:
  Importer(const QString& path, int16_t fiducialSet) : m_path(path), m_fiducialSet(fiducialSet) {}

  // Consecutive lines belong to one sample if they have the same type and, for standards, the same
  // Number, or for other types, the same Name as the previous line. Unknown lines named A, A, B
  // give two samples.
  [[nodiscard]] bool line(const PositionRecord& r, const Trans3dTransform* transform, int counter) {
    const bool standard = r.Type == SampleTypeStandard;
    const bool sameSample = m_active && r.Type == m_sample.Type &&
                            (standard ? r.Number == m_sample.Number : r.Name == m_previousName);
    m_previousName = r.Name;
    m_lastType = r.Type;
    // While a standard is being skipped, its following lines with the same number are read but not
    // stored. Any other line ends the skip.
    if (standard && m_skipping && r.Number == m_skipNumber) return true;  // counted, not stored
    m_skipping = false;
    if (!sameSample) {
      // The previous sample is stored before the new one starts, so each sample goes into its own
      // transaction.
      if (!finish()) return false;
      if (standard) {
        const std::optional<StandardCheck> check = PositionCheckStandard(r.Number);
        if (!check) return false;
        // A nonzero Row means the standard is already stored. Yes deletes it and imports the
        // file's version, No skips this standard's lines, and Cancel stops the import.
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
          if (!PositionDeleteSample(check->Row)) return false;
        }
      }
      if (!start(r)) return false;
    }
    StagePoint p;
    p.X = r.X;
    p.Y = r.Y;
    p.Z = r.Z;
    p.W = r.W;
    p.GrainNumber = r.Grain;
    p.AutoFocus = r.Focus;
    // If the point cannot be transformed, the sample read so far is stored first, and the warning
    // then names the line being read.
    if (transform && !Trans3dTransformPositionVector(*transform, p.X, p.Y, p.Z)) {
      if (!finish()) return false;
      return failWarning(invalidPositionDataText(counter, m_path),
                         QStringLiteral("AutomateImportPositions"));
    }
    if (const std::optional<QString> refusal = PositionPointRefusal(p)) {
      if (!finish()) return false;
      return failWarning(*refusal, QStringLiteral("PositionAddPosition"));
    }
    // Point numbers are int16_t values from 1 to 32767, so a sample's 32768th point stops the
    // import.
    if (m_points.size() >= 32767) {
      if (!finish()) return false;
      return failWarning(QStringLiteral("No more point numbers are available for this sample"),
                         QStringLiteral("AutomateImportPositions"));
    }
    // Each point is numbered by its place in the sample, starting at 1.
    m_points.push_back({static_cast<int16_t>(m_points.size() + 1), p});
    return true;
  }

  // The sample being filled, after its last line: its beam centre (as
  // AutomateUpdateBeamCenter sets it), then the sample and its points stored
  // in one transaction.
  [[nodiscard]] bool finish() {
    // finish() does nothing once the sample is stored, so the error paths may call it again after
    // an earlier call.
    if (!m_active) return true;
    m_active = false;
    std::vector<NumberedPoint> points = std::move(m_points);
    // m_points is cleared after the move, so it is known to be empty when the next sample starts.
    m_points.clear();
    PointExtent extent;
    for (const NumberedPoint& n : points) {
      extent.MinX = std::min(extent.MinX, n.Point.X);
      extent.MaxX = std::max(extent.MaxX, n.Point.X);
      extent.MinY = std::min(extent.MinY, n.Point.Y);
      extent.MaxY = std::max(extent.MaxY, n.Point.Y);
    }
    // A sample with no points passes no extent.
    const std::optional<std::array<float, 4>> centre =
        AutomateBeamCenterFor(points.empty() ? nullptr : &extent);
    if (!centre) return false;
    m_sample.BeamCenter = *centre;
    // Each sample gets a new database row and is stored there together with its points.
    const std::optional<int16_t> row = PositionGetNewRow();
    if (!row) return false;
    return PositionAddSampleWithPositions(*row, m_sample, points);
  }

  // The name and point counter of the sample being filled, for the status.
  QString statusText() const {
    // The type and name come from the last line read, and the count is the number of points
    // collected so far.
    return (m_lastType == SampleTypeStandard ? QStringLiteral("Importing standard ")
                                             : QStringLiteral("Importing sample ")) +
           m_previousName + QStringLiteral(" (row=") +
           plainForm(static_cast<long long>(m_points.size())) + QStringLiteral(")...");
  }
  // start() sets this flag and the import loop clears it after every line, so each new sample's
  // name is shown at once.
  bool startedSample() const { return m_justStarted; }
  void clearStarted() { m_justStarted = false; }
  int16_t lastType() const { return m_lastType; }

 private:
  bool start(const PositionRecord& r) {
    const QString title = QStringLiteral("AutomateImportPositions");
    PositionState& ps = positionState();
    int16_t number = r.Number;
    // A standard keeps the file's number. Unknown samples take the next unknown number, and every
    // other type takes the next wavescan number. The counters are shared state, so numbers keep
    // rising across the import.
    if (r.Type != SampleTypeStandard) {
      int16_t& highest =
          r.Type == SampleTypeUnknown ? ps.HighestUnknownNumber : ps.HighestWavescanNumber;
      if (highest >= 32767)
        return failWarning(QStringLiteral("No more sample numbers are available"), title);
      number = ++highest;
    }
    const InstrumentState& is = instrumentState();
    const Settings& s = settings();
    PositionSample sample;
    sample.Type = r.Type;
    sample.Number = number;
    sample.Name = r.Name;
    sample.TakeOff = is.DefaultTakeoff;
    sample.KiloVolts = is.DefaultKiloVolts;
    sample.BeamCurrent = is.DefaultBeamCurrent;
    sample.BeamSize = is.DefaultBeamSize;
    sample.ColumnConditionMethod = s.ColumnConditionMethod;
    sample.ColumnConditionString = s.ColumnConditionString;
    sample.Magnification = is.DefaultMagnification;
    sample.MultipleSetups = ps.CurrentMultipleSetups;
    sample.FiducialSet = m_fiducialSet;
    // A setup number of 0 in the file falls back to the current sample setup number.
    sample.SetupNumber = r.SetupNumber != 0 ? r.SetupNumber : ps.CurrentSampleSetupNumber;
    if (!r.FileSetupName.isEmpty()) {
      // Kept as data: this program never opens it.
      sample.FileSetupName = r.FileSetupName;
      sample.FileSetupNumber = 0;
    } else {
      sample.FileSetupName = ps.CurrentFileSetupName;
      sample.FileSetupNumber = ps.CurrentFileSetupNumber;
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
  // The name of the last line read, not the name of the sample, used both for grouping lines and
  // for the status text.
  QString m_previousName;
  // Set when the operator declined to overwrite a standard. It lasts until a line that is not the
  // skipped number.
  bool m_skipping = false;
  int16_t m_skipNumber = 0;
  bool m_justStarted = false;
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
  // The set starts at 0. A loader that finds the file's marks on this stage sets a nonzero set
  // number, which turns on the transformation below.
  fileSample.FiducialSet = 0;
  fileSample.FiducialSetDescription = path;
  FiducialPoints points = *marks;
  // An injected loader is used when one is given, otherwise FiducialLoad. nullopt stops the import
  // before any record is read.
  const std::optional<Trans3dTransform> transform =
      load ? load(fileSample, points) : FiducialLoad(fileSample, points);
  if (!transform) return false;
  const bool transforming = fileSample.FiducialSet != 0;
  // The marks, as the loader left them, are saved under the new set number before any point refers
  // to that set.
  if (transforming &&
      !PositionFiducialWrite(fileSample.FiducialSet, fileSample.FiducialSetDescription, points))
    return false;

  // The highest unknown and wavescan numbers as the file holds them now.
  if (!PositionLoadList(window.Option, ListMode::RowsWithFiducial, window)) return false;

  Importer importer(path, fileSample.FiducialSet);
  Progress progress;
  while (!reader.atEnd()) {
    const std::optional<PositionRecord> record = reader.next();
    // On a bad record, the samples already read stay in the database; the sample in progress is
    // stored, then the line is reported.
    if (!record || !positionRecordValid(*record)) {
      if (!importer.finish()) return false;
      return failWarning(invalidPositionDataText(reader.line(), path), title);
    }
    if (!importer.line(*record, transforming ? &*transform : nullptr, reader.line())) {
      (void)importer.finish();
      return false;
    }
    const bool started = importer.startedSample();
    importer.clearStarted();
    // The step is forced whenever a sample has just started, so its name is always shown.
    if (!progress.step([&] { return importer.statusText(); }, started)) {
      (void)importer.finish();
      return false;
    }
  }
  if (!importer.finish()) return false;
  // A last type of 0 means no record was read, and the window's option stays as it was.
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
  // An existing path is fully resolved. A missing file is resolved through its folder plus its
  // name, and if the folder is missing too, its absolute path is used. This lets an output file
  // that does not exist yet be compared with the input.
  auto canonical = [](const QString& path) {
    const QFileInfo info(path.trimmed());
    if (info.exists()) return info.canonicalFilePath();
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? info.absoluteFilePath() : folder + QLatin1Char('/') + info.fileName();
  };
  return canonical(a) == canonical(b);
}

bool AutomateCustomFormat1Load(const FilePicker& pick) {
  // Both files are chosen before anything is read: the input through the open dialog, the output
  // through the save dialog.
  const std::optional<QString> input = pick(2, QStringLiteral("LEP"));
  if (!input) return false;
  const std::optional<QString> output = pick(1, QStringLiteral("POS"));
  if (!output) return false;
  // The input and output must differ, so the conversion never writes over the file it reads.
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
    // A file without the "REF #1" mark gets a message about the file type. A bad line gets the
    // line-number message.
    if (error.kind == LepError::Kind::NotLep)
      return failWarning(QStringLiteral("File ") + inputPath +
                             QStringLiteral(" is not a custom format #1 position file type"),
                         title);
    return failWarning(invalidPositionDataText(error.line, inputPath), title);
  }
  Progress progress;
  bool cancelled = false;
  const std::optional<QByteArray> out = lepToPositionFile(
      *lep, currentPositionRecordType(), settings().UserDataDirectory, [&](int line) {
        cancelled = !progress.step(
            [&] { return QStringLiteral("Importing position # ") + signBlank(line); });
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
