#pragma once
// The application-directory kit: one call writes everything the program
// needs to start on an instrument described by an AppDirPlan. The same code
// makes the demo directory (`zalto --init-appdir DIR`) and the small fixture
// directories that tests start from, so the files a test reads are the files
// a user runs with.
//
// What it writes, and why each file looks the way it does:
//  - QUORVINA.INI: every section, the instrument's own keys (interface, the
//    spectrometer and stage counts, the column options that are present) and
//    every other key of the settings reader at its default value, so the
//    file documents itself and an edit starts from a valid line. Keys that
//    are read only under a condition are written only when it holds. The
//    remote-login password is never written.
//  - MOTORS.DAT, CRYSTALS.DAT, SCALERS.DAT, DETECTORS.DAT: one row per line,
//    every field preceded by at least one blank, text fields in double quotes,
//    then a quoted comment; DETECTORS.DAT in exactly the layout the program
//    itself creates when the file is missing.
//  - Units. Stage motors count micrometres (microns per unit 1); the W axis
//    counts index positions 1 to 4 (limits 0.5 to 4.5). Spectrometers count
//    sin(theta) x 100000, so the microns-per-unit value of a spectrometer is
//    2d(reference) / 100000: position = lambda / u x 2d(ref) / (2d (1 - K))
//    = 100000 x lambda / (2d (1 - K)). Limits 15000 to 88000 hold the usual
//    lines on the usual crystals (Fe ka on LIF near 48000, Si ka on TAP near
//    27700, Pb ma on PET near 60500).
//  - CRYSTALS.DAT: real 2d spacings; the refraction constants are estimates
//    from each crystal's density and electron count (K = 2.70e-6 rho Z/A
//    (2d)^2), multilayers a typical value. PET is the third record because
//    the third record is the reference crystal of every position.
//  - ELEMENTS.DAT: the 100 elements with atomic weights from xraylib, the
//    usual default lines (ka up to Zn, la up to Ta, ma from W on) on a crystal
//    that reaches the line, and the usual oxide formulas.
//  - CHARGES.DAT: by the program's own creation rule (optional, so tests can
//    exercise the creation).
//  - XLINE.DAT: records of 188 bytes; element Z is record Z + 2 (records
//    count from 1, so the first two records, all zeros, hold no element).
//    Each element record starts with six little-endian 32-bit floats, the
//    energies in eV of ka, kb, la, lb, ma, mb from xraylib (ka and kb the
//    line groups, la the L3-M5 line, lb the L2-M4 line, ma the M5-N7 line,
//    mb the M4-N6 line); 0 where xraylib has no value. The remaining 164 bytes
//    are zeros.
//  - XEDGE.DAT: absorption edges from xraylib as text; the other data files
//    of the suite that this program only checks for (XFLUR.DAT, ABSORB.DAT,
//    EMPMAC.DAT, EMPAPF.DAT, LINEMU.DAT, CITZMU.DAT, EMPFAC.DAT, EMPPHA.DAT)
//    and the UserData examples are short texts that say what they are.
//  - STANDARD.MDB: an SQLite file with the table `Standard` (`Numbers`,
//    `Names`, `Descriptions`), the one-record `File` table of every suite
//    database (kind "STANDARD") and `Composition` (`Numbers`, `Elements`,
//    `AtomicNumbers`, `Atoms`, `WeightFractions`) with the weight fractions
//    of each standard's formula.
//  - POSITION.MDB (demo only, and only when missing): standards 26 and 103,
//    two unknowns (one with a boundary) and a wavescan, inside the demo
//    stage's limits, so the position windows have something to show.
//  - demo1.bmp: a synthetic backscattered-electron picture of mineral grains
//    in epoxy, 8 bits with a grey palette, written by the program's own bitmap
//    writer (base/bitmap.h). The simulated interface samples it down to the asked size and
//    refuses a file smaller than asked, so the demo picture is as large as
//    the largest image size (1024). The noise comes from a fixed seed, so
//    the file is the same on every run.
//  - QUORVINA.HLP (copied when a help source is given) and QUORVINAHLP.INI.
//
// Every text file ends its lines in CR LF, as the suite's own files do.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace zalto {

// One motor of MOTORS.DAT.
struct KitMotor {
  QString label;
  float low = 0.0f;
  float high = 0.0f;
  float stepsPerUnit = 10.0f;
  float micronsPerUnit = 1.0f;
  int16_t minimumSteps = 1;
  float backlashFactor = 1000.0f;
  float tolerance = 0.0f;  // 0: the program's default
  float park = 0.0f;       // 0: the program's default
};

// One spectrometer: a scaler of SCALERS.DAT, plus its motor when tunable.
struct KitSpectrometer {
  QString label;         // scaler label, at most 6 characters
  QStringList crystals;  // 1 to 6 names of CRYSTALS.DAT
  QString element;       // fixed spectrometers: the element counted
  QString line;          // fixed spectrometers: its X-ray line
  int16_t flipFlag = 0;
  float flipPosition = 0.0f;
  float deadTimeMicroseconds = 3.0f;
  KitMotor motor;  // tunable spectrometers only
};

