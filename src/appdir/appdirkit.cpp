/*
 * Builds a complete application directory for the instrument program from an AppDirPlan: a
 * settings file, column data files, a binary line table, an edge table, two small databases, a
 * demo picture and several fixed texts. writeAppDirectory first checks the plan with planProblem,
 * then calls each text or byte builder in turn and passes the result to writeFileBytes. Any
 * failure inside is thrown as a WriteError and reported once through failError. Motor and scaler
 * columns come from motorsOf and scalersOf, so the motor, scaler and detector files all list their
 * columns in the same order. Edge energies, line energies, atomic weights and compositions come
 * from xraylib, and the demo plans and the generated picture are deterministic.
 */
#include "appdir/appdirkit.h"

#include <xraylib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>

#include "appdir/kitmetafile.h"
#include "base/appdir.h"
#include "base/bitmap.h"
#include "base/failure.h"
#include "base/filewriter.h"
#include "config/settingsreader.h"
#include "positiondb/databasefile.h"
#include "positiondb/dbengine.h"

namespace zalto {

namespace {

// The context name passed to guarded and failError for every report from writeAppDirectory.
const QString Title = QStringLiteral("writeAppDirectory");
// Every text file ends its lines with CR LF, including the last line.
const QByteArray Eol = QByteArrayLiteral("\r\n");

// Shortest plain decimal that reads back as the same float; never an
// exponent, which not every reader of the suite's files accepts.
QString num(float v) {
  // std::to_chars in fixed format with no precision gives the shortest digits that read back as
  // the same float, so 0.1f prints as 0.1. The longest fixed forms, near the largest and smallest
  // floats, stay well under 64 characters.
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return QString::fromLatin1(buf, int(r.ptr - buf));
}
// Narrows the value to float first, so a double such as 0.1 prints with float's shortest digits.
// Every number in the files therefore has float precision.
QString num(double v) { return num(float(v)); }

// Puts double quotes around the text without escaping anything inside it.
QString quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

// A field right-aligned in width, always after at least one blank.
QString field(const QString& text, int width) {
  // rightJustified pads but never cuts, so text longer than width - 1 widens the field instead of
  // being truncated. For example, field("12", 4) gives two blanks and then 12, four characters in
  // all.
  return QLatin1Char(' ') + text.rightJustified(width - 1);
}

// One row of a column file: the fields, eight blanks, the quoted comment.
QByteArray row(const QStringList& fields, int width, const QString& comment) {
  QString line;
  for (const QString& f : fields) line += field(f, width);
  // The comment always comes eight blanks after the last field. With no fields, the row is just
  // the blanks and the comment, which is what a plan with no motors or scalers produces.
  line += QStringLiteral("        ") + quoted(comment);
  // toLatin1 turns characters outside Latin-1 into question marks, so labels and comments need to
  // stay within that range.
  return line.toLatin1() + Eol;
}

template <typename F>
QStringList each(int count, F&& value) {
  QStringList out;
  // Calls value once for each index from 0 to count - 1 and collects the strings in order. Each
  // column builder below passes a lambda indexed by motor or scaler.
  for (int i = 0; i < count; ++i) out << value(i);
  return out;
}

// Tunable spectrometers first, then the stage motors: the motor order.
std::vector<KitMotor> motorsOf(const AppDirPlan& kitPlan) {
  // Tunable spectrometer motors come first. In the demo plan, the five spectrometer motors take
  // columns 1 to 5, and X, Y, Z and W follow as columns 6 to 9.
  std::vector<KitMotor> motors;
  for (const KitSpectrometer& s : kitPlan.tunable) motors.push_back(s.motor);
  for (const KitMotor& m : kitPlan.stage) motors.push_back(m);
  return motors;
}

// Fixed spectrometers first, then tunable ones: the scaler order.
std::vector<const KitSpectrometer*> scalersOf(const AppDirPlan& kitPlan) {
  // The pointers point into kitPlan's vectors, so the result must not outlive the plan or be used
  // after its lists change.
  std::vector<const KitSpectrometer*> scalers;
  for (const KitSpectrometer& s : kitPlan.fixed) scalers.push_back(&s);
  for (const KitSpectrometer& s : kitPlan.tunable) scalers.push_back(&s);
  return scalers;
}

const KitCrystal* findCrystal(const QString& name) {
  // Matches against the built-in crystal table, ignoring surrounding blanks and case, so " lif "
  // finds LIF. A nullptr result means the name is unknown.
  for (const KitCrystal& c : kitCrystals())
    if (name.trimmed().compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0) return &c;
  return nullptr;
}

bool isElementSymbol(const QString& symbol) {
  return std::any_of(kitElements().begin(), kitElements().end(), [&](const KitElement& e) {
    // Only the argument is trimmed; the comparison ignores case, so "fe" and "FE" match the same
    // entry.
    return symbol.trimmed().compare(QLatin1String(e.symbol), Qt::CaseInsensitive) == 0;
  });
}

bool isLineSymbol(const QString& line) {
  // The six names are in the same order as the line indexes 0 to 5 that kitLineEnergy accepts.
  static const QStringList lines = {"ka", "kb", "la", "lb", "ma", "mb"};
  return lines.contains(line.trimmed(), Qt::CaseInsensitive);
}

// An instrument the program would refuse is a mistake in the calling code: say
// which part is wrong rather than write files that end the program.
QString planProblem(const AppDirPlan& kitPlan) {
  // Checks run in a fixed order and return the first problem found, so a plan with several
  // problems reports only one. An empty string means the plan passes.
  const int f = int(kitPlan.fixed.size()), t = int(kitPlan.tunable.size()),
            s = int(kitPlan.stage.size());
  if (kitPlan.interfaceType < 0 || kitPlan.interfaceType > 8)
    return QStringLiteral("Interface type out of range");
  // Example: 3 fixed and 6 tunable pass with 9 in all. 4 fixed and 6 tunable fail on the total,
  // even though each count is within its own limit.
  if (f > 9 || t > 6 || f + t > 9) return QStringLiteral("Too many spectrometers");
  if (s != 0 && s != 2 && s != 3 && s != 4)
    return QStringLiteral("Stage motor count must be 0, 2, 3 or 4");
  // The multiple-of-4 rule means a planned picture never needs row padding in kitBitmapBytes: 1024
  // passes, while 1026 and 0 fail.
  if (kitPlan.imageSize < 4 || kitPlan.imageSize % 4 != 0 || kitPlan.imageSize > 4096)
    return QStringLiteral("Image size must be a multiple of 4 up to 4096");
  for (const KitSpectrometer* sc : scalersOf(kitPlan)) {
    // Six characters plus the two quotes fill exactly the eight-column fields of kitDetectorsText.
    if (sc->label.size() > 6)
      return QStringLiteral("Scaler label ") + sc->label +
             QStringLiteral(" is longer than 6 characters");
    // Every scaler, fixed or tunable, needs one to six crystals, because kitScalersText writes
    // exactly six crystal-name rows.
    if (sc->crystals.isEmpty() || sc->crystals.size() > 6)
      return QStringLiteral("Scaler ") + sc->label + QStringLiteral(" needs 1 to 6 crystals");
    for (const QString& c : sc->crystals)
      if (!findCrystal(c))
        return QStringLiteral("Crystal ") + c + QStringLiteral(" is not in the crystal table");
  }
  // Only fixed spectrometers need an element and a line; for tunable ones these fields are written
  // as empty quotes.
  for (const KitSpectrometer& sc : kitPlan.fixed)
    if (!isElementSymbol(sc.element) || !isLineSymbol(sc.line))
      return QStringLiteral("Fixed spectrometer ") + sc.label +
             QStringLiteral(" needs an element and a line");
  // Stage motors and tunable spectrometer motors are checked the same way, and equal limits fail
  // too.
  for (const KitMotor& m : motorsOf(kitPlan))
    if (!(m.low < m.high))
      return QStringLiteral("Motor ") + m.label +
             QStringLiteral(" has its low limit at or above its high limit");
  return {};
}

// Round half to even, the rounding of the program's charge creation.
long roundHalfEven(double x) {
  // Works from the floor, so negative values round correctly too: 2.5 gives 2 and 3.5 gives 4. For
  // -2.5, the floor is -3 with fraction 0.5, and because -3 is odd the result is -2.
  const double r = std::floor(x);
  const double frac = x - r;
  if (frac > 0.5) return long(r) + 1;
  if (frac < 0.5) return long(r);
  return (long(r) % 2 == 0) ? long(r) : long(r) + 1;
}

void putFloatLE(char* at, float v) {
  // memcpy moves the float's bits into an integer without breaking aliasing rules. qToLittleEndian
  // then stores them low byte first, whatever the host's byte order.
  quint32 bits;
  std::memcpy(&bits, &v, sizeof bits);
  qToLittleEndian(bits, at);
}

// A small deterministic generator: the same picture on every machine.
class XorShift {
 public:
  // A zero state would stay zero forever under shifts and xors, so a zero seed is replaced by 1.
  explicit XorShift(quint32 seed) : m_state(seed ? seed : 1u) {}
  quint32 next() {
    // The 13, 17, 5 xorshift steps on 32 bits. A nonzero state never becomes zero, so next never
    // returns 0.
    m_state ^= m_state << 13;
    m_state ^= m_state >> 17;
    m_state ^= m_state << 5;
    return m_state;
  }
  // Divides by 2^32, giving values in [0, 1). Because next is never 0, the result is never exactly
  // 0 either.
  double uniform() { return double(next()) / 4294967296.0; }
  // Scales uniform into [a, b), so between(0, 2 pi) gives an angle.
  double between(double a, double b) { return a + (b - a) * uniform(); }
  // Roughly normal, mean 0 and standard deviation 1.
  double gauss() {
    // The sum of twelve uniforms has mean 6 and variance 12 times 1/12. Subtracting 6 gives mean 0
    // and variance 1, with results always between -6 and 6.
    double s = 0;
    for (int i = 0; i < 12; ++i) s += uniform();
    return s - 6.0;
  }

