// libFuzzer target: the table readers on any bytes. The first input byte
// picks the file that receives the rest (MOTORS.DAT, CRYSTALS.DAT,
// SCALERS.DAT, DETECTORS.DAT, ELEMENTS.DAT or CHARGES.DAT) and whether the
// debug echo is on; every other table is a valid companion for one fixed and
// two tunable spectrometers with three stage motors. The loading order of the
// start-up sequence then runs with an operator that answers every box
// silently. Nothing may crash, hang or trip a sanitizer.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

#include "app/appdir.h"
#include "app/eventpump.h"
#include "app/log.h"
#include "app/operator.h"
#include "app/seams.h"
#include "config/elements.h"
#include "config/filenames.h"
#include "config/settings.h"
#include "config/tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

using namespace zalto;

class SilentOperator final : public Operator {
 public:
  int msgBox(const QString&, int, const QString&) override { return Answer::Ok; }
  int msgBoxAll(const QString&, const QString&) override { return Answer::No; }
  std::optional<QString> inputBox(const QString&, const QString&, const QString&) override {
    return std::nullopt;
  }
  std::optional<QString> passwordBox(const QString&, const QString&) override {
    return std::nullopt;
  }
  std::optional<QString> fileDialog(const FileDialogRequest&) override { return std::nullopt; }
  std::optional<LogFont> fontDialog(const LogFont&) override { return std::nullopt; }
  bool printSetupDialog() override { return false; }
  PrintOutcome printDocument(const QString&, bool, QString*) override {
    return PrintOutcome::Cancelled;
  }
  void pushBusyPointer() override {}
  void popBusyPointer() override {}
  void resetPointer() override {}
  bool playSound(const QString&, QString*) override { return false; }
  void setClipboardText(const QString&) override {}
};

class StillPump final : public EventPump {
 public:
  TimePoint now() const override { return TimePoint{}; }
  void processEvents() override {}
  void waitForEvents(TimePoint) override {}
};

class NoEnd final : public ProgramEnd {
 public:
  void endProgram() override {}
  bool ended() const override { return false; }
};

class NoLauncher final : public ProcessLauncher {
 public:
  bool startDetached(const QString&, const QStringList&, QString*) override { return false; }
};

struct World {
  SilentOperator op;
  StillPump pump;
  NoEnd end;
  NoLauncher launcher;
  SystemWallClock clock;
  QTemporaryDir dir;
  QString appDir;
};

World* world = nullptr;

const char kCrystals[] =
    "\"TAP\"  25.745  0.000324  \"Mg\"  \"ka\"\r\n"
    "\"PET\"  8.742   0.000144  \"Ti\"  \"ka\"\r\n"
    "\"LIF\"  4.0267  0.000058  \"Fe\"  \"ka\"\r\n";

const char kMotors[] =
    "\"SP1\" \"SP2\" \"X\" \"Y\" \"Z\"  \"Motor Labels\"\r\n"
    "17000 17000 -20000 -20000 -500\r\n"
    "88000 88000 20000 20000 500\r\n"
    "10 10 250 250 100\r\n"
    "0.0001 0.0001 1 1 1\r\n"
    "1 1 1 1 1\r\n"
    "100 100 200 200 100\r\n"
    "1 1 1 1 1\r\n1 1 1 1 1\r\n1 1 1 1 1\r\n1 1 1 1 1\r\n1 1 1 1 1\r\n1 1 1 1 1\r\n"
    "1 1 1 1 1\r\n"
    "7 7 11 11 11\r\n"
    "10 10 10 10 10\r\n"
    "100 100 100 100 100\r\n"
    "0 0 0 0 0\r\n"
    "0 0 0 0 0\r\n";

const char kScalers[] =
    "\"EDS\" \"WDS 1\" \"WDS 2\"\r\n"
    "\"Si\" \"\" \"\"\r\n"
    "\"ka\" \"\" \"\"\r\n"
    "0 1 2\r\n"
    "0 0 45000\r\n"
    "1 2 2\r\n"
    "\"TAP\" \"TAP\" \"PET\"\r\n"
    "\"\" \"LIF\" \"LIF\"\r\n"
    "\"\" \"\" \"\"\r\n\"\" \"\" \"\"\r\n\"\" \"\" \"\"\r\n\"\" \"\" \"\"\r\n"
    "3 3 2.5\r\n"
    "0 100 100\r\n0 50 50\r\n0 200 200\r\n"
    "0 40 40\r\n0 20 20\r\n"
    "0 200 200\r\n0 20 20\r\n"
    "0 10 10\r\n0 10 10\r\n0 50 50\r\n"
    "0.5 0.5 0.5\r\n4 4 4\r\n16 16 16\r\n1650 1650 1650\r\n"
    "1 1 1\r\n1 1 1\r\n1 1 1\r\n1 1 1\r\n"
    "100 100 100\r\n"
    "0 2 -1\r\n"
    "0 0 0\r\n"
    "0 0 0\r\n";

