/*
 * Drives one or two DCX motion-control boards through a MotionLibrary: motors 1 to 8 map to board
 * 0 and higher motors to board 1, and board 0's digital lines serve the Faraday cup, the filament
 * and the crystal-change code. InitInterface must run first, since until it opens the boards
 * m_handle and m_model are empty and boardReady refuses board work. Motion routines convert units
 * to steps through steps per unit and the per-motor origin in m_origin. GetMotorStatus polls for
 * limits, following errors and stalls, keeping each motor's stall start in m_stallSince.
 */
#include "drivers/dcx/korvexdriver.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <utility>

#include "base/failure.h"
#include "base/log.h"
#include "base/misc.h"
#include "base/numberforms.h"
#include "base/operator.h"
#include "base/seams.h"
#include "config/filenames.h"
#include "config/motorlayout.h"
#include "config/settingsreader.h"
#include "drivers/dcx/simulatedcontroller.h"
#include "instrument/cards.h"
#include "instrument/instrumentstate.h"
#include "instrument/realtime.h"

namespace zalto::dcx {

namespace {

// Passed unchanged as the mode argument of MCOpen for each board.
constexpr int kOpenMode = 2;
// Motors 1 to 8 are board 0 axes 1 to 8; motor 9 and up are board 1 axis motor minus 8, so motor
// 11 is board 1 axis 3.
constexpr int kMotorsOnBoard0 = 8;
// MCWait time after switching an axis on, used only when switchOn is asked to wait.
constexpr double kAxisSettleSeconds = 0.05;
// Held before raising and before dropping the crystal-change strobe in ChangeCrystal.
constexpr double kStrobeSeconds = 0.05;
// Controller wait after ChangeSpeed rewrites a motion record.
constexpr double kSpeedChangeSeconds = 0.02;
// Used by GetCrystalStatus when a flip time is neither -1 nor above 0, for example 0.
constexpr double kDefaultFlipSeconds = 2.0;

QString sb(int v) { return signBlank(v); }
QString sb(double v) { return signBlank(v); }

// Title shared by the boxes raised while the boards are opened and set up.
const QString kInitTitle = QStringLiteral("KorvexDCXInitController");

// Both read the current layout on each call. Motors numbered up to tunableCount() are the ones
// MoveMotor checks for a crystal flip in progress.
int motorCount() { return MotorLayout::current().motorCount(); }
int tunableCount() { return MotorLayout::current().Tunable; }

// Copies the raw bytes at offset in native byte order; callers first check the record is at least
// MinimumRecordSize long.
void putDouble(QByteArray& record, int offset, double value) {
  std::memcpy(record.data() + offset, &value, sizeof value);
}
void putInt16(QByteArray& record, int offset, int16_t value) {
  std::memcpy(record.data() + offset, &value, sizeof value);
}
// Reads the bytes back the same way; the 0.0 start only shows if fewer bytes were copied.
double getDouble(const QByteArray& record, int offset) {
  double value = 0.0;
  std::memcpy(&value, record.constData() + offset, sizeof value);
  return value;
}

// A step difference as a signed 32-bit count, saturated at the ends of the
// range.
int32_t steps32(double steps) {
  constexpr double lo = std::numeric_limits<int32_t>::min();
  constexpr double hi = std::numeric_limits<int32_t>::max();
  // A NaN difference counts as no steps at all.
  if (std::isnan(steps)) return 0;
  // Truncates toward zero, then clamps: -7.9 gives -7 and 3.0e9 gives 2147483647.
  return int32_t(std::clamp(std::trunc(steps), lo, hi));
}

// Serial column control is asked for by any of the five types of a present
// quantity; the link comes with the transports.
bool columnControlAsked() {
  // A type above 0 only counts when its Present flag is set, so a non-zero type of an absent
  // quantity never refuses the opening.
  const Settings& s = settings();
  return (s.OperatingVoltagePresent && s.OperatingVoltageType > 0) ||
         (s.BeamCurrentPresent && s.BeamCurrentType > 0) ||
         (s.BeamSizePresent && s.BeamSizeType > 0) ||
         (s.MagnificationPresent && s.MagnificationType > 0) ||
         (s.ColumnConditionPresent && s.ColumnConditionType > 0);
}

// Shared by the opening refusal and by every column routine that refuses, with the settings file
// name appended.
QString columnControlText() {
  return QStringLiteral(
             "Serial column control (OperatingVoltageType, BeamCurrentType, BeamSizeType, "
             "MagnificationType or ColumnConditionType 1) is not available in this build yet. "
             "Set these types to 0 in ") +
         fileNames().SettingsFile;
}

}  // namespace

// ---- texts and versions ----

std::optional<QString> dcxErrorText(int number) {
  // Numbers 0, 11 and 16 give no text, which KorvexDCXErrorMessage takes as no error; a number not
  // listed still gets a text with its number in it.
  switch (number) {
    case 0:
    case 11:
    case 16:
      return std::nullopt;
    case 1:
      return QStringLiteral("No controller assigned for this ID");
    case 2:
      return QStringLiteral("Driver out of handles");
    case 3:
      return QStringLiteral("Cannot open - exclusive");
    case 4:
      return QStringLiteral("Controller already open in different mode");
    case 5:
      return QStringLiteral("Controller doesn't support this mode");
    case 6:
      return QStringLiteral("Couldn't initialize the device driver");
    case 7:
      return QStringLiteral("Controller hardware not present");
    case 8:
      return QStringLiteral("Memory allocation error");
    case 12:
      return QStringLiteral("Function is obsolete");
    case 13:
      return QStringLiteral("Invalid controller handle");
    case 14:
      return QStringLiteral("Invalid window handle");
    case 15:
      return QStringLiteral("Axis number out of range");
    case 17:
      return QStringLiteral("Cannot select ALL AXES for function");
    case 18:
      return QStringLiteral("Parameter was out of range");
    case 19:
      return QStringLiteral("Constant value inappropriate");
    case 20:
      return QStringLiteral("Unexpected or unknown reply");
    case 21:
      return QStringLiteral("Controller failed to reply");
    case 22:
      return QStringLiteral("Reply size incorrect");
    case 23:
      return QStringLiteral("Wrong axis for reply");
    case 24:
      return QStringLiteral("Reply is for different command");
    case 25:
      return QStringLiteral("Controller failed to respond");
    case 26:
      return QStringLiteral("Block mode error");
    case 27:
      return QStringLiteral("Communications port error");
    default:
      return QStringLiteral("Unknown MCAPI error (number=") + sb(number) + QStringLiteral(")");
  }
}

// Prints major.minor, so major 3 and minor 2 give "3.2".
QString DcxVersion::text() const { return QString::number(major) + '.' + QString::number(minor); }

// Byte 0 is the major and byte 1 the minor number of the library: 0x0302 gives 2.3.
DcxVersion dcxLibraryVersion(uint32_t version) {
  return {int(version & 0xFF), int((version >> 8) & 0xFF)};
}
// Byte 2 is the major and byte 3 the minor number of the driver: 0x05010000 gives 1.5.
DcxVersion dcxDriverVersion(uint32_t version) {
  return {int((version >> 16) & 0xFF), int((version >> 24) & 0xFF)};
}

// ---- the driver ----

InterfaceDescription KorvexDriver::describe() {
  using layer::Op;
  using R = Routine;
  // Lists the routines this driver answers; StopAllCounters is added under the same
  // CounterTimerType test that StopAllCounters itself repeats.
  InterfaceDescription d;
  d.with({R::InitInterface,      R::CloseInterface,     R::Faraday,
          R::MoveMotor,          R::GetMotorPosition,   R::GetMotorStatus,
          R::SetMotor,           R::StopAllMotors,      R::FreeAllMotors,
          R::PauseMotor,         R::ChangeSpeed,        R::GetVelocity,
          R::GetOperatingMode,   R::SetOperatingMode,   R::ChangeCrystal,
          R::GetCrystalStatus,   R::GetCrystalPosition, R::SetConditions,
          R::SetColumnCondition, R::SetPHAParameters,   R::FilamentStandby,
          R::GetMagnification,   R::SetMagnification});
  // The boards count only on their own counter-timer card; with any other
  // counting there is nothing to stop.
  if (settings().CounterTimerType == 0) d.with({R::StopAllCounters});
  d.busyOn({Op::GetVelocity, Op::GetOperatingMode, Op::SetOperatingMode, Op::GetMagnification,
            Op::SetMagnification});
  d.refreshesOnPositionTick = true;
  d.drivesGridMinerals = true;
  // Without a calibration factor the Faraday cup's current is shown in counts.
  d.faradayInCounts = true;
  return d;
}

// The library may be null; InitInterface then builds a simulated one when the settings allow it.
KorvexDriver::KorvexDriver(MotionLibrary* library) : m_lib(library) {}

float KorvexDriver::stepsPerUnit(int motor) const { return tables().MotStepsPerUnit.at(motor); }

bool KorvexDriver::isStage(int motor) const { return MotorLayout::current().isStageMotor(motor); }

// Turns the Faraday output on, as Faraday(Insert) does, and silently does nothing while there is
// no library, no open board 0 handle or no known model.
void KorvexDriver::blankBeam() {
  if (!m_lib || m_handle[0] <= 0 || m_model[0] == BoardModel::None) return;
  const int channel = digitalChannels(m_model[0], settings().FaradayCupPresent).faraday;
  m_lib->MCEnableDigitalIO(m_handle[0], channel, true);
}

// Error boxes from this driver's own checks go through here so the Faraday output is on before the
// operator sees the box; the box's bool answer is what the calling routine returns.
bool KorvexDriver::fault(const QString& text, const QString& title) {
  blankBeam();
  return IOMsgBox(text, Mb::Exclamation, title);
}

// Handle 0 means closed: KorvexDCXInitController clears all handles and KorvexDCXCloseController
// zeroes each one it closes.
bool KorvexDriver::boardReady(int board, const QString& title) {
  if (m_lib && m_handle.at(size_t(board)) > 0) return true;
  return fault(QStringLiteral("DCX handle is not initialized for board ") + sb(board), title);
}

// Checks the motor against both the layout's count and MaxMotors, then splits it by
// kMotorsOnBoard0: motor 10 becomes board 1 axis 2, and that board must be ready.
std::optional<KorvexDriver::Place> KorvexDriver::KorvexGetBoardMotorNumber(int motor,
                                                                           const QString& title) {
  if (motor < 1 || motor > motorCount() || motor > MaxMotors) {
    (void)fault(QStringLiteral("Motor number out of range"), title);
    return std::nullopt;
  }
  Place at;
  at.board = motor <= kMotorsOnBoard0 ? 0 : 1;
  at.axis = motor <= kMotorsOnBoard0 ? motor : motor - kMotorsOnBoard0;
  if (!boardReady(at.board, title)) return std::nullopt;
  at.handle = m_handle[size_t(at.board)];
  return at;
}

// Numbers with no text count as success; any other number raises a box titled with the caller's
// name.
bool KorvexDriver::KorvexDCXErrorMessage(int number, const QString& caller) {
  const std::optional<QString> text = dcxErrorText(number);
  if (!text) return true;
  return fault(*text, QStringLiteral("KorvexDCXErrorMessage (from ") + caller + QLatin1Char(')'));
}

// Reads the board's last error; callers reach it only after the board was opened or found ready.
bool KorvexDriver::checkError(BoardHandle handle, const QString& caller) {
  return KorvexDCXErrorMessage(m_lib->MCGetError(handle), caller);
}

// Digital lines live on board 0 only, so a closed board 0 makes every channel write fail with a
// box.
bool KorvexDriver::setChannel(int channel, bool on, const QString& title) {
  if (!boardReady(0, title)) return false;
  m_lib->MCEnableDigitalIO(m_handle[0], channel, on);
  return true;
}

// ---- opening ----

bool KorvexDriver::openColumnControlRefused() {
  if (!columnControlAsked()) return false;
  (void)fault(columnControlText(), QStringLiteral("KorvexInitInterface"));
  return true;
}

// Steps run in order: make sure there is a library, refuse column control, open the boards, seed a
// simulation, then open the counters and the PHA devices.
DriverResult KorvexDriver::InitInterface() {
  return routine("KorvexInitInterface", [&](const QString& title) {
    if (!m_lib) {
      if (!settings().SimulatedDCXController)
        return fault(QStringLiteral("No motion-control library for the DCX boards is part of "
                                    "this build. To run on the simulated DCX controller, set "
                                    "SimulatedDCXController=1 in the [Hardware] section of ") +
                         fileNames().SettingsFile,
                     title);
      // With 11 motors the simulated boards get 8 and 3 axes; with 5 motors they get 5 and 0.
      auto simulation = std::make_unique<SimulatedMotionLibrary>();
      // The program's own boards carry exactly the configured motors, board 0
      // first, so the opening finds neither too few modules nor extra ones.
      const int motors = motorCount();
      simulation->setBoards(BoardModel::PC100, std::min(motors, kMotorsOnBoard0),
                            std::max(motors - kMotorsOnBoard0, 0));
      // The raw pointer is taken before the move, because after it simulation no longer owns the
      // library; m_ownedLib keeps it alive while m_lib and m_ownedSimulation point at it.
      m_ownedSimulation = simulation.get();
      m_lib = simulation.get();
      m_ownedLib = std::move(simulation);
    }
    if (openColumnControlRefused()) return false;
    IOWriteLog(QStringLiteral("Initializing Korvex Interface"));
    // With no motors configured no board is opened and the handles stay as they were.
    if (motorCount() > 0 && !KorvexDCXInitController()) return false;
    // Position, optimal and target are all set to the stored units times steps per unit, for
    // example 12.5 units at 400 steps per unit giving 5000, so the first following-error and
    // target checks see no difference.
    if (m_ownedSimulation) {
      // The program's simulated boards stand where the motor-position file
      // left the motors, as boards that kept their counts would.
      for (int motor = 1; motor <= motorCount() && motor <= MaxMotors; ++motor) {
        const int board = motor <= kMotorsOnBoard0 ? 0 : 1;
        const int axis = motor <= kMotorsOnBoard0 ? motor : motor - kMotorsOnBoard0;
        auto& a = m_ownedSimulation->axis(board, axis);
        a.position = a.optimal = a.target =
            double(instrumentState().MotorPosition[size_t(motor)] * stepsPerUnit(motor));
      }
    }

    const Settings& s = settings();
    // For example 1 fixed, 4 tunable and a beam channel of 1 open 6 counter channels.
    const int channels = s.NumberOfFixedSpecs + s.NumberOfTunableSpecs + s.CounterTimerbeamChannel;
    if (channels > 0) {
      if (s.CounterTimerType == 0) {
        if (!TCOpenTimerCounter(s.CounterTimerDeviceName, channels)) return false;
      } else if (m_counterStandIn && !m_counterStandIn()) {
        return false;
      }
      m_countersOpened = true;
      // The PHA devices are opened only when counter channels were opened.
      if (s.PHAHardwarePresent && !PHAInitHardware(s.PHAHardwareDeviceName)) return false;
      if (s.PHAGainBiasPresent && !PHAInitGainBias(s.PHAGainBiasDeviceName)) return false;
      if (s.PHAInteDiffPresent && !PHAInitInteDiff(s.PHAInteDiffDeviceName)) return false;
      if (s.PHADeadtimePresent && !PHAInitDeadtime(s.PHADeadtimeDeviceName)) return false;
    }
    IOWriteLog(QStringLiteral("Korvex Interface Initialized"));
    return true;
  });
}

// Logs both versions, refuses a library below 2.0, and below 3.2 refuses only when a joystick type
// above 0 needs velocity mode.
bool KorvexDriver::KorvexDCXGetVersion(BoardHandle handle) {
  const QString title = QStringLiteral("KorvexDCXGetVersion");
  const uint32_t v = m_lib->MCGetVersion(handle);
  const DcxVersion library = dcxLibraryVersion(v);
  const DcxVersion driver = dcxDriverVersion(v);
  IOWriteLog(QStringLiteral("DCX Driver version number ") + driver.text());
  IOWriteLog(QStringLiteral("DCX DLL version number ") + library.text());
  if (library < DcxVersion{2, 0})
    return fault(QStringLiteral("DCX DLL version number ") + library.text() +
                     QStringLiteral(" is installed. Please contact Korvex immediately to upgrade "
                                    "to v. 2.0 or later of the MCAPI driver."),
                 title);
  if (library < DcxVersion{3, 2} && settings().JoyStickType > 0)
    return fault(QStringLiteral("DCX DLL version number ") + library.text() +
                     QStringLiteral(" of the MCAPI driver does not support some functions "
                                    "required by the JoyStickType=1 (velocity mode). Contact "
                                    "Korvex for the necessary hardware and software upgrades."),
                 title);
  return true;
}

// Opens one board, reports its axis count through axes and keeps its model; only board 0 has its
// version checked.
bool KorvexDriver::openBoard(int board, bool withVersion, int& axes) {
  const BoardHandle h = m_lib->MCOpen(board, kOpenMode, QString());
  if (h < 0)
    return fault(
        QStringLiteral("Unable to load DCX motor controller device driver for board ") + sb(board),
        kInitTitle);
  // Stored before the later checks, so a board that opened but fails a check is still closed by
  // KorvexDCXCloseController. A handle of 0 passes the test above and is refused by boardReady
  // next.
  m_handle[size_t(board)] = h;
  if (!boardReady(board, kInitTitle)) return false;
  if (withVersion && !KorvexDCXGetVersion(h)) return false;
  const ControllerConfiguration config = m_lib->MCGetConfiguration(h);
  if (!checkError(h, kInitTitle)) return false;
  axes = config.axes;
  if (config.rawModel == 0)
    return fault(
        QStringLiteral("No DCX motor controller setup configured for DCX board ") + sb(board),
        kInitTitle);
  if (config.rawModel != int(BoardModel::PC100) && config.rawModel != int(BoardModel::PCI100))
    return fault(
        QStringLiteral("PC-100 or PCI-100 DCX motor controller type not found for DCX board ") +
            sb(board),
        kInitTitle);
  m_model[size_t(board)] = BoardModel(config.rawModel);
  return true;
}

// Reads, patches and writes back the filter record with values 0 to 3 and the motion record with
// values 4 to 6 plus the 16-bit V8 value; a short record is refused before anything is written.
bool KorvexDriver::writeRecords(int motor, const Place& at) {
  const auto& v = tables().MotDcxMotionValues.at(size_t(motor));
  QByteArray filter;
  if (!m_lib->MCGetFilterConfig(at.handle, at.axis, filter) || filter.size() < MinimumRecordSize)
    return fault(QStringLiteral("Bad get filter returned from motor ") + sb(motor), kInitTitle);
  putDouble(filter, FilterV1Offset, v[0]);
  putDouble(filter, FilterV2Offset, v[1]);
  putDouble(filter, FilterV3Offset, v[2]);
  putDouble(filter, FilterV4Offset, v[3]);
  if (!m_lib->MCSetFilterConfig(at.handle, at.axis, filter))
    return fault(QStringLiteral("Bad set filter returned from motor ") + sb(motor), kInitTitle);

  QByteArray motion;
  if (!m_lib->MCGetMotionConfig(at.handle, at.axis, motion) || motion.size() < MinimumRecordSize)
    return fault(QStringLiteral("Bad get motion returned from motor ") + sb(motor), kInitTitle);
  putDouble(motion, MotionV5Offset, v[4]);
  putDouble(motion, MotionV6Offset, v[5]);
  putDouble(motion, MotionV7Offset, v[6]);
  putInt16(motion, MotionV8Offset, tables().MotDcxMotionV8.at(size_t(motor)));
  if (!m_lib->MCSetMotionConfig(at.handle, at.axis, motion))
    return fault(QStringLiteral("Bad set motion returned from motor ") + sb(motor), kInitTitle);
  return true;
}

// Clearing handles and models first means a failed opening leaves no stale board behind. The
// motors then take three passes: check module type and set position mode, write the records, then
// switch each axis on and off watching for a motor error.
bool KorvexDriver::KorvexDCXInitController() {
  IOWriteLog(QStringLiteral("DCX initialization started..."));
  m_handle = {};
  m_model = {};
  const int motors = motorCount();
  int axes0 = 0;
  int axes1 = 0;
  if (!openBoard(0, true, axes0)) return false;
  if (motors > kMotorsOnBoard0 && !openBoard(1, false, axes1)) return false;
  const int axes = axes0 + axes1;
  // With 10 motors, 8 axes on board 0 and 1 on board 1 make 9 and are refused; 12 axes for 10
  // motors only log a warning.
  if (axes < motors)
    return fault(QStringLiteral("Insufficient motor modules on DCX board(s)"), kInitTitle);
  if (axes > motors)
    IOWriteLog(QStringLiteral("Warning from KorvexDCXInitController: extra DCX modules found"));

  for (int motor = 1; motor <= motors; ++motor) {
    const std::optional<Place> at = KorvexGetBoardMotorNumber(motor, kInitTitle);
    if (!at) return false;
    // Only module types 4 and 5 are accepted.
    const int type = m_lib->MCGetConfiguration(at->handle, at->axis);
    if (!checkError(at->handle, kInitTitle)) return false;
    layer::debug(QStringLiteral("Board ") + sb(at->board) + QStringLiteral(", motor ") + sb(motor) +
                 QStringLiteral(", module type ") + sb(type));
    if (type != 4 && type != 5)
      return fault(QStringLiteral("Incorrect module type on board ") + sb(at->board) +
                       QStringLiteral(" module number ") + sb(at->axis),
                   kInitTitle);
    // SetOperatingMode returns at once when JoyStickType is 0, so this only changes axes when a
    // joystick is configured.
    if (SetOperatingMode(motor, OperatingMode::Position) == DriverResult::Failed) return false;
  }
  for (int motor = 1; motor <= motors; ++motor) {
    const std::optional<Place> at = KorvexGetBoardMotorNumber(motor, kInitTitle);
    if (!at || !writeRecords(motor, *at)) return false;
  }
  for (int motor = 1; motor <= motors; ++motor) {
    const std::optional<Place> at = KorvexGetBoardMotorNumber(motor, kInitTitle);
    if (!at) return false;
    const QString motorError = QStringLiteral("Motor error returned from motor ") + sb(motor);
    // Each axis is switched on and then off with a motor-error check after each, so every axis
    // ends the opening switched off.
    m_lib->MCEnableAxis(at->handle, at->axis, true);
    if (m_lib->MCGetStatus(at->handle, at->axis) & StatusMotorError)
      return fault(motorError, kInitTitle);
    m_lib->MCEnableAxis(at->handle, at->axis, false);
    if (m_lib->MCGetStatus(at->handle, at->axis) & StatusMotorError)
      return fault(motorError, kInitTitle);
    if (!checkError(at->handle, kInitTitle)) return false;
  }
  if (!KorvexDCXInitDigital()) return false;
  IOWriteLog(QStringLiteral("DCX initialization completed"));
  return true;
}

// The title depends only on whether board 0 is a PC100; a return of 0 from MCConfigureDigitalIO
// counts as failure, and lines marked switchOff are driven off with an error check.
bool KorvexDriver::KorvexDCXInitDigital() {
  const BoardModel model = m_model[0];
  const QString title = model == BoardModel::PC100 ? QStringLiteral("KorvexDCXInitDigitalPC")
                                                   : QStringLiteral("KorvexDCXInitDigitalPCI");
  for (const DigitalSetup& line : digitalSetup(model)) {
    if (m_lib->MCConfigureDigitalIO(m_handle[0], line.channel, line.mode) == 0)
      return fault(QStringLiteral("Bad set digital I/O on channel ") + sb(line.channel), title);
    if (line.switchOff) {
      m_lib->MCEnableDigitalIO(m_handle[0], line.channel, false);
      if (!checkError(m_handle[0], title)) return false;
    }
  }
  return true;
}

// ---- closing ----

DriverResult KorvexDriver::CloseInterface() {
  // Every close step is tried even after one fails, and the result is false if any failed.
  // Clearing m_countersOpened first keeps a second close from closing the counters again.
  return routine("KorvexCloseInterface", [&](const QString&) {
    bool ok = true;
    if (m_lib && motorCount() > 0) ok = KorvexDCXCloseController();
    const Settings& s = settings();
    if (m_countersOpened) {
      m_countersOpened = false;
      // The timer-counter close runs for any counter type except -1, not only for the program's
      // own card.
      if (s.CounterTimerType != -1 && !TCCloseTimerCounter()) ok = false;
      if (s.PHAHardwarePresent && !PHACloseHardware()) ok = false;
      if (s.PHAGainBiasPresent && !PHACloseGainBias()) ok = false;
      if (s.PHAInteDiffPresent && !PHACloseInteDiff()) ok = false;
      if (s.PHADeadtimePresent && !PHACloseDeadtime()) ok = false;
    }
    return ok;
  });
}

bool KorvexDriver::KorvexDCXCloseController() {
  if (m_handle[0] <= 0) return true;  // never opened: nothing to close
  // Any motor still on is switched off first; if that fails the boards stay open.
  if (FreeAllMotors() == DriverResult::Failed) return false;
  IOWriteLog(QStringLiteral("Turning digital I/O channels off"));
  // The Faraday output stays as the shutdown's beam step left it: the cup
  // inserted when the beam is to be left blanked.
  const DigitalChannels wiring = digitalChannels(m_model[0], settings().FaradayCupPresent);
  // PCI100 boards switch off channels 8 and 9, any other model channels 1, 2 and 3, skipping
  // whichever is the Faraday channel.
  const std::vector<int> outputs =
      m_model[0] == BoardModel::PCI100 ? std::vector<int>{8, 9} : std::vector<int>{1, 2, 3};
  for (const int channel : outputs)
    if (channel != wiring.faraday) m_lib->MCEnableDigitalIO(m_handle[0], channel, false);
  // Zeroing each handle makes a later close return at the first check; clearing m_model also makes
  // blankBeam do nothing afterwards.
  for (int board = 0; board < 2; ++board) {
    if (m_handle[size_t(board)] <= 0) continue;
    IOWriteLog(QStringLiteral("Closing motor controller driver for board ") + sb(board));
    m_lib->MCClose(m_handle[size_t(board)]);
    m_handle[size_t(board)] = 0;
  }
  m_model = {};
  return true;
}

// ---- beam and filament ----

DriverResult KorvexDriver::Faraday(FaradayMode mode) {
  // Insert turns the Faraday channel on, any other mode turns it off.
  return routine("KorvexFaraday", [&](const QString& title) {
    if (!boardReady(0, title)) return false;
    const int channel = digitalChannels(m_model[0], settings().FaradayCupPresent).faraday;
    return setChannel(channel, mode == FaradayMode::Insert, title);
  });
}

DriverResult KorvexDriver::FilamentStandby(StandbyMode mode) {
  // On turns the filament channel on, any other mode turns it off.
  return routine("KorvexFilamentStandby", [&](const QString& title) {
    if (!boardReady(0, title)) return false;
    const int channel = digitalChannels(m_model[0], settings().FaradayCupPresent).filament;
    return setChannel(channel, mode == StandbyMode::On, title);
  });
}

// ---- motion ----

void KorvexDriver::switchOn(const Place& at, bool waitAfter) {
  // The optional wait is done by the controller's MCWait, not by the event pump.
  m_lib->MCEnableAxis(at.handle, at.axis, true);
  if (waitAfter) m_lib->MCWait(at.handle, kAxisSettleSeconds);
}

void KorvexDriver::switchOff(const Place& at) { m_lib->MCEnableAxis(at.handle, at.axis, false); }

bool KorvexDriver::KorvexGetMotorOn(const Place& at) {
  return (m_lib->MCGetStatus(at.handle, at.axis) & StatusMotorOn) != 0;
}

bool KorvexDriver::KorvexGetTrajectoryComplete(const Place& at) {
  return (m_lib->MCGetStatus(at.handle, at.axis) & StatusTrajectoryComplete) != 0;
}

// Switches the axis on if needed, waiting unless stage motors stay on, then sets the direction
// from the sign and the speed from the magnitude: -250 gives Backward at 250. MCGo starts it.
bool KorvexDriver::KorvexSetVelocity(int motor, const Place& at, double velocity) {
  (void)motor;
  if (!KorvexGetMotorOn(at)) switchOn(at, !settings().StageMotorsAlwaysOn);
  m_lib->MCDirection(at.handle, at.axis, velocity < 0.0 ? Direction::Backward : Direction::Forward);
  m_lib->MCSetVelocity(at.handle, at.axis, std::fabs(velocity));
  m_lib->MCGo(at.handle, at.axis);
  return true;
}

DriverResult KorvexDriver::MoveMotor(int motor, float target) {
  return routine("KorvexMoveMotor", [&](const QString& title) {
    const std::optional<Place> at = KorvexGetBoardMotorNumber(motor, title);
    if (!at) return false;
    // A new move starts a new watch for a stalled trajectory.
    m_stallSince.at(size_t(motor)).reset();

    // Spectrometer motors cannot move while their flip-busy input reads non-zero.
    if (motor <= tunableCount()) {
      if (!boardReady(0, title)) return false;
      const int input = digitalChannels(m_model[0], settings().FaradayCupPresent).flipBusy(motor);
      if (m_lib->MCGetDigitalIO(m_handle[0], input) != 0)
        return fault(QStringLiteral("Cannot move spectrometer ") + sb(motor) +
                         QStringLiteral(" because a crystal flip is in progress"),
                     title);
    }

    // Refreshing first makes current the position just read from the board, not an older stored
    // one.
    if (!RealTimeGetMotorPosition(motor)) return false;
    const float current = instrumentState().MotorPosition.at(size_t(motor));
    float d = target - current;
    const MotorLayout layout = MotorLayout::current();
    // With index 360 and direction type 0, 350 to 10 gives d = -340, turned into 20 forward; with
    // another type a d of 20 becomes -(360 - 20) = -340.
    if (layout.isRotationMotor(motor) && d != 0.0f) {
      // The rotation turns one way only; a move to where it stands is none.
      const float index = settings().RotationMotorIndexNumber;
      if (settings().RotationMotorDirectionType == 0)
        d = d < 0.0f ? index - std::fabs(d) : std::fabs(d);
      else
        d = d < 0.0f ? -std::fabs(d) : -(index - std::fabs(d));
    }

    const float spu = stepsPerUnit(motor);
    // Rounds half up: d times steps per unit of 125.5 gives 126, and -2.5 gives -2.
    const double exact = std::floor(double(d * spu) + 0.5);
    // Written as a negated range test so a NaN count is refused too, since every comparison with
    // NaN is false.
    if (!(exact >= double(std::numeric_limits<int32_t>::min()) &&
          exact <= double(std::numeric_limits<int32_t>::max())))
      return fault(QStringLiteral("Step count ") + sb(exact) + QStringLiteral(" to move motor ") +
                       sb(motor) + QStringLiteral(" is beyond the controller's 32-bit range"),
                   title);
    const int32_t steps = int32_t(exact);
    // A move under the motor's minimum steps succeeds without moving: with minimum 5, a count of
    // -3 does nothing. The 64-bit abs keeps the lowest 32-bit count from overflowing.
    if (std::abs(int64_t(steps)) < int64_t(tables().MotMinimumSteps.at(size_t(motor)))) return true;

    // The log gives both ends in absolute steps from the motor's origin as well as in units.
    if (settings().DebugMode) {
      const float origin = m_origin.at(size_t(motor));
      const double from = std::floor(double((current - origin) * spu) + 0.5);
      const double to = std::floor(double((target - origin) * spu) + 0.5);
      IOWriteLog(QStringLiteral("Moving motor ") + sb(motor) + QLatin1Char(' ') +
                 sb(double(steps)) + QStringLiteral(" relative steps from ") + sb(from) +
                 QStringLiteral(" to ") + sb(to) + QStringLiteral(" (") + sb(double(d)) +
                 QStringLiteral(" relative units from ") + sb(double(current)) +
                 QStringLiteral(" to ") + sb(double(target)) + QStringLiteral(")"));
    }

    // A stage motor is first started in velocity mode at value 5 of its motion values before the
    // relative move is issued.
    if (isStage(motor) &&
        !KorvexSetVelocity(motor, *at, tables().MotDcxMotionValues.at(size_t(motor))[5]))
      return false;
    if (!KorvexGetMotorOn(*at)) switchOn(*at, !settings().StageMotorsAlwaysOn);
    m_lib->MCMoveRelative(at->handle, at->axis, steps);
    return true;
  });
}

// Acts only when the error bit is set: an axis that is on is switched off, then switched on again,
// and a stage motor is switched off once more.
void KorvexDriver::KorvexMotorClearError(int motor, const Place& at) {
  const uint32_t status = m_lib->MCGetStatus(at.handle, at.axis);
  if (!(status & StatusMotorError)) return;
  if (status & StatusMotorOn) switchOff(at);
  m_lib->MCEnableAxis(at.handle, at.axis, true);
  if (isStage(motor)) switchOff(at);
}

// Reports origin plus steps divided by steps per unit: origin 2, 100 steps per unit and 300 steps
// give 5.
DriverResult KorvexDriver::GetMotorPosition(int motor, float& position) {
  return routine("KorvexGetMotorPosition", [&](const QString& title) {
    const std::optional<Place> at = KorvexGetBoardMotorNumber(motor, title);
    if (!at) return false;
    KorvexMotorClearError(motor, *at);
    const double steps = m_lib->MCGetPositionEx(at->handle, at->axis);
    position = float(double(m_origin.at(size_t(motor))) + steps / double(stepsPerUnit(motor)));
    return true;
  });
}

// Compares optimal minus actual, saturated to 32 bits, with half of filter value 4: with 200
// allowed, 101 steps either way is too large and 100 is not. It returns true in both cases; only
// tooLarge carries the answer.
bool KorvexDriver::KorvexGetMotorFollowingError(int motor, const Place& at, double actual,
                                                bool& tooLarge) {
  const QString title = QStringLiteral("KorvexGetMotorFollowingError");
  const double optimal = m_lib->MCGetOptimalEx(at.handle, at.axis);
  QByteArray filter;
  if (!m_lib->MCGetFilterConfig(at.handle, at.axis, filter) || filter.size() < MinimumRecordSize)
    return fault(QStringLiteral("Bad get filter returned from motor ") + sb(motor), title);
  const double allowed = getDouble(filter, FilterV4Offset);
  const int32_t difference = steps32(optimal - actual);
  // Lagging or leading: either way the axis is not where it was told to be.
  tooLarge = std::fabs(double(difference)) > allowed / 2.0;
  if (tooLarge && settings().DebugMode) {
    // In debug mode the data box is shown after blanking, but the result still comes only through
    // tooLarge.
    blankBeam();
    const QStringList lines = {
        QStringLiteral("Following error data on motor: ") + sb(motor),
        QStringLiteral("Board #    ") + sb(at.board),
        QStringLiteral("Motor #    ") + sb(at.axis),
        QStringLiteral("DCX Handle ") + sb(int(at.handle)),
        QStringLiteral("Optimal    ") + sb(optimal),
        QStringLiteral("Current    ") + sb(actual),
        QStringLiteral("Difference ") + sb(double(difference)),
        QStringLiteral("Allowed    ") + sb(allowed),
        QStringLiteral("Allowed /2 ") + sb(allowed / 2.0),
    };
    (void)theOperator().msgBox(lines.join(QLatin1Char('\n')), Mb::Exclamation, title);
  }
  return true;
}

// Blanks the beam, switches the axis off and clears the stall start before the box, so the motor
// stops regardless of the operator's answer.
bool KorvexDriver::motionFault(int motor, const Place& at, const QString& text) {
  blankBeam();
  switchOff(at);
  m_stallSince.at(size_t(motor)).reset();
  return IOMsgBox(text, Mb::Exclamation, QStringLiteral("KorvexGetMotorStatus"));
}

// Without a joystick every axis counts as in position mode and the board is not asked.
bool KorvexDriver::operatingMode(const Place& at, OperatingMode& mode) {
  mode = OperatingMode::Position;
  if (settings().JoyStickType == 0) return true;
  mode = m_lib->MCGetOperatingMode(at.handle, at.axis) == int(AxisMode::Velocity)
             ? OperatingMode::Velocity
             : OperatingMode::Position;
  return true;
}

// Checks run in a set order: limit switch unless bypassed, velocity mode counts as stopped,
// following error, an axis switched off counts as stopped, then the distance to target decides
// moving, stalled or arrived.
DriverResult KorvexDriver::GetMotorStatus(int motor, bool& stopped) {
  return routine("KorvexGetMotorStatus", [&](const QString& title) {
    const std::optional<Place> at = KorvexGetBoardMotorNumber(motor, title);
    if (!at) return false;
    if (!RealTimeGetMotorPosition(motor)) return false;

    // One status read serves the limit, on and trajectory questions.
    const uint32_t status = m_lib->MCGetStatus(at->handle, at->axis);
    const bool bypass = instrumentState().HardwareLimitBypass.at(size_t(motor));
    const bool limit = !bypass && (status & StatusLimitTripped) != 0;
    if (limit)
      return motionFault(motor, *at,
                         QStringLiteral("Motor limit switch tripped on motor ") + sb(motor));

    OperatingMode mode = OperatingMode::Position;
    if (!operatingMode(*at, mode)) return false;
    if (mode == OperatingMode::Velocity) {
      stopped = true;
      return true;
    }

    const double actual = m_lib->MCGetPositionEx(at->handle, at->axis);
    bool followingError = false;
    if (!KorvexGetMotorFollowingError(motor, *at, actual, followingError)) return false;
    if (followingError)
      return motionFault(motor, *at, QStringLiteral("Following error on motor ") + sb(motor));

    if (!(status & StatusMotorOn)) {
      stopped = true;
      return true;
    }
    if (!checkError(at->handle, title)) return false;
    const double target = m_lib->MCGetTargetEx(at->handle, at->axis);
    const int32_t difference = steps32(target - actual);
    const int minimum = tables().MotMinimumSteps.at(size_t(motor));
    std::optional<TimePoint>& stall = m_stallSince.at(size_t(motor));
    // A position error of the minimum step count or more is not ignored.
    if (std::abs(int64_t(difference)) >= int64_t(minimum)) {
      layer::debug(QStringLiteral("Waiting motor ") + sb(motor) + QStringLiteral(", target: ") +
                   sb(target) + QStringLiteral(", actual: ") + sb(actual) +
                   QStringLiteral(", tolerance: ") + sb(minimum) +
                   QStringLiteral(", difference: ") + sb(double(difference)));
      // The stall clock runs only while the trajectory reports complete yet the axis is still off
      // target; its start is kept across polls until the limit passes.
      if (status & StatusTrajectoryComplete) {
        const TimePoint now = thePump().now();
        if (!stall) stall = now;
        if (now - *stall > secondsToDuration(StallSeconds))
          return motionFault(motor, *at, QStringLiteral("Time out error on motor ") + sb(motor));
      }
      stopped = false;
      return true;
    }

    // On arrival the stall start is cleared and a stage motor that need not stay on is switched
    // off.
    stall.reset();
    stopped = true;
    if (isStage(motor) && !settings().StageMotorsAlwaysOn) switchOff(*at);
    if (MotorLayout::current().isRotationMotor(motor)) {
      // The rotation settles on its index position, which becomes its count.
      if (!wait(settings().RealTimeInterval)) return false;
      const float index = std::floor(instrumentState().MotorPosition.at(size_t(motor)) + 0.5f);
      if (SetMotor(motor, index) == DriverResult::Failed) return false;
    }
    return true;
  });
}

// Writes steps per unit times the distance from the origin: origin 2, 100 steps per unit and
// position 5 set the count to 300.
DriverResult KorvexDriver::SetMotor(int motor, float position) {
  return routine("KorvexSetMotor", [&](const QString& title) {
    const std::optional<Place> at = KorvexGetBoardMotorNumber(motor, title);
    if (!at) return false;
    const float steps = stepsPerUnit(motor) * (position - m_origin.at(size_t(motor)));
    m_lib->MCSetPosition(at->handle, at->axis, double(steps));
    return true;
  });
}

// Moving the origin changes the reported position by delta without moving the motor; motor numbers
// outside 1 to MaxMotors are ignored.
void KorvexDriver::shiftOrigin(int motor, float delta) {
  if (motor >= 1 && motor <= MaxMotors) m_origin[size_t(motor)] += delta;
}

// Only motors whose trajectory is still running are stopped, switched off, put back in position
// mode and switched on again; all stall starts are then cleared.
DriverResult KorvexDriver::StopAllMotors() {
  return routine("KorvexStopAllMotors", [&](const QString& title) {
    for (int motor = 1; motor <= motorCount(); ++motor) {
      const std::optional<Place> at = KorvexGetBoardMotorNumber(motor, title);
      if (!at) return false;
      if (KorvexGetTrajectoryComplete(*at)) continue;
      layer::debug(QStringLiteral("Stopping motor ") + sb(motor));
      m_lib->MCStop(at->handle, at->axis);
      switchOff(*at);
      m_lib->MCSetOperatingMode(at->handle, at->axis, 0, AxisMode::Position);
      m_lib->MCEnableAxis(at->handle, at->axis, true);
    }
    for (auto& stall : m_stallSince) stall.reset();
    return true;
  });
}

// Switches off every motor that is on; a motor that cannot be placed stops the loop with the later
// motors untouched.
DriverResult KorvexDriver::FreeAllMotors() {
  return routine("KorvexFreeAllMotors", [&](const QString& title) {
    for (int motor = 1; motor <= motorCount(); ++motor) {
      const std::optional<Place> at = KorvexGetBoardMotorNumber(motor, title);
      if (!at) return false;
      if (!KorvexGetMotorOn(*at)) continue;
      layer::debug(QStringLiteral("Freeing motor ") + sb(motor));
      switchOff(*at);
    }
    return true;
  });
}

// Rewrites motion value 6 as a percentage of value 5, so 2000 at 25 percent gives 500, and leaves
// the axis switched off.
DriverResult KorvexDriver::ChangeSpeed(int motor, float speedPercent) {
  return routine("KorvexChangeSpeed", [&](const QString& title) {
    const std::optional<Place> at = KorvexGetBoardMotorNumber(motor, title);
    if (!at) return false;
    switchOff(*at);
    QByteArray motion;
    if (!m_lib->MCGetMotionConfig(at->handle, at->axis, motion) ||
        motion.size() < MinimumRecordSize)
      return fault(QStringLiteral("Bad get motion returned from motor ") + sb(motor), title);
    const double full = tables().MotDcxMotionValues.at(size_t(motor))[5];
    putDouble(motion, MotionV6Offset, full * double(speedPercent) / 100.0);
    if (!m_lib->MCSetMotionConfig(at->handle, at->axis, motion))
      return fault(QStringLiteral("Bad set motion returned from motor ") + sb(motor), title);
    m_lib->MCWait(at->handle, kSpeedChangeSeconds);
    return true;
  });
}

// Pausing sets velocity 0; resuming sets the percentage of value 5, and MCGo applies either.
DriverResult KorvexDriver::PauseMotor(int motor, bool pause, float speedPercent) {
  return routine("KorvexPauseMotor", [&](const QString& title) {
    const std::optional<Place> at = KorvexGetBoardMotorNumber(motor, title);
    if (!at) return false;
    const double full = tables().MotDcxMotionValues.at(size_t(motor))[5];
    m_lib->MCSetVelocity(at->handle, at->axis, pause ? 0.0 : full * double(speedPercent) / 100.0);
    m_lib->MCGo(at->handle, at->axis);
    return true;
  });
}

DriverResult KorvexDriver::GetVelocity(int motor, float& velocity) {
  return routine("KorvexGetVelocity", [&](const QString& title) {
    const std::optional<Place> at = KorvexGetBoardMotorNumber(motor, title);
    if (!at) return false;
    velocity = float(m_lib->MCGetVelocityEx(at->handle, at->axis));
    return true;
  });
}

// Without a joystick this answers position mode without touching a board, so it works before the
// boards are open.
DriverResult KorvexDriver::GetOperatingMode(int motor, OperatingMode& mode) {
  return routine("KorvexGetOperatingMode", [&](const QString& title) {
    mode = OperatingMode::Position;
    if (settings().JoyStickType == 0) return true;
    const std::optional<Place> at = KorvexGetBoardMotorNumber(motor, title);
    return at && operatingMode(*at, mode);
  });
}

// Returns early when the axis already has the wanted mode; otherwise the axis is switched off
// while its mode changes and switched on after.
DriverResult KorvexDriver::SetOperatingMode(int motor, OperatingMode mode) {
  return routine("KorvexSetOperatingMode", [&](const QString& title) {
    if (settings().JoyStickType == 0) return true;
    const std::optional<Place> at = KorvexGetBoardMotorNumber(motor, title);
    if (!at) return false;
    const AxisMode wanted =
        mode == OperatingMode::Velocity ? AxisMode::Velocity : AxisMode::Position;
    if (m_lib->MCGetOperatingMode(at->handle, at->axis) == int(wanted)) return true;
    switchOff(*at);
    m_lib->MCSetOperatingMode(at->handle, at->axis, 0, wanted);
    m_lib->MCEnableAxis(at->handle, at->axis, true);
    return true;
  });
}

// ---- crystals ----

DriverResult KorvexDriver::ChangeCrystal(int spectrometer, const QString& crystal) {
  return routine("KorvexChangeCrystal", [&](const QString& title) {
    const int scaler = settings().NumberOfFixedSpecs + spectrometer;
    const QStringList& names = tables().ScalCrystalNames.at(size_t(scaler));
    const int count =
        std::min<int>(tables().ScalNumberOfCrystals.at(size_t(scaler)), int(names.size()));
    int position = 0;
    for (int i = 1; i <= count && position == 0; ++i)
      if (MiscStringsAreSame(names[i - 1], crystal)) position = i;
    if (position == 0)
      return fault(QStringLiteral("Crystal ") + crystal +
                       QStringLiteral(" is not valid for spectrometer ") + sb(spectrometer),
                   title);
    // Four code values per spectrometer: a fifth or sixth crystal would
    // select a crystal of the next spectrometer.
    if (position > 4)
      return fault(QStringLiteral("Crystal ") + crystal + QStringLiteral(" (crystal") +
                       sb(position) + QStringLiteral(" of spectrometer") + sb(spectrometer) +
                       QStringLiteral(") cannot be selected: the crystal-change code reaches "
                                      "crystals 1 to 4 only"),
                   title);
    if (!boardReady(0, title)) return false;
    const DigitalChannels wiring = digitalChannels(m_model[0], settings().FaradayCupPresent);
    // Spectrometer 2, crystal 3 gives code 4*2 + 3 - 5 = 6, so bits 1 and 2 are raised;
    // spectrometer 1, crystal 1 gives 0.
    const int code = 4 * spectrometer + position - 5;
    const BoardHandle h = m_handle[0];
    // The strobe is lowered before the code bits change; each bit is driven off first and raised
    // only if set, then the strobe is pulsed high between two waits.
    m_lib->MCEnableDigitalIO(h, wiring.strobe, false);
    for (int bit = 0; bit < 5; ++bit) {
      m_lib->MCEnableDigitalIO(h, wiring.codeBits[bit], false);
      if (code & (1 << bit)) m_lib->MCEnableDigitalIO(h, wiring.codeBits[bit], true);
    }
    m_lib->MCWait(h, kStrobeSeconds);
    m_lib->MCEnableDigitalIO(h, wiring.strobe, true);
    m_lib->MCWait(h, kStrobeSeconds);
    m_lib->MCEnableDigitalIO(h, wiring.strobe, false);
    return true;
  });
}

// A flip time of -1 means the flip-busy input is read and a zero reading counts as done; any other
// flip time is simply waited out, 0 giving 2 seconds.
DriverResult KorvexDriver::GetCrystalStatus(int spectrometer, bool& done) {
  return routine("KorvexGetCrystalStatus", [&](const QString& title) {
    const float flipTime =
        tables().ScalCrystalFlipTimes.at(size_t(settings().NumberOfFixedSpecs + spectrometer));
    if (flipTime != -1.0f) {
      // A cancel ends the wait as a failure without a message of its own.
      if (!wait(flipTime > 0.0f ? double(flipTime) : kDefaultFlipSeconds)) return false;
      done = true;
      return true;
    }
    if (!boardReady(0, title)) return false;
    const int input =
        digitalChannels(m_model[0], settings().FaradayCupPresent).flipBusy(spectrometer);
    done = m_lib->MCGetDigitalIO(m_handle[0], input) == 0;
    return true;
  });
}

// Answers from the stored crystal name without reading a board and without going through routine.
DriverResult KorvexDriver::GetCrystalPosition(int spectrometer, QString& crystal) {
  crystal = instrumentState().CurrentCrystal.at(size_t(spectrometer));
  return DriverResult::Done;
}

// ---- counters, PHA, column ----

DriverResult KorvexDriver::StopAllCounters() {
  // Only its own counter-timer card has counters to stop (describe()).
  if (settings().CounterTimerType != 0) return DriverResult::NoRoutine;
  // TCStopAll runs only when there is at least one spectrometer, and its count adds the beam
  // channel to the spectrometers.
  return routine("KorvexStopAllCounters", [&](const QString&) {
    const Settings& s = settings();
    // The channels the opening opened, the beam channel's included.
    if (s.NumberOfFixedSpecs + s.NumberOfTunableSpecs > 0)
      TCStopAll(s.NumberOfFixedSpecs + s.NumberOfTunableSpecs + s.CounterTimerbeamChannel);
    return true;
  });
}

DriverResult KorvexDriver::SetPHAParameters(int scaler, float baseline, float window, float gain,
                                            float bias, int inteDiff, float deadtime) {
  // Passing through routine turns an exception from the PHA call into an error box.
  return routine("KorvexSetPHAParameters", [&](const QString&) {
    return KorvexSetPHAParameters(scaler, baseline, window, gain, bias, inteDiff, deadtime);
  });
}

DriverResult KorvexDriver::SetConditions(float takeoff, float kilovolts, float beamCurrent,
                                         float beamSize) {
  (void)takeoff;
  (void)kilovolts;
  (void)beamCurrent;
  (void)beamSize;
  // The arguments are not used; with no column quantity of a type above 0 this succeeds without
  // doing anything.
  return routine("KorvexSetConditions", [&](const QString& title) {
    // A quantity of type 0 is not set by this interface.
    if (!columnControlAsked()) return true;
    return fault(columnControlText(), title);
  });
}

DriverResult KorvexDriver::SetColumnCondition(const QString& condition) {
  (void)condition;
  // Refuses only when ColumnConditionType is exactly 1, while the opening refuses any type above
  // 0.
  return routine("KorvexSetColumnCondition", [&](const QString& title) {
    const Settings& s = settings();
    if (!(s.ColumnConditionPresent && s.ColumnConditionType == 1)) return true;
    return fault(columnControlText(), title);
  });
}

DriverResult KorvexDriver::GetMagnification(float& magnification) {
  (void)magnification;
  // Succeeds without reading anything unless magnification is present with type 1, which is
  // refused.
  return routine("KorvexGetMagnification", [&](const QString& title) {
    const Settings& s = settings();
    if (!(s.MagnificationPresent && s.MagnificationType == 1)) return true;
    return fault(columnControlText(), title);
  });
}

DriverResult KorvexDriver::SetMagnification(float magnification) {
  (void)magnification;
  // Succeeds without setting anything unless magnification is present with type 1, which is
  // refused.
  return routine("KorvexSetMagnification", [&](const QString& title) {
    const Settings& s = settings();
    if (!(s.MagnificationPresent && s.MagnificationType == 1)) return true;
    return fault(columnControlText(), title);
  });
}

std::unique_ptr<InstrumentDriver> makeKorvexDriver(std::function<bool()> counterStandIn) {
  auto driver = std::make_unique<KorvexDriver>(nullptr);
  driver->setCounterStandIn(std::move(counterStandIn));
  return driver;
}

}  // namespace zalto::dcx
