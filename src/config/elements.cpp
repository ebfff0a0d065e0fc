/*
 * Loads the element and charge tables into tables(), either from their files or from given bytes.
 * It also writes a charge file from the element table and maps X-ray line symbols and element
 * symbols to their indexes. Both loaders read exactly MaxElements rows through FieldReader into a
 * copy of tables(), and assign the copy back only after every row has passed, so a failed load
 * leaves the previous tables as they were. elementNumberOf searches ElementSymbols and
 * InitChargesCreate writes from the element columns, so both depend on InitElements having run.
 */
#include "config/elements.h"

#include <cmath>

#include "base/failure.h"
#include "base/filewriter.h"
#include "base/numberforms.h"
#include "base/rounding.h"
#include "config/fieldreader.h"
#include "config/filenames.h"

namespace zalto {

namespace {

// Both sides are trimmed before a case-blind compare, so " KA " matches "ka".
bool sameTrimmedNoCase(const QString& a, const QString& b) {
  return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

QString lineText(int line) { return QStringLiteral(" on line ") + signBlank(line); }

bool isNobleGas(int z) { return z == 2 || z == 10 || z == 18 || z == 36 || z == 54 || z == 86; }

}  // namespace

// Entries 0 and XrayLineCount + 1 are empty so that the six symbols sit at 1 to 6 and 0 can mean
// no line.
const std::array<QString, XrayLineCount + 2>& xraySymbols() {
  static const std::array<QString, XrayLineCount + 2> symbols = {QString(),
                                                                 QStringLiteral("ka"),
                                                                 QStringLiteral("kb"),
                                                                 QStringLiteral("la"),
                                                                 QStringLiteral("lb"),
                                                                 QStringLiteral("ma"),
                                                                 QStringLiteral("mb"),
                                                                 QString()};
  return symbols;
}

int xrayLineIndex(const QString& symbol) {
  const auto& symbols = xraySymbols();
  for (int i = 1; i <= XrayLineCount; ++i)
    if (sameTrimmedNoCase(symbols[i], symbol)) return i;
  return 0;
}

int elementNumberOf(const QString& symbol) {
  const QString s = symbol.trimmed();
  // A blank symbol gives 0 at once, and blank table slots are skipped, so an empty input never
  // matches an unfilled row.
  if (s.isEmpty()) return 0;
  const Tables& t = tables();
  for (int z = 1; z <= MaxElements; ++z)
    if (!t.ElementSymbols[z].trimmed().isEmpty() && sameTrimmedNoCase(t.ElementSymbols[z], s))
      return z;
  return 0;
}

namespace {

// The reader of a table: over text when given, else over the file at path.
std::optional<FieldReader> openTable(const QString& path, const QString& title,
                                     const QByteArray* text) {
  // Given bytes are read in place of the file; no open is tried and no error box is shown.
  if (text) return FieldReader::fromBytes(*text);
  auto reader = FieldReader::fromFile(path);
  if (!reader) (void)failError(QStringLiteral("Unable to open file ") + path, title);
  return reader;
}

bool loadElements(const QByteArray* text) {
  const QString title = QStringLiteral("InitElements");
  const QString& path = fileNames().ElementsFile;
  auto reader = openTable(path, title, text);
  if (!reader) return false;

  Tables t = tables();
  for (int line = 1; line <= MaxElements; ++line) {
    if (!reader->nextRow()) return failRead(*reader, path, title);
    const auto z = reader->readInt();
    // Each read runs only after the one before it succeeded, so the first failing field leaves all
    // later ones empty, and the reader's error names that field for failRead.
    const auto symbol = z ? reader->readText() : std::nullopt;
    const auto display = symbol ? reader->readText() : std::nullopt;
    const auto xray = display ? reader->readText() : std::nullopt;
    const auto crystal = xray ? reader->readText() : std::nullopt;
    const auto weight = crystal ? reader->readReal() : std::nullopt;
    const auto cations = weight ? reader->readInt() : std::nullopt;
    const auto oxygens = cations ? reader->readInt() : std::nullopt;
    if (!oxygens) return failRead(*reader, path, title);
    (void)reader->endRow();

    // A row passes only with all of these: z from 1 to MaxElements, a display symbol equal to the
    // look-up symbol apart from case and blanks, a known X-ray line and crystal, a weight of 1 to
    // 254, 1 to 9 cations and 0 to 9 oxygens. A weight of 0.5 or 0 cations ends the whole load.
    const bool good = *z >= 1 && *z <= MaxElements && sameTrimmedNoCase(*symbol, *display) &&
                      xrayLineIndex(*xray) != 0 && crystalRecordOf(*crystal) != 0 &&
                      *weight >= 1.0f && *weight <= 254.0f && *cations >= 1 && *cations <= 9 &&
                      *oxygens >= 0 && *oxygens <= 9;
    if (!good)
      return failWarning(QStringLiteral("Invalid element data in ") + path + lineText(line), title);

    // Values go to slot line, not slot z: the file's row order, not its z column, decides where an
    // element lands.
    t.ElementAtomicNumbers[line] = static_cast<int16_t>(*z);
    t.ElementSymbols[line] = *symbol;
    t.ElementDisplaySymbols[line] = *display;
    t.ElementDefaultXrays[line] = *xray;
    t.ElementDefaultCrystals[line] = *crystal;
    t.ElementAtomicWeights[line] = *weight;
    t.ElementCations[line] = static_cast<int16_t>(*cations);
    t.ElementOxygens[line] = static_cast<int16_t>(*oxygens);
  }
  tables() = std::move(t);
  return true;
}

}  // namespace

bool InitElements() { return loadElements(nullptr); }
bool InitElementsFrom(const QByteArray& text) { return loadElements(&text); }

// Oxygen is tested before the noble gases, and both before the counts. Otherwise twice the oxygens
// over the cations is rounded half to even: 2 cations with 3 oxygens give 3, and 4 cations with 5
// oxygens give 2.5 and so 2.
int defaultCharge(int z, int cations, int oxygens) {
  if (z == 8) return -2;
  if (isNobleGas(z)) return 0;
  if (oxygens <= 0 || cations <= 0) return -1;
  return static_cast<int>(roundHalfEven(2.0 * oxygens / cations));
}

bool InitChargesCreate() {
  const QString title = QStringLiteral("InitChargesCreate");
  const QString& path = fileNames().ChargesFile;
  const Tables& t = tables();
  QString out;
  for (int z = 1; z <= MaxElements; ++z) {
    const int charge = defaultCharge(z, t.ElementCations[z], t.ElementOxygens[z]);
    // Writes one row per element: z, the trimmed display symbol in double quotes, and the charge,
    // two blanks apart and ended by CR LF. The quotes make FieldReader take the symbol as one text
    // value, matching the z, text, real order that loadCharges reads.
    out += formatText(QString::number(z), u"@@@@") + QStringLiteral("  ") +
           formatText(QLatin1Char('"') + t.ElementDisplaySymbols[z].trimmed() + QLatin1Char('"'),
                      u"@@@@") +
           QStringLiteral("  ") + formatText(QString::number(charge), u"@@@@") +
           QStringLiteral("\r\n");
  }
  return writeFileOrFail(path, out.toUtf8(), title);
}

namespace {

bool loadCharges(const QByteArray* text) {
  const QString title = QStringLiteral("InitCharges");
  const QString& path = fileNames().ChargesFile;
  auto reader = openTable(path, title, text);
  if (!reader) return false;

  Tables t = tables();
  for (int line = 1; line <= MaxElements; ++line) {
    if (!reader->nextRow()) return failRead(*reader, path, title);
    const auto z = reader->readInt();
    const auto symbol = z ? reader->readText() : std::nullopt;
    // Read as a real although written as a whole number, so fractional charges entered by hand are
    // kept.
    const auto charge = symbol ? reader->readReal() : std::nullopt;
    if (!charge) return failRead(*reader, path, title);
    (void)reader->endRow();
    // Charges from -10 to 10 inclusive pass; any other ends the load with a warning naming the
    // line.
    if (!(*charge >= -10.0f && *charge <= 10.0f))
      return failWarning(QStringLiteral("Invalid charge data in ") + path + lineText(line), title);
    // Only the charges change; the element columns of the copy keep what the element load put
    // there.
    t.ElementCharges[line] = *charge;
  }
  tables() = std::move(t);
  return true;
}

}  // namespace

bool InitCharges() { return loadCharges(nullptr); }
bool InitChargesFrom(const QByteArray& text) { return loadCharges(&text); }

}  // namespace zalto
