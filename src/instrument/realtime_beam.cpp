// Opening and closing the interface, the default state, the beam and the
// process-flags file shared with the suite.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <algorithm>
#include <array>

#include "base/failure.h"
#include "base/filewriter.h"
#include "base/log.h"
#include "base/misc.h"
#include "base/numberforms.h"
#include "base/operator.h"
#include "base/runflags.h"
#include "base/seams.h"
#include "config/datafiles.h"
#include "config/filenames.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "instrument/frame.h"
#include "instrument/instrumentstate.h"
#include "instrument/realtime.h"

namespace zalto {

using layer::Op;

// ---- the status window ----

void setStatusView(StatusView* view) { instrumentState().statusView = view; }

void statusShow(const QString& text) {
  if (StatusView* view = instrumentState().statusView) view->showStatus(text);
}

void statusHide() {
  if (StatusView* view = instrumentState().statusView) view->hideStatus();
}

bool statusVisible() {
  const StatusView* view = instrumentState().statusView;
  return view && view->statusVisible();
}

void statusProgress(const QString& text) {
  if (StatusView* view = instrumentState().statusView) view->showProgress(text);
}

// ---- opening and closing ----

namespace {

// Whether the interface can move X, Y, Z and W in one command and read them
// in one answer.
bool hasCombinedStageRoutine(const InterfaceDescription& d) {
  return d.has(Routine::MoveStageMotors) && d.has(Routine::GetStageMotorPositions);
}

// The remote-login interface needs its password before anything is opened.
bool ensureRemoteLoginPassword() {
  QString& password = settings().Rlogin_Password;
  if (password.trimmed().isEmpty()) {
    QString typed;
    if (!PasswordLoad(typed)) return false;
    password = typed;
  }
  if (!password.trimmed().isEmpty()) return true;
  return failWarning(
      QStringLiteral(
          "Rlogin IP Password (Rlogin interface) is blank as entered or as specified in ") +
          fileNames().SettingsFile,
      layer::opName(Op::InitInterface));
}

bool initInterface() {
  const QString title = layer::opName(Op::InitInterface);
  InstrumentState& state = instrumentState();
  if (!state.InterfaceEnabled) {
    const int answer =
        theOperator().msgBox(QStringLiteral("Do you want to interface to the microprobe hardware?"),
                             Mb::YesNo | Mb::DefaultButton2, title);
    // Declining is not a failure: the program runs without the instrument.
    if (answer != Answer::Yes) return true;
    state.InterfaceEnabled = true;
  }

  const Interface type = layer::interfaceType();
  const InterfaceDescription described = layer::description();
  if (described.needsLoginPassword && !ensureRemoteLoginPassword()) return false;

  InitRealTime();

  // Without a combined routine the combined reads would store zeros for the
  // stage and the combined moves would silently do nothing.
  if (settings().MoveAllStageMotorsHardwarePresent && !hasCombinedStageRoutine(described)) {
    settings().MoveAllStageMotorsHardwarePresent = false;
    IOWriteLog(QStringLiteral("Warning: MoveAllStageMotorsHardwarePresent is set, but the ") +
               interfaceName(type) +
               QStringLiteral(" interface cannot move the stage motors together; each stage "
                              "motor is moved on its own for this run"));
  }

  if (!RealTimeInitStatus(1)) return false;

  const DriverResult r =
      layer::callDriver(Op::InitInterface, [](InstrumentDriver& d) { return d.InitInterface(); });
  if (r == DriverResult::Failed) return false;

  return RealTimeInitStatus(2);
}

}  // namespace

bool RealTimeInitInterface() {
  return layer::framed(Op::InitInterface, [] { return initInterface(); });
}

bool RealTimeCloseInterface() {
  return layer::framed(Op::CloseInterface, [] {
    const DriverResult r = layer::callDriver(
        Op::CloseInterface, [](InstrumentDriver& d) { return d.CloseInterface(); });
    return r != DriverResult::Failed;
  });
}

bool RealTimeInitStatus(int stage) {
  return layer::framed(Op::InitStatus, [stage] {
    switch (stage) {
      case 1:
        statusShow(QStringLiteral("Please wait while ") + interfaceName(layer::interfaceType()) +
                   QStringLiteral(" interface is initialized..."));
        // A moment for the operator to read it, and to cancel.
        if (!MiscDelay(1.0, thePump().now()) || runFlags().CancelFlag) {
          statusHide();
          return false;
        }
        return true;
      case 2:
        statusHide();
        return true;
      case 3:
        statusShow(QStringLiteral("Setting default instrument state..."));
        return true;
      default:
        return true;
    }
  });
}

// ---- the default state ----

namespace {

// The name at a 1-based default index of a scaler's list; blank when the
// index points nowhere.
QString defaultName(const QStringList& names, int index) {
  return index >= 1 && index <= names.size() ? names.at(index - 1) : QString();
}

bool setDefaultState() {
  if (!RealTimeInitStatus(3)) return false;

  layer::debug(QStringLiteral("Reading current motor positions..."));
  if (!RealTimeGetAllPositions()) return false;

  const Tables& t = tables();
  const int scalers = std::min(settings().NumberOfFixedSpecs + settings().NumberOfTunableSpecs,
                               static_cast<int>(MaxScalers));
  layer::debug(QStringLiteral("Setting PHA defaults..."));
  for (int s = 1; s <= scalers; ++s) {
    if (!RealTimeSetPHAParameters(s, t.ScalDefaultBaselines[s], t.ScalDefaultWindows[s],
                                  t.ScalDefaultGains[s], t.ScalDefaultBiases[s],
                                  t.ScalInteDiffModes[s], t.ScalDeadTimes[s]))
      return false;
  }

  layer::debug(QStringLiteral("Setting Detector defaults..."));
  for (int s = 1; s <= scalers; ++s) {
    if (!RealTimeSetDetector(
            s, defaultName(t.ScalSlitSizeNames[s], t.ScalDefaultSlitSizeIndexes[s]),
            defaultName(t.ScalSlitPositionNames[s], t.ScalDefaultSlitPositionIndexes[s]),
            defaultName(t.ScalDetectorModeNames[s], t.ScalDefaultDetectorModeIndexes[s])))
      return false;
  }

  if (settings().FilamentStandbyPresent) {
    layer::debug(QStringLiteral("Turning off filament standby..."));
    if (!RealTimeFilamentStandby(int(StandbyMode::Off))) return false;
  }

  if (settings().DefaultBlankBeamFlag) {
    layer::debug(QStringLiteral("Setting default faraday cup or beam blank state..."));
    if (!RealTimeFaraday(FaradayMode::Insert)) return false;
  } else if (!RealTimeFaraday(FaradayMode::Retract)) {
    return false;
  }

  return RealTimeInitStatus(2);
}

}  // namespace

bool RealTimeSetDefaultState() {
  return layer::framed(Op::SetDefaultState, [] { return setDefaultState(); });
}

// ---- the beam ----

bool RealTimeFaraday(FaradayMode mode) {
  return layer::framed(Op::Faraday, [mode] {
    layer::debug(mode == FaradayMode::Insert
                     ? QStringLiteral("Inserting faraday or blanking beam")
                     : QStringLiteral("Removing faraday or unblanking beam"));
    const DriverResult r =
        layer::callDriver(Op::Faraday, [mode](InstrumentDriver& d) { return d.Faraday(mode); });
    if (r == DriverResult::Failed) return false;
    // The beam state is recorded as soon as the cup has moved, before the
    // settling wait: a cancelled wait must not leave this program, or the
    // suite's others, believing the beam blanked while it is on the sample.
    runFlags().BeamOn = mode != FaradayMode::Insert;
    if (!RealtimeProcessFlagsSet(1, static_cast<int>(mode))) return false;
    const float wait =
        mode == FaradayMode::Insert ? settings().FaradayWaitInTime : settings().FaradayWaitOutTime;
    return MiscDelay(wait, thePump().now());
  });
}

bool RealTimeConfirmFaraday() {
  return layer::framed(Op::ConfirmFaraday, [] {
    const float threshold = settings().FaradayBeamCurrentSafeThreshold;
    if (settings().BeamCurrent < threshold) return true;
    const int answer = theOperator().msgBox(
        QStringLiteral("Beam current may be greater than ") + signBlank(threshold) +
            QStringLiteral(" nA, are you sure it is OK to remove the faraday cup?"),
        Mb::OkCancel | Mb::Question, layer::opName(Op::ConfirmFaraday));
    return answer != Answer::Cancel;
  });
}

// ---- the process-flags file ----

namespace {

constexpr int kProcessFlags = ProcessFlagCount;

// Every other program of the suite may read the file at any moment: it is
// replaced whole, never seen half written.
bool writeProcessFlags(const QString& path, const ProcessFlags& flags, QString& error) {
  QByteArray bytes;
  for (const int value : flags) bytes += QByteArray::number(value) + "\r\n";
  if (const std::optional<Error> failed = writeFileAtomically(path, bytes)) {
    error = QStringLiteral("Cannot write the process flags file ") + path + QStringLiteral(": ") +
            failed->description;
    return false;
  }
  return true;
}

bool validFlagIndex(int index, Op op) {
  if (index >= 1 && index <= kProcessFlags) return true;
  return failWarning(QStringLiteral("Invalid process flag index") + signBlank(index) +
                         QStringLiteral(", must be 1 to 12"),
                     layer::opName(op));
}

// Creates the file holding twelve zeros when it is missing, then reads it.
// A file that cannot be read or is malformed is deleted, so that the next
// call starts again from zeros.
std::optional<ProcessFlags> readProcessFlags(Op op) {
  const QString& path = fileNames().ProcessFile;
  QString error;
  if (!QFile::exists(path) && !writeProcessFlags(path, ProcessFlags{}, error)) {
    (void)failError(error, layer::opName(op));
    return std::nullopt;
  }
  QFile file(path);
  std::optional<ProcessFlags> flags;
  if (file.open(QIODevice::ReadOnly)) {
    flags = parseProcessFlags(file.readAll());
    if (!flags)
      error = QStringLiteral("The process flags file ") + path +
              QStringLiteral(" does not hold twelve whole numbers; it has been deleted");
    file.close();
  } else {
    error = QStringLiteral("Cannot read the process flags file ") + path + QStringLiteral(": ") +
            file.errorString();
  }
  if (flags) return flags;
  QFile::remove(path);
  (void)failError(error, layer::opName(op));
  return std::nullopt;
}

}  // namespace

std::optional<ProcessFlags> parseProcessFlags(const QByteArray& bytes) {
  const QList<QByteArray> fields = bytes.simplified().split(' ');
  if (fields.size() < kProcessFlags) return std::nullopt;
  ProcessFlags flags{};
  for (int i = 0; i < kProcessFlags; ++i) {
    bool ok = false;
    flags[i] = fields[i].toInt(&ok);
    if (!ok) return std::nullopt;
  }
  return flags;
}

std::optional<int> RealtimeProcessFlagsValue(int index) {
  if (!validFlagIndex(index, Op::ProcessFlagsGet)) return std::nullopt;
  const std::optional<ProcessFlags> flags = readProcessFlags(Op::ProcessFlagsGet);
  if (!flags) return std::nullopt;
  return (*flags)[index - 1];
}

bool RealtimeProcessFlagsGet(int index, int value) {
  const std::optional<int> flag = RealtimeProcessFlagsValue(index);
  return flag && *flag == value;
}

bool RealtimeProcessFlagsSet(int index, int value) {
  return layer::framed(Op::ProcessFlagsSet, [&] {
    if (!validFlagIndex(index, Op::ProcessFlagsSet)) return false;
    std::optional<ProcessFlags> flags = readProcessFlags(Op::ProcessFlagsSet);
    if (!flags) return false;
    // A flag that holds the value already leaves the file as it is: the cup
    // inserted after every image, say, costs no write and no sync to disk.
    if ((*flags)[index - 1] == value) return true;
    (*flags)[index - 1] = value;
    QString error;
    if (writeProcessFlags(fileNames().ProcessFile, *flags, error)) return true;
    QFile::remove(fileNames().ProcessFile);
    return failError(error, layer::opName(Op::ProcessFlagsSet));
  });
}

}  // namespace zalto