 private:
  quint32 m_state;
};

// The one exception type of this file. Every helper throws it, and writeAppDirectory catches it
// and reports its text.
struct WriteError {
  QString text;
};

// Plain truncating writes: the kit makes a fresh directory, and syncing each
// small file would only slow down every test that starts from one.
void writeFileBytes(const QString& path, const QByteArray& bytes) {
  // Any error from writeNewFile becomes a WriteError naming the path, which stops all remaining
  // writes.
  if (const std::optional<Error> error = writeNewFile(path, bytes))
    throw WriteError{QStringLiteral("Unable to write ") + path + QStringLiteral(": ") +
                     error->description};
}

QByteArray readFileBytes(const QString& path) {
  // Used to copy the help files; an unreadable source stops the whole directory write through
  // WriteError.
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    throw WriteError{QStringLiteral("Unable to read ") + path + QStringLiteral(": ") +
                     f.errorString()};
  return f.readAll();
}

QByteArray noteText(const QString& file, const QString& what) {
  // A two-line placeholder: the file name with what it holds, then a fixed notice, each line
  // ending in CR LF.
  return (file + QStringLiteral(": ") + what + QStringLiteral(".")).toLatin1() + Eol +
         QByteArrayLiteral(
             "Written by the application-directory kit of Zalto, which only checks "
             "that this file exists.") +
         Eol;
}

QByteArray xedgeText() {
  // The nine shell names match K_SHELL through M5_SHELL in order, so the header columns line up
  // with the loop below.
  static const char* const shells[] = {"K", "L1", "L2", "L3", "M1", "M2", "M3", "M4", "M5"};
  QByteArray out = QByteArrayLiteral(
                       "XEDGE.DAT: X-ray absorption edge energies in eV of the Quorvina "
                       "suite (from xraylib; 0 = no edge).") +
                   Eol + QByteArrayLiteral("Zalto only checks that this file exists.") + Eol;
  QString head = QStringLiteral("   Z  Sym");
  for (const char* s : shells) head += QString::fromLatin1(s).rightJustified(10);
  out += head.toLatin1() + Eol;
  // One row per element from 1 to 100, indexing kitElements by z - 1, so that table must hold at
  // least 100 entries.
  for (int z = 1; z <= 100; ++z) {
    QString line = QString::number(z).rightJustified(4) + QStringLiteral("  ") +
                   QString::fromLatin1(kitElements()[z - 1].symbol).leftJustified(3);
    for (int shell = K_SHELL; shell <= M5_SHELL; ++shell) {
      // A fresh error slot for each call. A failed lookup is freed and written as 0, the header's
      // no-edge value.
      xrl_error* err = nullptr;
      const double e = EdgeEnergy(z, shell, &err);
      if (err) xrl_error_free(err);
      // EdgeEnergy returns keV. Multiplying by 10000, rounding and dividing by 10 gives eV with
      // one decimal, so 7.11203 keV becomes 71120 and then 7112.0.
      line += num(err ? 0.0f : float(std::round(e * 10000.0) / 10.0)).rightJustified(10);
    }
    out += line.toLatin1() + Eol;
  }
  return out;
}

// The demo position database, built whole under a scratch name and moved into
// place, never over an existing file.
void writeDemoPositions(const QString& path) {
  // An existing database is left as it is and counts as success, so running the kit again keeps
  // whatever positions it holds.
  if (QFileInfo::exists(path)) return;
  const QString scratch = path + QStringLiteral(".new");
  // A scratch file left by an earlier failed run is removed, so create starts from an empty file.
  QFile::remove(scratch);
  QString error;
  {
    std::unique_ptr<db::Connection> c = db::Connection::create(scratch, error);
    if (!c) throw WriteError{error};
    // Reports the connection's last error. Every failed step below throws through this lambda, and
    // the uncommitted scratch file stays behind.
    const auto fail = [&] { throw WriteError{path + QStringLiteral(": ") + c->error()}; };
    // All tables and inserts go into one transaction, which is committed only at the end.
    if (!c->exec("BEGIN") || !PositionCreateTables(*c) ||
        !FileInfoMakeNewTable(*c, QString::fromLatin1(KindPosition)))
      fail();
    struct DemoSample {
      int16_t type, number;
      const char* name;
      const char* description;
      float x, y;     // beam centre
      int points;     // along a line from the centre
      float dx, dy;   // step between points
      bool boundary;  // a square outline around the centre
    };
    // A standard sample (type 1) takes its name and description from its
    // standard in the kit's STANDARD.MDB, as adding it from there would.
    static const DemoSample samples[] = {
        {1, 26, nullptr, nullptr, -18000.0f, 15000.0f, 3, 40.0f, 0.0f, false},
        {1, 103, nullptr, nullptr, -15500.0f, 15200.0f, 2, 0.0f, 35.0f, false},
        {2, 1, "Basalt clast", "Traverse across the clast rim", 2000.0f, -3000.0f, 8, 25.5f, 12.25f,
         true},
        {2, 2, "Olivine grain", "Core and rim of the large grain", 6400.0f, -2500.0f, 5, -15.0f,
         30.0f, false},
        {3, 1, "Fe ka scan", "Wavescan on the iron standard", -17950.0f, 15010.0f, 1, 0.0f, 0.0f,
         false},
    };
    // Parameters ?1 to ?14 fill, in order: row, number, type, take-off, kilovolts, beam current,
    // beam size, name, description, magnification and the four beam-centre coordinates. The other
    // columns are fixed at 0 or an empty string.
    auto sample = c->prepare(
        "INSERT INTO Sample (RowOrder, Numbers, Types, FiducialSets, SetupNumbers, TakeOffs, "
        "KiloVolts, BeamCurrents, BeamSizes, Names, Descriptions, FileSetupNames, "
        "ColumnConditionStrings, Magnification, BeamCenterX, BeamCenterY, BeamCenterZ, "
        "BeamCenterW, FileSetupNumbers, ColumnConditionMethods) VALUES (?1, ?2, ?3, 0, 0, ?4, "
        "?5, ?6, ?7, ?8, ?9, '', '', ?10, ?11, ?12, ?13, ?14, 0, 0)");
    // PosToRow ties each position to its sample's RowOrder. GrainNumber is always 1 and AutoFocus
    // is always 0.
    auto point = c->prepare(
        "INSERT INTO Position (PosToRow, PosOrder, StageX, StageY, StageZ, StageW, GrainNumber, "
        "AutoFocus) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 1, 0)");
    // DigitizeToRow ties each outline corner to its sample's row in the same way.
    auto outline = c->prepare(
        "INSERT INTO Digitize (DigitizeToRow, DigitizeOrder, StageX, StageY, StageZ, StageW) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    if (!sample || !point || !outline) fail();
    // Rows are numbered from 1 in list order, and the same number goes into RowOrder and into the
    // child tables.
    int16_t row = 0;
    for (const DemoSample& d : samples) {
      ++row;
      QString name = QString::fromLatin1(d.name);
      QString description = QString::fromLatin1(d.description);
      // For standards, the name and description from the standard table replace the null pointers
      // in the list. Other sample types use their own strings.
      if (d.type == 1) {
        const auto& standards = kitStandards();
        const auto standard =
            std::find_if(standards.begin(), standards.end(),
                         [&d](const KitStandard& k) { return k.number == d.number; });
        if (standard == standards.end())
          throw WriteError{QStringLiteral("No kit standard numbered %1").arg(d.number)};
        name = QString::fromLatin1(standard->name);
        description = QString::fromLatin1(standard->description);
      }
      // All fourteen parameters are bound for each sample: take-off 40, 15 kV, current 20, beam
      // size 0, magnification 400, Z 0 and W 1 for every row.
      sample->bind(1, row).bind(2, d.number).bind(3, d.type).bind(4, 40.0f).bind(5, 15.0f);
      sample->bind(6, 20.0f).bind(7, 0.0f).bind(8, name);
      sample->bind(9, description).bind(10, 400.0f).bind(11, d.x);
      sample->bind(12, d.y).bind(13, 0.0f).bind(14, 1.0f);
      if (!sample->run()) fail();
      // Points step away from the beam centre. The first sample, at X -18000 with 3 points and dx
      // 40, gets X -18000, -17960 and -17920 at a constant Y of 15000.
      for (int i = 0; i < d.points; ++i) {
        point->bind(1, row).bind(2, int16_t(i + 1)).bind(3, d.x + float(i) * d.dx);
        point->bind(4, d.y + float(i) * d.dy).bind(5, 0.0f).bind(6, 1.0f);
        if (!point->run()) fail();
      }
      if (d.boundary) {
        // Corner offsets from the centre, taken in order around the outline: X runs from -100 to
        // 300 and Y from -100 to 200.
        const float corners[4][2] = {{-100, -100}, {300, -100}, {300, 200}, {-100, 200}};
        for (int i = 0; i < 4; ++i) {
          outline->bind(1, row).bind(2, int16_t(i + 1)).bind(3, d.x + corners[i][0]);
          outline->bind(4, d.y + corners[i][1]).bind(5, 0.0f).bind(6, 1.0f);
          if (!outline->run()) fail();
        }
      }
    }
    if (!c->exec("COMMIT")) fail();
  }
  // Only a committed database reaches the final name. QFile::rename does not replace an existing
  // file, so a file that appears at path in the meantime makes this fail.
  if (!QFile::rename(scratch, path))
    throw WriteError{QStringLiteral("Unable to put the position database in place at ") + path};
}

// The demo standard database, built whole under a scratch name and then put
// in place of any earlier one.
void writeStandardDatabase(const QString& path) {
  const QString scratch = path + QStringLiteral(".new");
  QFile::remove(scratch);
  QString error;
  {
    std::unique_ptr<db::Connection> c = db::Connection::create(scratch, error);
    if (!c) throw WriteError{error};
    // Works like the position writer's lambda, but names the failed step in parentheses, such as
    // tables or formula.
    const auto fail = [&](const char* what) {
      throw WriteError{QStringLiteral("Unable to write ") + path + QStringLiteral(" (") +
                       QLatin1String(what) + QStringLiteral("): ") + c->error()};
    };
    // Creates the three tables and the single File header row inside one transaction.
    if (!c->exec("BEGIN") ||
        !c->exec("CREATE TABLE File (Type TEXT(8), Version REAL, Title TEXT(64), User TEXT(64),"
                 " Description TEXT(255), Custom1 TEXT(64), Custom2 TEXT(64), Custom3 TEXT(64))") ||
        !c->exec("INSERT INTO File VALUES ('STANDARD', 6.09, 'Standard Database',"
                 " 'Quorvina', 'Common microanalysis standards', '', '', '')") ||
        !c->exec(
            "CREATE TABLE Standard (Numbers INTEGER, Names TEXT(64), Descriptions TEXT(255))") ||
        !c->exec("CREATE TABLE Composition (Numbers INTEGER, Elements TEXT(2), AtomicNumbers "
                 "INTEGER, Atoms REAL, WeightFractions REAL)"))
      fail("tables");
    auto standard = c->prepare("INSERT INTO Standard VALUES (?1, ?2, ?3)");
    auto component = c->prepare("INSERT INTO Composition VALUES (?1, ?2, ?3, ?4, ?5)");
    if (!standard || !component) fail("statements");
    // One Standard row per kit standard, then one Composition row for each element of its formula,
    // all keyed by the standard's number.
    for (const KitStandard& s : kitStandards()) {
      standard->bind(1, s.number)
          .bind(2, QString::fromLatin1(s.name))
          .bind(3, QString::fromLatin1(s.description));
      if (!standard->run()) fail("standard");
      const auto parts = kitComposition(QString::fromLatin1(s.formula));
      // kitComposition returns an empty list when xraylib cannot parse the formula, and that stops
      // the whole database.
      if (parts.empty()) fail("formula");
      for (const KitComponent& part : parts) {
        // Atomic numbers index kitElements from 1, so element z is entry z - 1.
        component->bind(1, s.number)
            .bind(2, QString::fromLatin1(kitElements()[part.atomicNumber - 1].symbol))
            .bind(3, part.atomicNumber)
            .bind(4, part.atoms)
            .bind(5, part.weightFraction);
        if (!component->run()) fail("composition");
      }
    }
    if (!c->exec("COMMIT")) fail("commit");
  }
  // The removal is needed because QFile::rename does not replace an existing file. It happens only
  // after the new database has been committed.
  QFile::remove(path);
  if (!QFile::rename(scratch, path))
    throw WriteError{QStringLiteral("Unable to put the standard database in place at ") + path};
}

}  // namespace

// ---- the built-in data ----

double kitAtomicWeight(int z) {
  xrl_error* err = nullptr;
  const double w = AtomicWeight(z, &err);
  // Returns 0.0 whenever xraylib reports an error, and kitElementsText then writes 0 as the
  // weight.
  if (err) {
    xrl_error_free(err);
    return 0.0;
  }
  return w;
}

float kitLineEnergy(int z, int line) {
  // Line indexes 0 to 5 map to these xraylib lines; any other index gives 0.
  static const int lines[6] = {KA_LINE, KB_LINE, LA1_LINE, LB1_LINE, MA1_LINE, MB_LINE};
  if (line < 0 || line > 5) return 0.0f;
  xrl_error* err = nullptr;
  const double kev = LineEnergy(z, lines[line], &err);
  if (err) {
    xrl_error_free(err);
    return 0.0f;
  }
  // xraylib gives keV and the result is in eV, so 1.5 keV becomes 1500. Zero or negative energies
  // and errors all give 0, which kitXLineBytes stores unchanged.
  return kev > 0 ? float(kev * 1000.0) : 0.0f;
}

std::vector<KitComponent> kitComposition(const QString& formula) {
  xrl_error* err = nullptr;
  // The formula is passed as Latin-1. The error is freed at once, and only a null result counts as
  // failure.
  compoundData* cd = CompoundParser(formula.toLatin1().constData(), &err);
  if (err) xrl_error_free(err);
  std::vector<KitComponent> out;
  if (!cd) return out;
  // Copies each element's atomic number, atom count and mass fraction, in the parser's order.
  for (int i = 0; i < cd->nElements; ++i)
    out.push_back({cd->Elements[i], cd->nAtoms[i], cd->massFractions[i]});
  // The parser's data is freed after copying, so the returned vector owns nothing from xraylib.
  FreeCompoundData(cd);
  return out;
}

QStringList kitRequiredFiles() {
  // A fixed list of file names that does not depend on any plan.
  return {"STANDARD.MDB", "XLINE.DAT",  "XEDGE.DAT",  "XFLUR.DAT",  "ELEMENTS.DAT", "ABSORB.DAT",
          "EMPMAC.DAT",   "EMPAPF.DAT", "LINEMU.DAT", "CITZMU.DAT", "EMPFAC.DAT",   "EMPPHA.DAT"};
}

QStringList kitUserDataFiles() {
  return {"VELCORA.DAT",    "MODAL.DAT",      "NISTBIN.DAT",    "MERIDEN.DAT",
          "AUAGCU2.DAT",    "NISTBINA20.DAT", "NISTBINZ10.DAT", "MERIDENA20.DAT",
          "MERIDENZ10.DAT", "KLV.DAT",        "SRM.DAT",        "ORE.DAT"};
}

QByteArray kitGridMineralsText() {
  // The hot-key file's layout: each quoted name padded to the next 14-column
  // zone, then the quoted key.
  return QByteArrayLiteral(
      "\"quartz\"      \"q\"\r\n"
      "\"plagioclase\" \"p\"\r\n"
      "\"K-feldspar\"  \"k\"\r\n"
      "\"biotite\"     \"b\"\r\n"
      "\"hornblende\"  \"h\"\r\n"
      "\"garnet\"      \"g\"\r\n"
      "\"opaque\"      \"o\"\r\n");
}

QByteArray kitLepText() {
  // Columns 1-9 data base name, 10-17 X x 10, 18-25 Y x 10, 26-33 Z x 100
  // (whole numbers, right-aligned), 56-77 sample name, 80 the focus digit.
  const auto line = [](const char* base, double x, double y, double z, const char* name,
                       char focus) {
    // Example: x -2500.5 becomes -25005 and z 11.25 becomes 1125, each right-aligned in eight
    // columns after the nine-column base name.
    QByteArray l = QByteArray(base).leftJustified(9, ' ');
    l += QByteArray::number(std::lround(x * 10.0)).rightJustified(8, ' ');
    l += QByteArray::number(std::lround(y * 10.0)).rightJustified(8, ' ');
    l += QByteArray::number(std::lround(z * 100.0)).rightJustified(8, ' ');
    // Columns 34 to 55 stay blank, so the sample name starts at column 56. The two blanks after it
    // put the focus digit in column 80.
    l += QByteArray(22, ' ');
    l += QByteArray(name).leftJustified(22, ' ');
    l += "  ";
    l += focus;
    return l + Eol;
  };
  QByteArray text;
  // Three reference points with empty names, then two sample groups. Within each group, only the
  // first point has focus digit 1.
  text += line("REF #1", -4000.0, -3000.0, 10.0, "", '1');
  text += line("REF #2", 4000.0, -3000.0, 12.0, "", '1');
  text += line("REF #3", -4000.0, 5000.0, 11.0, "", '1');
  text += line("MOUNT1", 1200.0, 800.0, 10.5, "Garnet core", '1');
  text += line("MOUNT1", 1250.0, 800.0, 10.6, "Garnet core", '0');
  text += line("MOUNT1", 1300.0, 800.0, 10.6, "Garnet core", '0');
  text += line("MOUNT1", -2500.5, 1500.2, 11.2, "Olivine rim", '1');
  text += line("MOUNT1", -2480.0, 1510.0, 11.25, "Olivine rim", '0');
  return text;
}

// ---- the instruments ----

AppDirPlan demoPlan() {
  // Spectrometer units: sin(theta) x 100000 on every crystal (see the header).
  const float u = kitCrystals()[2].twoD / 100000.0f;
  // u makes one spectrometer unit equal to twoD / 100000 of the third crystal, the one
  // kitCrystalsText marks as reference. Every spectrometer motor in the plan shares this value.
  const auto spectrometer = [u](const char* label, QStringList crystals, float deadTime) {
    KitSpectrometer s;
    s.label = QLatin1String(label);
    s.crystals = std::move(crystals);
    s.flipFlag = 1;
    s.deadTimeMicroseconds = deadTime;
    s.motor = {QLatin1String(label), 15000.0f, 88000.0f, 10.0f, u, 1, 1000.0f, 0.0005f, 0.0f};
    return s;
  };
  AppDirPlan kitPlan;
  kitPlan.interfaceType = 0;
  // Five tunable spectrometers and no fixed ones give five scaler columns and, with the stage,
  // nine motor columns.
  kitPlan.tunable = {
      spectrometer("Spec1", {"TAP", "PC1", "PC2", "PC3"}, 2.9f),
      spectrometer("Spec2", {"LIF", "PET"}, 3.1f),
      spectrometer("Spec3", {"LPET", "LLIF"}, 2.7f),
      spectrometer("Spec4", {"TAP", "PET"}, 3.3f),
      spectrometer("Spec5", {"LIF", "PET"}, 3.0f),
  };
  // Four stage motors, the largest count planProblem allows.
  kitPlan.stage = {
      {QStringLiteral("X"), -25000.0f, 25000.0f, 10.0f, 1.0f, 1, 1000.0f, 0.0f, 0.0f},
      {QStringLiteral("Y"), -25000.0f, 25000.0f, 10.0f, 1.0f, 1, 1000.0f, 0.0f, 0.0f},
      {QStringLiteral("Z"), -500.0f, 500.0f, 10.0f, 1.0f, 1, 1000.0f, 0.0f, 0.0f},
      // The rotation axis counts index positions 1 to RotationMotorIndexNumber.
      {QStringLiteral("W"), 0.5f, 4.5f, 1000.0f, 1.0f, 1, 1.0f, 0.0f, 0.0f},
  };
  kitPlan.columnPresent = true;
  kitPlan.faradayCupPresent = true;
  kitPlan.imageInterfacePresent = true;
  kitPlan.imageSize = 1024;
  kitPlan.writePositions = true;
  // kitSettingsText applies these last, so each entry replaces any default or computed value for
  // the same key.
  kitPlan.extraSettings = {
      // Short settling delays keep the simulated column pleasant to use.
      {"Software", "KilovoltChangeDelay", "2.0"},
      {"Software", "BeamCurrentChangeDelay", "1.0"},
      {"Software", "BeamSizeChangeDelay", "1.0"},
      {"Software", "ColumnConditionChangeDelay", "2.0"},
      {"Image", "ImageInterfaceNameChan1", "BSE"},
      {"Image", "ImageInterfaceNameChan2", "SE"},
      // demo1.bmp is square: a square scan field keeps pixels square.
      {"Image", "ImageInterfaceCalYMicrons", "300.0"},
      // View Disk Log opens the copy in a viewer that a Debian desktop has
      // (scripts/install-deps installs it).
      {"General", "FileViewer", DemoFileViewer},
      // Two holder pictures over the stage's travel: a round holder of seven
      // mounts (50 by 50 mm) and a thin-section holder (50 by 40 mm).
      {"Standards", "StageBitMapCount", "2"},
      {"Standards", "StageBitMapFile", "ROUNDHLD.WMF,THINSECT.WMF"},
      {"Standards", "StageBitMapXmin", "-25000,-25000"},
      {"Standards", "StageBitMapXmax", "25000,25000"},
      {"Standards", "StageBitMapYmin", "-25000,-20000"},
      {"Standards", "StageBitMapYmax", "25000,20000"},
  };
  return kitPlan;
}

AppDirPlan dcxDemoPlan() {
  // Starts from the full demo plan, so it keeps the demo's spectrometers, stage and extra
  // settings.
  AppDirPlan kitPlan = demoPlan();
  kitPlan.interfaceType = 1;
  // Beam scans belong to the simulated instrument's image interface.
  kitPlan.imageInterfacePresent = false;
  // Added after demoPlan's entries. put keeps a key's first position but its last value, so
  // MagnificationType 0 here replaces the 1 that columnPresent writes.
  kitPlan.extraSettings.push_back({"Hardware", "SimulatedDCXController", "1"});
  // The column is present but set by hand: serial column control comes with
  // the transports.
  kitPlan.extraSettings.push_back({"Hardware", "MagnificationType", "0"});
  return kitPlan;
}

AppDirPlan fixturePlan() {
  // Uses the same reference-crystal unit as demoPlan.
  const float u = kitCrystals()[2].twoD / 100000.0f;
  AppDirPlan kitPlan;
  // One fixed Si ka spectrometer on TAP, the form planProblem requires of a fixed spectrometer.
  KitSpectrometer fixed;
  fixed.label = QStringLiteral("Fix1");
  fixed.crystals = {QStringLiteral("TAP")};
  fixed.element = QStringLiteral("Si");
  fixed.line = QStringLiteral("ka");
  kitPlan.fixed = {fixed};
  KitSpectrometer sp1;
  sp1.label = QStringLiteral("Spec1");
  sp1.crystals = {QStringLiteral("TAP"), QStringLiteral("PET")};
  sp1.flipFlag = 1;
  sp1.motor = {QStringLiteral("Spec1"), 15000.0f, 88000.0f, 10.0f, u, 1, 1000.0f, 0.0f, 0.0f};
  // sp2 is a copy of sp1, so its motor label has to be changed separately from its scaler label.
  KitSpectrometer sp2 = sp1;
  sp2.label = QStringLiteral("Spec2");
  sp2.crystals = {QStringLiteral("LIF"), QStringLiteral("PET")};
  sp2.motor.label = QStringLiteral("Spec2");
  // The scaler order becomes Fix1, Spec1, Spec2, and the motor order Spec1, Spec2, X, Y, Z.
  kitPlan.tunable = {sp1, sp2};
  kitPlan.stage = {
      {QStringLiteral("X"), -20000.0f, 20000.0f, 10.0f, 1.0f, 1, 1000.0f, 0.0f, 0.0f},
      {QStringLiteral("Y"), -20000.0f, 20000.0f, 10.0f, 1.0f, 1, 1000.0f, 0.0f, 0.0f},
      {QStringLiteral("Z"), -500.0f, 500.0f, 10.0f, 1.0f, 1, 1000.0f, 0.0f, 0.0f},
  };
  // A small picture, still a multiple of 4 as planProblem requires.
  kitPlan.imageSize = 128;
  return kitPlan;
}

// ---- the files ----

QByteArray kitSettingsText(const AppDirPlan& kitPlan) {
  // Sections and keys keep insertion order. The file therefore follows the order of the defaults
  // table, with added keys placed where they were first put.
  struct Section {
    QString name;
    std::vector<std::pair<QString, QString>> keys;
  };
  std::vector<Section> sections;
  // Looks up a section ignoring case and appends it at the end if absent. The returned reference
  // is valid only until another section is added.
  const auto sectionNamed = [&](const QString& name) -> Section& {
    for (Section& s : sections)
      if (s.name.compare(name, Qt::CaseInsensitive) == 0) return s;
    sections.push_back({name, {}});
    return sections.back();
  };
  // A later put of an existing key, compared without case, replaces the value in place. The key
  // keeps its first spelling and position.
  const auto put = [&](const QString& section, const QString& key, const QString& value) {
    Section& s = sectionNamed(section);
    for (auto& [k, v] : s.keys)
      if (k.compare(key, Qt::CaseInsensitive) == 0) {
        v = value;
        return;
      }
    s.keys.emplace_back(key, value);
  };

  const int type = kitPlan.interfaceType;
  const QString on = QStringLiteral("1");
  // Every default is written, and the plan-dependent values below overwrite the entries they
  // share.
  for (const SettingsKeyDefault& d : settingsKeyDefaults()) {
    const QString& section = d.section;
    const QString& key = d.key;
    put(section, key, d.value);
    // Keys read only under a condition follow the key that decides it.
    if (key == QLatin1String("EDSThinWindowPresent")) {
      // Interface type 2 gets a WDS address and port, and type 7 a remote-login address and user.
      // Both are placed right after EDSThinWindowPresent in that key's section.
      if (type == 2) {
        put(section, QStringLiteral("WDS_IPAddress"), QStringLiteral("127.0.0.1"));
        put(section, QStringLiteral("WDS_ServicePort"), QStringLiteral("6000"));
      }
      if (type == 7) {
        put(section, QStringLiteral("Rlogin_IPAddress"), QStringLiteral("127.0.0.1"));
        put(section, QStringLiteral("Rlogin_Login"), QStringLiteral("probe"));
      }
    }
    // For interface type 1, each PHA key ending in Type gets its device name and its board and
    // channel counts right after it.
    if (type == 1 && section == QLatin1String("PHA") && key.endsWith(QLatin1String("Type"))) {
      static const QStringList groups = {"Hardware", "GainBias", "InteDiff", "Deadtime"};
      // Strips the leading PHA and the trailing Type. PHAGainBiasType has 15 characters, so mid(3,
      // 8) gives GainBias, index 1 in groups, and its device name becomes IOMapper2.
      const QString group = key.mid(3, key.size() - 7);
      const int g = int(groups.indexOf(group));
      put(section, QStringLiteral("PHA") + group + QStringLiteral("DeviceName"),
          QStringLiteral("IOMapper") + QString::number(g + 1));
      put(section, QStringLiteral("PHA") + group + QStringLiteral("NumberofBoards"),
          QStringLiteral("0"));
      put(section, QStringLiteral("PHA") + group + QStringLiteral("NumberofChannels"),
          QStringLiteral("0"));
    }
  }

  const QString hw = QStringLiteral("Hardware");
  // The counts come from the plan, so they always match the columns written to MOTORS.DAT and
  // SCALERS.DAT.
  put(hw, QStringLiteral("InterfaceType"), QString::number(type));
  put(hw, QStringLiteral("NumberOfFixedSpecs"), QString::number(kitPlan.fixed.size()));
  put(hw, QStringLiteral("NumberOfTunableSpecs"), QString::number(kitPlan.tunable.size()));
  put(hw, QStringLiteral("NumberOfStageMotors"), QString::number(kitPlan.stage.size()));
  // With a column, all five column keys are set to 1; without one, they keep their default values.
  if (kitPlan.columnPresent) {
    for (const char* key : {"OperatingVoltagePresent", "BeamCurrentPresent", "BeamSizePresent",
                            "MagnificationPresent", "MagnificationType"})
      put(hw, QLatin1String(key), on);
  }
  if (type == 4) put(QStringLiteral("Serial"), QStringLiteral("HandShaking"), QStringLiteral("0"));
  put(QStringLiteral("Image"), QStringLiteral("ImageInterfacePresent"),
      kitPlan.imageInterfacePresent ? on : QStringLiteral("0"));
  const QString fd = QStringLiteral("Faraday");
  put(fd, QStringLiteral("FaradayCupPresent"),
      kitPlan.faradayCupPresent ? on : QStringLiteral("0"));
  // Interface type 1 gets its own Faraday timing and scale; every other type uses the second value
  // of each pair.
  put(fd, QStringLiteral("FaradayCountTime"),
      type == 1 ? QStringLiteral("5.0") : QStringLiteral("1"));
  put(fd, QStringLiteral("MinimumFaradayCounts"),
      type == 1 ? QStringLiteral("1.0") : QStringLiteral("0.1"));
  put(fd, QStringLiteral("FaradayCountsToCurrentFactor"),
      type == 1 ? QStringLiteral("100.0") : QStringLiteral("1.0"));

  // Extra settings are applied last and so override everything above. A new section or key is
  // appended at the end.
  for (const KitSetting& s : kitPlan.extraSettings) put(s.section, s.key, s.value);

  // The header comment states the spectrometer and motor counts and marks interface type 0 as
  // simulated.
  QByteArray out = QByteArrayLiteral("; QUORVINA.INI: settings of the Quorvina suite for ") +
                   QByteArray::number(kitPlan.fixed.size()) + " fixed and " +
                   QByteArray::number(kitPlan.tunable.size()) + " tunable spectrometers and " +
                   QByteArray::number(kitPlan.stage.size()) + " stage motors" +
                   (type == 0 ? QByteArrayLiteral(" (simulated instrument)") : QByteArray()) + Eol +
                   QByteArrayLiteral("; Keys not listed take their default values.") + Eol;
  for (const Section& s : sections) {
    // Each section follows a blank line. Values are written exactly as stored, with no quoting or
    // escaping.
    out += Eol + '[' + s.name.toLatin1() + ']' + Eol;
    for (const auto& [k, v] : s.keys) out += k.toLatin1() + '=' + v.toLatin1() + Eol;
  }
  return out;
}

QByteArray kitMotorsText(const AppDirPlan& kitPlan) {
  // One column per motor in motorsOf order, twelve characters wide including the separating blank.
  const std::vector<KitMotor> m = motorsOf(kitPlan);
  const int n = int(m.size());
  constexpr int w = 12;
  QByteArray out;
  out += row(each(n, [&](int i) { return quoted(m[i].label); }), w, QStringLiteral("Motor Labels"));
  out += row(each(n, [&](int i) { return num(m[i].low); }), w, QStringLiteral("Low Limits"));
  out += row(each(n, [&](int i) { return num(m[i].high); }), w, QStringLiteral("High Limits"));
  out += row(each(n, [&](int i) { return num(m[i].stepsPerUnit); }), w,
             QStringLiteral("Steps Per Unit"));
  out += row(each(n, [&](int i) { return num(m[i].micronsPerUnit); }), w,
             QStringLiteral(
                 "Microns Per Unit (spectrometers: angstroms per unit on the reference crystal)"));
  out += row(each(n, [&](int i) { return QString::number(m[i].minimumSteps); }), w,
             QStringLiteral("Minimum Step Counts"));
  out += row(each(n, [&](int i) { return num(m[i].backlashFactor); }), w,
             QStringLiteral("Backlash Factors [backlash = (high - low) / factor]"));
  // Controller gains, following-error limit, acceleration, velocity,
  // deceleration and mode of the motion-controller card.
  static const double dcx[7] = {2.0, 10.0, 0.1, 1024.0, 50000.0, 20000.0, 50000.0};
  // The seven dcx values go to every motor alike, one row each, labelled V1 to V7.
  for (int v = 0; v < 7; ++v)
    out += row(each(n, [&](int) { return num(dcx[v]); }), w,
               QStringLiteral("DCX Motion Value V") + QString::number(v + 1));
  out += row(each(n, [&](int) { return QStringLiteral("7"); }), w,
             QStringLiteral("DCX Motion Value V8 [7 or 11]"));
  out += row(each(n, [&](int) { return QStringLiteral("1000"); }), w,
             QStringLiteral("Joystick Value 1"));
  out +=
      row(each(n, [&](int) { return QStringLiteral("1"); }), w, QStringLiteral("Joystick Value 2"));
  // Tolerance and park come from the plan, where 0 selects the defaults named in the row comments.
  out += row(each(n, [&](int i) { return num(m[i].tolerance); }), w,
             QStringLiteral("Relative Position Tolerances [0 = 0.002]"));
  out += row(each(n, [&](int i) { return num(m[i].park); }), w,
             QStringLiteral("Park Positions [0 = high limit or stage centre]"));
  return out;
}

QByteArray kitCrystalsText() {
  QByteArray out;
  // Counts records from 1, so the third crystal, whose twoD demoPlan and fixturePlan use, is
  // labelled as the reference.
  int record = 0;
  for (const KitCrystal& c : kitCrystals()) {
    ++record;
    // Fields are 8, 10, 10, 6 and 6 columns wide, and each begins with at least one blank.
    QString line = field(quoted(QLatin1String(c.name)), 8) + field(num(c.twoD), 10) +
                   field(num(c.k), 10) + field(quoted(QLatin1String(c.element)), 6) +
                   field(quoted(QLatin1String(c.line)), 6);
    line += QStringLiteral("        ") +
            quoted(record == 3 ? QStringLiteral("Name, 2d, K, element, line (reference crystal)")
                               : QStringLiteral("Name, 2d, K, element, line"));
    out += line.toLatin1() + Eol;
  }
  return out;
}

QByteArray kitScalersText(const AppDirPlan& kitPlan) {
  // Columns follow scalersOf: fixed spectrometers at indexes 0 to f - 1, tunable ones from f
  // onward.
  const auto sc = scalersOf(kitPlan);
  const int n = int(sc.size());
  const int f = int(kitPlan.fixed.size());
  constexpr int w = 10;
  const auto r = [&](int i) {  // the peaking unit of a tunable spectrometer
    // For the demo's tunable spectrometers, |88000 - 15000| / 6000 is about 12.17, giving a start
    // size of 122 and a stop size of 12. A fixed scaler uses 10, giving 100 and 10.
    return i >= f ? std::abs(sc[i]->motor.high - sc[i]->motor.low) / 6000.0f : 10.0f;
  };
  const auto fixedText = [&](int i, const QString& text) {
    // Tunable columns get empty quotes for element and line.
    return quoted(i < f ? text : QString());
  };
  QByteArray out;
  out +=
      row(each(n, [&](int i) { return quoted(sc[i]->label); }), w, QStringLiteral("Scaler Labels"));
  out += row(each(n, [&](int i) { return fixedText(i, sc[i]->element); }), w,
             QStringLiteral("Fixed Scaler Elements"));
  out += row(each(n, [&](int i) { return fixedText(i, sc[i]->line); }), w,
             QStringLiteral("Fixed Scaler X-ray Lines"));
  out += row(each(n, [&](int i) { return QString::number(sc[i]->flipFlag); }), w,
             QStringLiteral("Crystal Flip Flags [0 to 4]"));
  out += row(each(n, [&](int i) { return num(sc[i]->flipPosition); }), w,
             QStringLiteral("Crystal Flip Positions"));
  out += row(each(n, [&](int i) { return QString::number(sc[i]->crystals.size()); }), w,
             QStringLiteral("Number of Crystals"));
  // There are always six crystal rows. QStringList::value returns an empty string past the end, so
  // a spectrometer with two crystals gets empty quotes in rows 3 to 6.
  for (int c = 0; c < 6; ++c)
    out += row(each(n, [&](int i) { return quoted(sc[i]->crystals.value(c)); }), w,
               QStringLiteral("Crystal Names [") + QString::number(c + 1) + QLatin1Char(']'));
  out += row(each(n, [&](int i) { return num(sc[i]->deadTimeMicroseconds); }), w,
             QStringLiteral("Deadtimes (microseconds)"));
  out += row(each(n, [&](int) { return QStringLiteral("100"); }), w,
             QStringLiteral("Off-Peak Range Divisors"));
  out += row(each(n, [&](int) { return QStringLiteral("50"); }), w,
             QStringLiteral("Wavescan Range Divisors"));
  out += row(each(n, [&](int) { return QStringLiteral("200"); }), w,
             QStringLiteral("Peak-Scan Range Divisors"));
  out += row(each(n, [&](int) { return QStringLiteral("20"); }), w, QStringLiteral("Spare"));
  out += row(each(n, [&](int) { return QStringLiteral("10"); }), w, QStringLiteral("Spare"));
  out += row(each(n, [&](int i) { return num(std::round(r(i) * 10.0f)); }), w,
             QStringLiteral("Peaking Start Sizes"));
  // The stop size is at least 1, so a motor with a range under 3000, where r is below 0.5, still
  // gets a step of 1.
  out += row(each(n, [&](int i) { return num(std::max(1.0f, std::round(r(i)))); }), w,
             QStringLiteral("Peaking Stop Sizes"));
  out += row(each(n, [&](int) { return QStringLiteral("10"); }), w, QStringLiteral("Spare"));
  out += row(each(n, [&](int) { return QStringLiteral("10"); }), w, QStringLiteral("Spare"));
  out += row(each(n, [&](int) { return QStringLiteral("100"); }), w, QStringLiteral("Spare"));
  out += row(each(n, [&](int) { return QStringLiteral("0.5"); }), w,
             QStringLiteral("Default PHA Baselines"));
  out += row(each(n, [&](int) { return QStringLiteral("4.5"); }), w,
             QStringLiteral("Default PHA Windows"));
  out += row(each(n, [&](int) { return QStringLiteral("1000"); }), w,
             QStringLiteral("Default PHA Gains"));
  out += row(each(n, [&](int) { return QStringLiteral("1680"); }), w,
             QStringLiteral("Default PHA Biases"));
  // Four rows of conversion factor 1, one for each PHA quantity.
  for (const char* what : {"Baseline", "Window", "Gain", "Bias"})
    out +=
        row(each(n, [&](int) { return QStringLiteral("1"); }), w,
            QStringLiteral("PHA ") + QLatin1String(what) + QStringLiteral(" Conversion Factors"));
  out += row(each(n, [&](int) { return QStringLiteral("100"); }), w,
             QStringLiteral("Default Rowland Circle Positions"));
  out += row(each(n, [&](int) { return QStringLiteral("2"); }), w,
             QStringLiteral("Crystal Flip Times (seconds, -1 = flip-busy signal)"));
  out += row(each(n, [&](int) { return QStringLiteral("400"); }), w, QStringLiteral("Spare"));
  out += row(each(n, [&](int) { return QStringLiteral("0"); }), w,
             QStringLiteral("Deadtime Codes [0 = deadtime in microseconds]"));
  return out;
}

QByteArray kitDetectorsText(const AppDirPlan& kitPlan) {
  // Exactly the program's own neutral defaults.
  const auto sc = scalersOf(kitPlan);
  // Uses the same column order as SCALERS.DAT, with eight characters per field and no guaranteed
  // blank. A quoted six-character label fills its field exactly.
  const int n = int(sc.size());
  // Builds one row by calling value for each scaler index, then appends eight blanks and the
  // quoted comment.
  const auto line = [&](const std::function<QString(int)>& value, const QString& comment) {
    QString text;
    for (int i = 0; i < n; ++i) text += value(i).rightJustified(8);
    return (text + QStringLiteral("        ") + quoted(comment)).toLatin1() + Eol;
  };
  // Makes a value function that ignores the index, for rows where every column holds the same
  // text.
  const auto fixedValue = [](const char* v) { return [v](int) { return QString::fromLatin1(v); }; };
  const auto empty = fixedValue("\"\"");
  QByteArray out =
      line([&](int i) { return quoted(sc[i]->label); }, QStringLiteral("Scaler Labels"));
  static const char* const groups[4][2] = {{"Slit Sizes", "Slit Size Strings"},
                                           {"Slit Positions", "Slit Position Strings"},
                                           {"Detector Modes", "Detector Mode Strings"},
                                           {"Unused", "Unused Strings"}};
  // Each group writes a count of 0 and twelve rows of empty strings: 13 rows per group, 52 for all
  // four.
  for (const auto& g : groups) {
    out += line(fixedValue("0"), QStringLiteral("Number of ") + QLatin1String(g[0]));
    for (int k = 1; k <= 12; ++k)
      out += line(empty, QLatin1String(g[1]) + QStringLiteral(" [") + QString::number(k) +
                             QLatin1Char(']'));
  }
  static const char* const names[4] = {"Slit Size", "Slit Position", "Detector Mode", "Unused"};
  // Then come four flag rows, four position rows, four Rowland rows and four default-index rows,
  // making 69 lines with the label row.
  for (const char* g : names)
    out += line(fixedValue("0"),
                QLatin1String(g) +
                    QStringLiteral(" Exchange Flags [0=none, 1=any position, 2=at position]"));
  for (const char* g : names)
    out += line(fixedValue("0.0"), QLatin1String(g) + QStringLiteral(" Exchange Positions"));
  for (const char* g : names)
    out += line(fixedValue("0.0"), QLatin1String(g) + QStringLiteral(" Exchange Rowlands"));
  static const char* const plural[4][2] = {{"Slit Size", "Slit Sizes"},
                                           {"Slit Position", "Slit Positions"},
                                           {"Detector Mode", "Detector Modes"},
                                           {"Unused", "Unused"}};
  for (const auto& g : plural)
    out += line(fixedValue("1"), QStringLiteral("Default ") + QLatin1String(g[0]) +
                                     QStringLiteral(" Indexes [1 to Number of ") +
                                     QLatin1String(g[1]) + QLatin1Char(']'));
  return out;
}

QByteArray kitElementsText() {
  QByteArray out;
  // The element number is the entry's position in kitElements, counting from 1.
  int z = 0;
  for (const KitElement& e : kitElements()) {
    ++z;
    const QString sym = quoted(QLatin1String(e.symbol));
    // The symbol appears twice. Field widths are 4, 5, 5, 5, 7, 9, 3 and 3, and the atomic weight
    // comes from xraylib, 0 if unknown.
    const QString line = field(QString::number(z), 4) + field(sym, 5) + field(sym, 5) +
                         field(quoted(QLatin1String(e.line)), 5) +
                         field(quoted(QLatin1String(e.crystal)), 7) +
                         field(num(kitAtomicWeight(z)), 9) + field(QString::number(e.cations), 3) +
                         field(QString::number(e.oxygens), 3);
    out += line.toLatin1() + Eol;
  }
  return out;
}

QByteArray kitChargesText() {
  QByteArray out;
  int z = 0;
  for (const KitElement& e : kitElements()) {
    ++z;
    // The charge is twice the oxygens per cation, rounded half to even: 3 oxygens for 2 cations
    // gives 3, and 5 oxygens for 4 cations gives 2.5, which rounds to 2. An element with no
    // oxygens gets -1.
    long charge = e.oxygens > 0 ? roundHalfEven(2.0 * e.oxygens / e.cations) : -1;
    // Oxygen is set to -2 and the noble gases with these atomic numbers to 0, overriding the
    // ratio.
    if (z == 8) charge = -2;
    if (z == 2 || z == 10 || z == 18 || z == 36 || z == 54 || z == 86) charge = 0;
    const QString line = field(QString::number(z), 4) + field(quoted(QLatin1String(e.symbol)), 5) +
                         field(QString::number(charge), 4);
    out += line.toLatin1() + Eol;
  }
  return out;
}

QByteArray kitXLineBytes() {
  // The whole table starts as zeros, so records outside z 1 to 100 and any bytes of a record not
  // written below stay zero.
  QByteArray out(XLineRecordCount * XLineRecordSize, '\0');
  for (int z = 1; z <= 100; ++z) {
    char* record = out.data() + xlineRecordOffset(z);
    // Six little-endian floats per element at 4-byte steps, in eV, in the line order of
    // kitLineEnergy.
    for (int line = 0; line < 6; ++line) putFloatLE(record + 4 * line, kitLineEnergy(z, line));
  }
  return out;
}

QByteArray kitBitmapBytes(int size) {
  const int width = size, height = size;
  // Mean atomic number sets the backscatter brightness of each phase.
  static const int phases[] = {
      72,   // quartz
      84,   // albite
      96,   // orthoclase
      100,  // anorthite
      118,  // forsterite
      128,  // diopside
      112,  // apatite
      160,  // almandine
      172,  // fayalite
      182,  // sphalerite
      196,  // chalcopyrite
      204,  // pyrite
      212,  // magnetite
      226,  // zircon
      250,  // galena
  };
  // Counts the grey levels in the table, 15 here.
  constexpr int phaseCount = int(sizeof phases / sizeof phases[0]);
  // The fixed seed makes every call with the same size produce the same picture.
  XorShift rng(0x51A7E5EDu);
  // Every pixel starts at background level 26 before grains are painted; row y begins at index y *
  // width.
  std::vector<float> level(size_t(width) * height, 26.0f);  // epoxy

  // Grains are angular fragments: polygons with straight edges.
  struct Grain {
    std::vector<std::pair<double, double>> corners;
    double cx, cy, radius;
  };
  const auto makeGrain = [&](double cx, double cy, double radius) {
    Grain g{{}, cx, cy, radius};
    // Five to ten corners, because uniform is below 1 and int(uniform * 6) is 0 to 5.
    const int corners = 5 + int(rng.uniform() * 6);
    const double turn = rng.between(0, 2 * std::numbers::pi);
    const double stretch = rng.between(0.6, 1.0);  // elongated fragments
    for (int v = 0; v < corners; ++v) {
      // Corners are evenly spaced in angle, with jitter of up to 0.3 of a step and a radius of 0.7
      // to 1.1 times the nominal. Each is squeezed across the long axis by stretch, then rotated
      // by turn around the centre.
      const double a = turn + 2 * std::numbers::pi * (v + rng.between(-0.3, 0.3)) / corners;
      const double r = radius * rng.between(0.7, 1.1);
      const double u = r * std::cos(a - turn), w = r * std::sin(a - turn) * stretch;
      g.corners.emplace_back(cx + u * std::cos(turn) - w * std::sin(turn),
                             cy + u * std::sin(turn) + w * std::cos(turn));
    }
    return g;
  };
  // Inside test (even-odd) and the distance to the nearest edge.
  const auto locate = [](const Grain& g, double x, double y) {
    bool inside = false;
    double nearest = 1e30;
    const size_t n = g.corners.size();
    // j trails i, starting at the last corner, so the loop covers every edge including the closing
    // one. makeGrain always gives at least five corners.
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
      const auto [xi, yi] = g.corners[i];
      const auto [xj, yj] = g.corners[j];
      // A ray to the right crosses this edge when the edge's ends straddle y and the crossing lies
      // right of x. An odd number of crossings means the point is inside.
      if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
      const double ex = xj - xi, ey = yj - yi;
      // Projects the point onto the edge, clamped to its ends, and measures the distance to that
      // nearest point.
      const double t = std::clamp(((x - xi) * ex + (y - yi) * ey) / (ex * ex + ey * ey), 0.0, 1.0);
      nearest = std::min(nearest, std::hypot(x - xi - t * ex, y - yi - t * ey));
    }
    return std::pair{inside, nearest};
  };
  const auto paint = [&](const Grain& g, float grey, bool rim) {
    // Corners reach at most 1.1 times the radius, so a box of 1.15 times the radius plus one pixel
    // holds the whole polygon. The box is clipped to the picture.
    const int r = int(std::ceil(g.radius * 1.15)) + 1;
    const int x0 = std::max(0, int(g.cx) - r), x1 = std::min(width - 1, int(g.cx) + r);
    const int y0 = std::max(0, int(g.cy) - r), y1 = std::min(height - 1, int(g.cy) + r);
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        // Each pixel is tested at its centre.
        const auto [inside, edge] = locate(g, x + 0.5, y + 0.5);
        if (!inside) continue;
        // Polishing relief darkens a thin rim.
        level[size_t(y) * width + x] = float(grey * (rim && edge < 1.5 ? 0.8 : 1.0));
      }
  };
  // A thin crack of epoxy across a grain.
  const auto crack = [&](const Grain& g) {
    // Picks a random direction through the grain centre; the crack runs from -radius to +radius
    // along it.
    const double a = rng.between(0, std::numbers::pi);
    const double dx = std::cos(a), dy = std::sin(a);
    const int r = int(g.radius);
    for (int step = -r; step <= r; ++step) {
      // A sideways wobble of up to 1.5 pixels bends the crack. Only pixels inside both the grain
      // and the picture are set to 30.
      const double wobble = 1.5 * std::sin(step * 0.3);
      const int x = int(g.cx + step * dx - wobble * dy), y = int(g.cy + step * dy + wobble * dx);
      if (x < 0 || y < 0 || x >= width || y >= height) continue;
      if (!locate(g, x + 0.5, y + 0.5).first) continue;
      level[size_t(y) * width + x] = 30.0f;
    }
  };