const char kSymbols[] =
    "H He Li Be B C N O F Ne Na Mg Al Si P S Cl Ar K Ca Sc Ti V Cr Mn Fe Co Ni Cu Zn Ga Ge As Se "
    "Br Kr Rb Sr Y Zr Nb Mo Tc Ru Rh Pd Ag Cd In Sn Sb Te I Xe Cs Ba La Ce Pr Nd Pm Sm Eu Gd Tb "
    "Dy Ho Er Tm Yb Lu Hf Ta W Re Os Ir Pt Au Hg Tl Pb Bi Po At Rn Fr Ra Ac Th Pa U Np Pu Am Cm "
    "Bk Cf Es Fm";

QByteArray elementsFile() {
  const QStringList symbols = QString::fromLatin1(kSymbols).split(QLatin1Char(' '));
  QByteArray out;
  for (int z = 1; z <= MaxElements && z <= symbols.size(); ++z) {
    const QString s = symbols[z - 1];
    out += QStringLiteral("%1 \"%2\" \"%3\" \"ka\" \"LIF\" %4 1 1\r\n")
               .arg(z)
               .arg(s.toLower(), s)
               .arg(std::min(2.0 * z, 254.0))
               .toLatin1();
  }
  return out;
}

QByteArray chargesFile() {
  const QStringList symbols = QString::fromLatin1(kSymbols).split(QLatin1Char(' '));
  QByteArray out;
  for (int z = 1; z <= MaxElements && z <= symbols.size(); ++z)
    out += QStringLiteral("%1, \"%2\", 2\r\n").arg(z).arg(symbols[z - 1]).toLatin1();
  return out;
}

QByteArray detectorsFile() {
  QByteArray out = "\"EDS\" \"WDS 1\" \"WDS 2\"\r\n";
  for (int group = 0; group < 4; ++group) {
    out += "0 0 0\r\n";
    for (int k = 0; k < 12; ++k) out += "\"\" \"\" \"\"\r\n";
  }
  for (int k = 0; k < 4; ++k) out += "0 0 0\r\n";
  for (int k = 0; k < 8; ++k) out += "0.0 0.0 0.0\r\n";
  for (int k = 0; k < 4; ++k) out += "1 1 1\r\n";
  return out;
}

void write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

// The start-up order, stopping at the first failure as the program does.
void load() {
  if (!InitCrystals() || !InitElements() || !InitMotors() || !InitScalers()) return;
  if (!InitCharges()) return;
  if (!InitDetectors()) return;
  (void)MiscGetCrystalParameters(QStringLiteral("lif"));
  for (int s = 0; s <= MaxScalers + 1; ++s) {
    for (int i = -1; i <= 14; ++i) {
      (void)detectorSlitSizeName(s, i);
      (void)detectorSlitPositionName(s, i);
      (void)detectorModeName(s, i);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static int qtArgc = 1;
  static char name[] = "fuzz_tables";
  static char* qtArgv[] = {name, nullptr};
  static QCoreApplication app(qtArgc, qtArgv);
  static World w;
  world = &w;
  world->appDir = world->dir.path() + QLatin1Char('/');
  QDir(world->dir.path()).mkpath(QStringLiteral("UserData"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!world) LLVMFuzzerInitialize(nullptr, nullptr);
  resetSettings();
  resetTables();
  resetLogState();
  resetFileNames();
  resetShellState();
  seams() = Seams{&world->op, &world->pump, &world->end, &world->launcher, &world->clock};
  shellState().ApplicationDirectory = world->appDir;
  setFileNames(world->appDir);
  settings().UserDataDirectory = world->appDir + QStringLiteral("UserData");
  settings().NumberOfFixedSpecs = 1;
  settings().NumberOfTunableSpecs = 2;
  settings().NumberOfStageMotors = 3;

  const uint8_t selector = size > 0 ? data[0] : 0;
  const QByteArray input =
      size > 1 ? QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1))
               : QByteArray();
  settings().DebugMode = (selector & 0x08) != 0;

  static const QByteArray elements = elementsFile();
  static const QByteArray charges = chargesFile();
  static const QByteArray detectors = detectorsFile();
  write(fileNames().CrystalsFile, kCrystals);
  write(fileNames().MotorsFile, kMotors);
  write(fileNames().ScalersFile, kScalers);
  write(fileNames().ElementsFile, elements);
  write(fileNames().ChargesFile, charges);
  write(fileNames().DetectorsFile, detectors);

  switch (selector % 7) {
    case 0:
      write(fileNames().MotorsFile, input);
      break;
    case 1:
      write(fileNames().CrystalsFile, input);
      break;
    case 2:
      write(fileNames().ScalersFile, input);
      break;
    case 3:
      write(fileNames().DetectorsFile, input);
      break;
    case 4:
      write(fileNames().ElementsFile, input);
      break;
    case 5:
      write(fileNames().ChargesFile, input);
      break;
    case 6:
      // Scaler labels from the input go through the default DETECTORS.DAT.
      write(fileNames().ScalersFile, input);
      if (InitCrystals() && InitElements() && InitMotors() && InitScalers())
        (void)InitDetectorsCreate();
      break;
  }
  load();
  return 0;
}
