/*
 * Converts position data to and from its text formats. The writers build the .POS fiducial header
 * and point lines as Latin-1 bytes. The reader takes typed values in order from a FieldReader that
 * lets a record span lines. The .LEP reader cuts fixed columns into points, which
 * lepToPositionFile turns into .POS records numbered by name. The CSV writer gives one row per
 * grid point. readFiducials must come before the first next(), so that the values line up as they
 * were written.
 */
#include "exchange/positionformats.h"

#include <QDir>
#include <QStringList>
#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/csv.h"
#include "base/numberforms.h"
#include "base/settingvalues.h"
#include "config/tables.h"
#include "instrument/instrumentstate.h"
#include "instrument/lookups.h"
#include "positiondb/positionstore.h"

namespace zalto {

namespace {

// toLatin1 cannot keep characters outside Latin-1.
void put(QByteArray& out, const QString& text) { out += text.toLatin1(); }

// Double quotes become single quotes so a name cannot close its own field early: Au "A" is written
// as "Au 'A'".
QString quoted(QString text) {
  text.replace(QLatin1Char('"'), QLatin1Char('\''));
  return QLatin1Char('"') + text + QLatin1Char('"');
}

QString shortestFloat(float value) {
  char buf[32];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  return QString::fromLatin1(buf, res.ptr - buf);
}

// A whole-number field of a .LEP line: empty reads 0.
std::optional<double> lepNumber(const QString& field) {
  // A field of spaces, or one past the end of a short line, reads 0. A non-number or a magnitude
  // above 1e30 fails the line.
  if (field.trimmed().isEmpty()) return 0.0;
  const std::optional<double> v = typedDouble(field);
  if (!v || std::fabs(*v) > 1e30) return std::nullopt;
  return v;
}

// Rejects any separator or "..", so the name joined to the user data folder names a file directly
// in it.
bool plainFileName(const QString& name) {
  return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
         !name.contains(QStringLiteral(".."));
}

}  // namespace

PositionRecordType currentPositionRecordType() {
  return settings().PositionImportExportFileType == 2 ? PositionRecordType::Full
                                                      : PositionRecordType::Short;
}

// ---- writing ----

QByteArray positionFileHeader(const FiducialPoints& points) {
  QByteArray out;
  // One line per fiducial, X, Y, Z and W in that order.
  for (const auto& p : points) {
    put(out, plainForm(p[0]) + QLatin1Char(',') + plainForm(p[1]) + QLatin1Char(',') +
                 plainForm(p[2]) + QLatin1Char(',') + plainForm(p[3]));
    out += "\r\n";
  }
  return out;
}

QByteArray positionFileLine(const PositionRecord& r, PositionRecordType type) {
  // Field order type, number, quoted name, X, Y, Z, W, grain; next() reads them back in the same
  // order.
  QString line = plainForm(r.Type) + QLatin1Char(',') + plainForm(r.Number) + QLatin1Char(',') +
                 quoted(r.Name) + QLatin1Char(',') + plainForm(r.X) + QLatin1Char(',') +
                 plainForm(r.Y) + QLatin1Char(',') + plainForm(r.Z) + QLatin1Char(',') +
                 plainForm(r.W) + QLatin1Char(',') + plainForm(r.Grain);
  // Full records add focus, setup number and the quoted file setup name.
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
  // Line ends act as separators, so one record may run over several lines.
  m_reader.setSpansLines(true);
}

std::optional<FiducialPoints> PositionFileReader::readFiducials() {
  // Twelve reals in row order, X, Y, Z, W of each point in turn. The first missing or bad value
  // aborts, and error() tells why.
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
  ++m_line;
  PositionRecord r;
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
  // The first failing field stops the chain through short-circuiting, and the whole record is
  // dropped.
  if (!integer(r.Type) || !integer(r.Number) || !text(r.Name) || !real(r.X) || !real(r.Y) ||
      !real(r.Z) || !real(r.W) || !integer(r.Grain))
    return std::nullopt;
  if (m_type == PositionRecordType::Full &&
      (!integer(r.Focus) || !integer(r.SetupNumber) || !text(r.FileSetupName)))
    return std::nullopt;
  return r;
}

// A Short record keeps Focus at its default 0, so it always passes the focus check.
bool positionRecordValid(const PositionRecord& r) {
  return r.Type >= SampleTypeStandard && r.Type <= SampleTypeWavescan && r.Number >= 1 &&
         r.Grain >= 1 && (r.Focus == -1 || r.Focus == 0);
}

QString invalidPositionDataText(int line, const QString& path) {
  return QStringLiteral("Invalid position data on line ") + signBlank(line) +
         QStringLiteral(" in ") + path;
}

// ---- .LEP ----

std::optional<LepFile> readLepFile(const QByteArray& bytes, LepError* error) {
  // Fills the error only when the caller passed one.
  auto fail = [&](LepError::Kind kind, int line) -> std::optional<LepFile> {
    if (error) *error = LepError{kind, line};
    return std::nullopt;
  };
  QString text = QString::fromLatin1(bytes);
  // CR LF becomes LF before splitting, so no stray CR ends up inside a column.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QStringList lines = text.split(QLatin1Char('\n'));
  // The text's last line end closes its last line.
  while (!lines.isEmpty() && lines.back().trimmed().isEmpty()) lines.removeLast();
  // The REF #1 line also serves as the first fiducial line.
  if (lines.isEmpty() || !lines[0].startsWith(QStringLiteral("REF #1")))
    return fail(LepError::Kind::NotLep, 1);

  // Columns counted from 1, missing ones empty.
  auto columns = [](const QString& line, int first, int last) {
    // mid past the end returns what is there or an empty string, so short lines give blank fields.
    // Columns 10-17 is mid(9, 8).
    return line.mid(first - 1, last - first + 1);
  };
  auto coordinates = [&](const QString& line, float& x, float& y, float& z) {
    const auto vx = lepNumber(columns(line, 10, 17));
    const auto vy = lepNumber(columns(line, 18, 25));
    const auto vz = lepNumber(columns(line, 26, 33));
    if (!vx || !vy || !vz) return false;
    // X and Y are stored in tenths and Z in hundredths: a field of 12345 gives X 1234.5 and Z
    // 123.45.
    x = static_cast<float>(*vx / 10.0);
    y = static_cast<float>(*vy / 10.0);
    z = static_cast<float>(*vz / 100.0);
    return true;
  };

  LepFile lep;
  // The first three lines are the fiducials. A missing line reads as empty, so its coordinates
  // come out as 0.
  for (int i = 0; i < 3; ++i) {
    const QString line = i < lines.size() ? lines[i] : QString();
    auto& f = lep.Fiducials[static_cast<size_t>(i)];
    if (!coordinates(line, f[0], f[1], f[2])) return fail(LepError::Kind::InvalidLine, i + 1);
    // W is left 0 here; lepToPositionFile sets the W the marks get.
    f[3] = 0.0f;
  }
  // Every later line is a point; the first bad one stops the whole read and reports its 1-based
  // number.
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

float lepConvertedW() {
  const Settings& s = settings();
  // Fewer than four stage motors means no W axis.
  if (s.NumberOfStageMotors < 4) return 0.0f;
  const float w = instrumentState().MotorPosition[static_cast<size_t>(s.WMotor)];
  if (MiscMotorInBounds(s.WMotor, w)) return w;
  const Tables& t = tables();
  // Limits of -10 and 350 give a W of 170.
  return (t.MotLoLimits[static_cast<size_t>(s.WMotor)] +
          t.MotHiLimits[static_cast<size_t>(s.WMotor)]) /
         2.0f;
}

std::optional<QByteArray> lepToPositionFile(const LepFile& lep, PositionRecordType type,
                                            const QString& userData, float w,
                                            const std::function<bool(int line)>& progress) {
  FiducialPoints marks = lep.Fiducials;
  // The reference marks take the same W as the points.
  for (auto& mark : marks) mark[3] = w;
  QByteArray out = positionFileHeader(marks);
  int number = 0;
  QString previous;
  for (size_t i = 0; i < lep.Points.size(); ++i) {
    // Point i sits on .LEP line i + 4, after the three fiducial lines. A false from progress
    // abandons the whole conversion.
    if (progress && !progress(static_cast<int>(i) + 4)) return std::nullopt;
    const LepPoint& p = lep.Points[i];
    // Consecutive points with one name share a number and a new name starts the next, capped at
    // 32767. Names A, A, B, A give 1, 1, 2, 3.
    if (number == 0 || p.Name != previous) ++number;
    previous = p.Name;
    PositionRecord r;
    r.Type = SampleTypeUnknown;
    r.Number = static_cast<int16_t>(std::min(number, 32767));
    r.Name = p.Name;
    r.X = p.X;
    r.Y = p.Y;
    r.Z = p.Z;
    r.W = w;
    r.Grain = 1;
    // .LEP focus 1 becomes -1 and 0 stays 0, so the record passes positionRecordValid's focus
    // rule.
    r.Focus = static_cast<int16_t>(-p.Focus);
    r.SetupNumber = 0;
    // Built for every point, but written only into Full records.
    if (!p.DataBaseName.isEmpty())
      r.FileSetupName = QDir(userData).filePath(p.DataBaseName + QStringLiteral(".MDB"));
    out += positionFileLine(r, type);
  }
  return out;
}

// ---- CSV ----

QByteArray csvHeader() {
  // Eleven columns, in the order csvLine writes them.
  return QByteArrayLiteral("Type,Number,Name,FiducialSet,Point,X,Y,Z,W,Grain,Focus\r\n");
}

QByteArray csvLine(const PositionSample& sample, const PointGridRow& row) {
  const StagePoint& p = row.Point;
  // Coordinates use the shortest round-trip form, not plainForm. The row is UTF-8, unlike the
  // Latin-1 .POS lines.
  return csvRow({plainForm(sample.Type), plainForm(sample.Number), csvText(sample.Name),
                 plainForm(sample.FiducialSet), plainForm(row.Number), shortestFloat(p.X),
                 shortestFloat(p.Y), shortestFloat(p.Z), shortestFloat(p.W),
                 plainForm(p.GrainNumber), plainForm(p.AutoFocus)})
      .toUtf8();
}

}  // namespace zalto