// A settings line added to QUORVINA.INI, or replacing the kit's own value of
// that key.
struct KitSetting {
  QString section;
  QString key;
  QString value;
};

struct AppDirPlan {
  int16_t interfaceType = 0;
  std::vector<KitSpectrometer> fixed;    // F
  std::vector<KitSpectrometer> tunable;  // T
  std::vector<KitMotor> stage;           // S: X, Y, Z, W in order (0, 2, 3 or 4)
  // Column options of the simulated instrument.
  bool columnPresent = false;  // voltage, current, size and magnification
  bool faradayCupPresent = false;
  bool imageInterfacePresent = false;
  int imageSize = 128;  // demo1.bmp width and height, a multiple of 4
  bool writeCharges = true;
  bool writeDetectors = true;
  // A POSITION.MDB holding a few standards, unknowns and a wavescan, written
  // only where the directory has none (stored positions are never replaced).
  bool writePositions = false;
  std::vector<KitSetting> extraSettings;
};

// The file viewer of the demo directory: a terminal paging the file.
inline constexpr char DemoFileViewer[] = "xterm -e less";

// The simulated instrument of the demo: 5 tunable spectrometers, X, Y, Z, W.
AppDirPlan demoPlan();
// The demo instrument on the DCX interface (InterfaceType 1) with the
// simulated DCX controller: `zalto --init-appdir DIR --interface dcx`.
AppDirPlan dcxDemoPlan();
// The small instrument of the tests: 1 fixed, 2 tunable, X, Y, Z.
AppDirPlan fixturePlan();

// Writes the application directory dir (created when missing); existing
// files are replaced. helpSource, when not empty, is the help file copied as
// QUORVINA.HLP (its sibling QUORVINAHLP.INI, when present, is copied too).
// A failure shows the error box titled "writeAppDirectory".
[[nodiscard]] bool writeAppDirectory(const QString& dir, const AppDirPlan& kitPlan,
                                     const QString& helpSource = {});

// The file contents, for tests that want one file or a mutated copy.
QByteArray kitSettingsText(const AppDirPlan& kitPlan);
QByteArray kitMotorsText(const AppDirPlan& kitPlan);
QByteArray kitCrystalsText();
QByteArray kitScalersText(const AppDirPlan& kitPlan);
QByteArray kitDetectorsText(const AppDirPlan& kitPlan);
QByteArray kitElementsText();
QByteArray kitChargesText();
QByteArray kitXLineBytes();
QByteArray kitBitmapBytes(int size);

// The files the start-up check requires, in its order.
QStringList kitRequiredFiles();
// The example files the first start copies into UserData.
QStringList kitUserDataFiles();
// The grid-minerals hot keys of a few common rock-forming phases, which the
// first start copies into UserData as GRIDMIN.DAT.
QByteArray kitGridMineralsText();
// The demo's fixed-column position file (DEMO.LEP): three reference marks
// and two samples of a mount on the demo stage, for Load Custom Position
// Format #1 and then Import.
inline constexpr char KitLepFile[] = "DEMO.LEP";
QByteArray kitLepText();

inline constexpr int XLineRecordSize = 188;
inline constexpr int XLineRecordCount = 102;
// Byte offset of element z's record (z from 1).
constexpr qint64 xlineRecordOffset(int z) { return qint64(z + 2 - 1) * XLineRecordSize; }

// The built-in data the files are made from.
struct KitElement {
  const char* symbol;
  const char* line;     // default X-ray line
  const char* crystal;  // default crystal
  int16_t cations;
  int16_t oxygens;
};
struct KitCrystal {
  const char* name;
  float twoD;
  float k;
  const char* element;
  const char* line;
};
struct KitStandard {
  int16_t number;
  const char* name;
  const char* description;
  const char* formula;
};
struct KitComponent {
  int atomicNumber;
  double atoms;           // per formula unit
  double weightFraction;  // from the atomic weights
};

const std::vector<KitElement>& kitElements();  // 100, by atomic number
const std::vector<KitCrystal>& kitCrystals();
const std::vector<KitStandard>& kitStandards();
// The composition of a formula ("CaMgSi2O6", "Ca5(PO4)3F"); empty when it
// does not parse.
std::vector<KitComponent> kitComposition(const QString& formula);
// Atomic weight of element z from xraylib.
double kitAtomicWeight(int z);
// Line energy in eV of element z, line index 0 to 5 (ka, kb, la, lb, ma, mb);
// 0 when xraylib has none.
float kitLineEnergy(int z, int line);

// Shared by the kit's two source files.
namespace kit {
struct DataFileNote {
  const char* file;
  const char* what;
};
const std::vector<DataFileNote>& dataFileNotes();
}  // namespace kit

}  // namespace zalto