  // The same field of view at every size: grain sizes follow the picture.
  const double scale = size / 512.0;
  std::vector<Grain> placed;
  // At most 400 tries and 55 grains. A try too close to an earlier grain is dropped, so the grain
  // count depends only on the seed and the size.
  for (int attempt = 0; attempt < 400 && placed.size() < 55; ++attempt) {
    const double radius = rng.between(10.0, 42.0) * scale;
    const double cx = rng.between(0, width), cy = rng.between(0, height);
    // Grains of a polished mount touch now and then but rarely overlap.
    const bool crowded = std::any_of(placed.begin(), placed.end(), [&](const Grain& o) {
      // Centres closer than 0.85 of the two radii summed count as crowded, which still lets edges
      // touch or overlap slightly.
      return std::hypot(o.cx - cx, o.cy - cy) < 0.85 * (o.radius + radius);
    });
    if (crowded) continue;
    placed.push_back(makeGrain(cx, cy, radius));
    const Grain& grain = placed.back();
    const int phase = int(rng.uniform() * phaseCount);
    // The grey is the phase's level plus or minus up to 4. Later grains paint over earlier pixels,
    // and inclusions paint over their host.
    paint(grain, float(phases[phase] + rng.between(-4, 4)), true);
    // Some grains hold small inclusions of a brighter phase, some a crack.
    if (rng.uniform() < 0.35) {
      const int inclusions = 1 + int(rng.uniform() * 3);
      for (int k = 0; k < inclusions; ++k) {
        const double a = rng.between(0, 2 * std::numbers::pi), off = rng.between(0, 0.45) * radius;
        const Grain small = makeGrain(grain.cx + off * std::cos(a), grain.cy + off * std::sin(a),
                                      radius * rng.between(0.06, 0.16));
        // Inclusions are 30 to 89 levels brighter than their host, capped at 250, and are painted
        // without a dark rim.
        paint(small, float(std::min(250, phases[phase] + 30 + int(rng.uniform() * 60))), false);
      }
    }
    // Only grains with a radius above 20 at the 512 scale can crack.
    if (radius > 20 * scale && rng.uniform() < 0.3) crack(grain);
  }

