#pragma once
// Position exchange formats: samples leave and enter the position database
// as ASCII .POS files (three fiducial lines, then one line per point), a
// fixed-column .LEP file converts into a .POS file, and the selected samples
// export to a CSV file for spreadsheets and scripts. The commands that read
// and write them are in automation/positionimportexport.h.
//
// The .POS record type (1 short, 2 with focus flag and setups) is the
// settings key PositionImportExportFileType for reading and writing alike.
// Numbers are written in their plain form (at most seven significant digits,
// exponent form only where needed), lines end in CR LF, strings are quoted
// with every double quote of a name turned into a single quote. The reader
// takes the values in order, separated by commas or line ends (a record may
// run over several lines), strings quoted or not, blanks around numbers.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "config/fieldreader.h"
#include "positiondb/samplewindow.h"
#include "transform/trans3d.h"

namespace zalto {

// The record types of PositionImportExportFileType.
enum class PositionRecordType : int16_t { Short = 1, Full = 2 };
// The current setting (anything but 2 is type 1).
PositionRecordType currentPositionRecordType();

// One point line of a .POS file.
struct PositionRecord {
  int16_t Type = 0;
  int16_t Number = 0;
  QString Name;
  float X = 0.0f, Y = 0.0f, Z = 0.0f, W = 0.0f;
  int16_t Grain = 1;
  // Type 2 only.
  int16_t Focus = 0;  // -1 or 0
  int16_t SetupNumber = 0;
  QString FileSetupName;
};

// ---- writing ----

// The three fiducial lines.
QByteArray positionFileHeader(const FiducialPoints& points);
// One point line with its CR LF.
QByteArray positionFileLine(const PositionRecord& record, PositionRecordType type);

// ---- reading ----

class PositionFileReader {
 public:
  PositionFileReader(const QByteArray& bytes, PositionRecordType type);
  // The three fiducial lines; nullopt on a read error (error()).
  [[nodiscard]] std::optional<FiducialPoints> readFiducials();
  // True when no value is left.
  bool atEnd() const;
  // The next record; nullopt on a read error. Counts the record.
  [[nodiscard]] std::optional<PositionRecord> next();
  // The record counter: 3 after the header, then one more for each record
  // begun (the first point line is line 4).
  int line() const { return m_line; }
  const FieldError& error() const { return m_reader.error(); }

 private:
  FieldReader m_reader;
  PositionRecordType m_type;
  int m_line = 3;
};

// The import's rules for a record: type 1 to 3, number and grain at least 1,
// focus flag -1 or 0.
bool positionRecordValid(const PositionRecord& record);

// "Invalid position data on line  <n> in <path>".
QString invalidPositionDataText(int line, const QString& path);

// ---- the fixed-column .LEP format ----

// One point line of a .LEP file, as read.
struct LepPoint {
  QString DataBaseName;  // columns 1-9, trimmed
  float X = 0.0f, Y = 0.0f, Z = 0.0f;
  QString Name;       // columns 56-77, trimmed
  int16_t Focus = 0;  // column 80: 0 or 1
};
struct LepFile {
  FiducialPoints Fiducials{};  // W 0
  std::vector<LepPoint> Points;
};
// Why a .LEP text could not be read: not one at all, or a bad line.
struct LepError {
  enum class Kind { NotLep, InvalidLine };
  Kind kind = Kind::NotLep;
  int line = 0;  // 1-based, for InvalidLine
};
// Reads a .LEP text. A short line reads its missing fields as 0 or empty; a
// field that is not a number, a focus digit other than 0 or 1, or a data base
// name that is not a plain file name (a folder separator or "..") makes the
// line invalid.
[[nodiscard]] std::optional<LepFile> readLepFile(const QByteArray& bytes, LepError* error);
// The W a converted line gets, since a .LEP file has none: 0 on a stage
// without a W axis; else the stage's W as last read (the rotation the mount
// sits at now), or the middle of the W travel when that reading lies outside
// it, so the converted points import on this stage.
float lepConvertedW();
// The .POS text of a read .LEP file in the record type given, every point and
// reference mark at W w; the file setup name is <userData>/<data base
// name>.MDB (empty for an empty data base name). progress, when set, is
// called before each point line with its 1-based .LEP line number and may
// return false to stop (nullopt then).
[[nodiscard]] std::optional<QByteArray> lepToPositionFile(
    const LepFile& lep, PositionRecordType type, const QString& userData, float w,
    const std::function<bool(int line)>& progress = {});

// ---- CSV ----

// The CSV header row and one point row, each with its CR LF.
QByteArray csvHeader();
QByteArray csvLine(const PositionSample& sample, const PointGridRow& row);

}  // namespace zalto