  // Detector noise.
  const int stride = (width + 3) / 4 * 4;
  // stride rounds the width up to a multiple of 4, the row alignment of the bitmap format. A width
  // of 130 gives 132, and the extra bytes stay 0.
  PixelArray pixels(size_t(stride) * height, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Adds noise with standard deviation 5 from gauss, then rounds and clamps the result to 0 to
      // 255.
      const double v = level[size_t(y) * width + x] + 5.0 * rng.gauss();
      // The picture is built top row first; the file holds the bottom row first.
      pixels[size_t(height - 1 - y) * stride + x] =
          uint8_t(std::clamp(int(std::lround(v)), 0, 255));
    }

  // bmpFileBytes receives the padded rows with the bottom row first.
  return bmpFileBytes(width, height, pixels);
}

bool writeAppDirectory(const QString& dir, const AppDirPlan& kitPlan, const QString& helpSource) {
  // The plan is checked before the directory or any file is touched, so a refused plan leaves the
  // disk unchanged.
  if (const QString problem = planProblem(kitPlan); !problem.isEmpty())
    return failError(problem, Title);
  // Every WriteError thrown below is caught inside this lambda and reported through failError with
  // its text.
  return guarded(Title, [&]() -> bool {
    try {
      if (!QDir().mkpath(dir))
        throw WriteError{QStringLiteral("Unable to create the directory ") + dir};
      // An absolute path with a trailing slash, so each file name is simply appended.
      const QString base = withTrailingSlash(QDir(dir).absolutePath());
      const auto write = [&](const char* name, const QByteArray& bytes) {
        writeFileBytes(base + QLatin1String(name), bytes);
      };
      // The settings and column files come first, all built from the same plan so their counts
      // agree.
      write("QUORVINA.INI", kitSettingsText(kitPlan));
      write("CRYSTALS.DAT", kitCrystalsText());
      write("ELEMENTS.DAT", kitElementsText());
      write("MOTORS.DAT", kitMotorsText(kitPlan));
      write("SCALERS.DAT", kitScalersText(kitPlan));
      // When a file is not wanted, any copy left in a reused directory is removed, so no old
      // version remains.
      if (kitPlan.writeCharges)
        write("CHARGES.DAT", kitChargesText());
      else
        QFile::remove(base + QStringLiteral("CHARGES.DAT"));
      if (kitPlan.writeDetectors)
        write("DETECTORS.DAT", kitDetectorsText(kitPlan));
      else
        QFile::remove(base + QStringLiteral("DETECTORS.DAT"));
      write("XLINE.DAT", kitXLineBytes());
      write("XEDGE.DAT", xedgeText());
      // Writes one placeholder for each listed note, naming the file and its content.
      for (const kit::DataFileNote& note : kit::dataFileNotes())
        write(note.file, noteText(QLatin1String(note.file), QLatin1String(note.what)));
      // The standard database is rebuilt every time, while the position database below is made
      // only if it is absent.
      writeStandardDatabase(base + QStringLiteral("STANDARD.MDB"));
      // The position database and the LEP file are written only when the plan asks for positions.
      if (kitPlan.writePositions) {
        writeDemoPositions(base + QStringLiteral("POSITION.MDB"));
        write(KitLepFile, kitLepText());
      }
      // The picture size comes from the plan, already checked to be a multiple of 4.
      write("demo1.bmp", kitBitmapBytes(kitPlan.imageSize));
      // The polygon outline the polygon grid window's Test reads: a pentagon
      // of about 400 microns on a slightly tilted surface, X Y Z a line.
      write("TEST3D.DAT", QByteArrayLiteral("0 -200 10") + Eol + QByteArrayLiteral("190 -62 12") +
                              Eol + QByteArrayLiteral("118 162 14") + Eol +
                              QByteArrayLiteral("-118 162 12") + Eol +
                              QByteArrayLiteral("-190 -62 10") + Eol);
      write("GRIDMIN.DAT", kitGridMineralsText());
      write(KitRoundHolderFile, kitRoundHolderMetafile());
      write(KitThinSectionHolderFile, kitThinSectionHolderMetafile());
      // With a help source, the help file is copied, and a context file beside it is copied too if
      // present. Otherwise a minimal context file is written below.
      if (!helpSource.isEmpty()) {
        write("QUORVINA.HLP", readFileBytes(helpSource));
        const QString contexts =
            QFileInfo(helpSource).absolutePath() + QStringLiteral("/QUORVINAHLP.INI");
        if (QFile::exists(contexts)) {
          write("QUORVINAHLP.INI", readFileBytes(contexts));
          // Returning here skips the minimal context file below, which would otherwise replace the
          // copied one.
          return true;
        }
      }
      // One section named after the program, holding a single FormMAIN entry. It is written when
      // there is no help source or no context file next to it.
      write("QUORVINAHLP.INI", QByteArrayLiteral("[") + ProgramExeName.toLatin1() +
                                   QByteArrayLiteral("]") + Eol + QByteArrayLiteral("FormMAIN=10") +
                                   Eol);
      return true;
    } catch (const WriteError& e) {
      return failError(e.text, Title);
    }
  });
}

}  // namespace zalto
