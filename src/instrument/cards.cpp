/*
 * Drives the counter-timer card and the pulse-height-analyser cards through whichever library the
 * registry hands out. That is an installed library if there is one, or else the built-in simulated
 * library, which records each call and answers from its scripted queue or its default. Opening
 * stores each handle in the instrument state: by board index for the counter-timer, and in one
 * field per card for the analysers. Stopping, setting and closing read those handles back, and
 * closing zeroes them, so calls must run open, then stop or set, then close. Each failure is
 * reported through failWarning with the routine's title and ends the routine at once.
 */
#include "instrument/cards.h"

#include <cmath>
#include <memory>

#include "base/failure.h"
#include "base/numberforms.h"
#include "base/rounding.h"
#include "config/settingsreader.h"
#include "instrument/instrumentstate.h"

namespace zalto {

namespace {

// Returns the oldest scripted answer and drops it from the queue, or otherwise when none is
// queued. Callers pass m_nextHandle++ as otherwise, and that argument is evaluated before the
// call, so the counter advances on every open even when a scripted answer is used: with
// openResults {-5}, the first open answers -5 and the next one 2.
template <typename T>
T takeOr(std::deque<T>& scripted, T otherwise) {
  if (scripted.empty()) return otherwise;
  const T value = scripted.front();
  scripted.pop_front();
  return value;
}

// Joins the argument texts with commas for the recorded call text, so {"IOMapper0", "1"} gives
// "IOMapper0,1".
QString args(std::initializer_list<QString> parts) {
  return QStringList(parts).join(QLatin1Char(','));
}

// Owns the built-in simulated libraries and points at the installed ones without owning them; a
// null installed pointer means the built-in library is in use.
struct CardRegistry {
  std::unique_ptr<SimulatedCounterTimerLibrary> builtInCounterTimer =
      std::make_unique<SimulatedCounterTimerLibrary>();
  std::unique_ptr<SimulatedPhaLibrary> builtInPha = std::make_unique<SimulatedPhaLibrary>();
  CounterTimerLibrary* counterTimer = nullptr;
  PhaLibrary* pha = nullptr;
};

// One registry for the whole program, built on first use.
CardRegistry& registry() {
  static CardRegistry r;
  return r;
}

// The counter-timer boards opened, in device-name order.
int openBoardCount() {
  int count = 0;
  // Answers the highest board index with a non-zero handle, not how many are open: handles {_, 0,
  // 7} give 2. Index 0 is never a board, so the loop starts at 1, and no open board gives 0.
  for (size_t b = 1; b < instrumentState().CounterTimerHandles.size(); ++b) {
    if (instrumentState().CounterTimerHandles[b] != 0) count = static_cast<int>(b);
  }
  return count;
}

const QString kOpenTitle = QStringLiteral("TCOpenTimerCounter");

}  // namespace

// ---- simulated libraries ----

int32_t SimulatedCounterTimerLibrary::open(const QString& name, int board) {
  // Recorded before the answer is chosen, so a call that gets a failing scripted answer is still
  // recorded.
  calls << QStringLiteral("Open(%1)").arg(args({name, QString::number(board)}));
  return takeOr(openResults, m_nextHandle++);
}

int SimulatedCounterTimerLibrary::masterReset(int32_t handle) {
  calls << QStringLiteral("MasterReset(%1)").arg(handle);
  return takeOr(masterResetResults, 0);
}

int SimulatedCounterTimerLibrary::stopCounter(int32_t handle, int counter) {
  calls << QStringLiteral("StopCounter(%1)")
               .arg(args({QString::number(handle), QString::number(counter)}));
  return takeOr(stopResults, 0);
}

int SimulatedCounterTimerLibrary::close(int32_t handle) {
  calls << QStringLiteral("Close(%1)").arg(handle);
  return takeOr(closeResults, 1);
}

int32_t SimulatedPhaLibrary::open(const QString& name, int boards, int channels) {
  calls << QStringLiteral("Open(%1)")
               .arg(args({name, QString::number(boards), QString::number(channels)}));
  return takeOr(openResults, m_nextHandle++);
}

int SimulatedPhaLibrary::output(int32_t handle, int scaler, int channelA, int32_t valueA,
                                int channelB, int32_t valueB) {
  calls << QStringLiteral("Output(%1)")
               .arg(args({QString::number(handle), QString::number(scaler),
                          QString::number(channelA), QString::number(valueA),
                          QString::number(channelB), QString::number(valueB)}));
  return takeOr(outputResults, 0);
}

int SimulatedPhaLibrary::close(int32_t handle) {
  calls << QStringLiteral("Close(%1)").arg(handle);
  return takeOr(closeResults, 1);
}

// ---- registry ----

CounterTimerLibrary& counterTimerLibrary() {
  CardRegistry& r = registry();
  // An installed library takes precedence over the built-in one.
  return r.counterTimer ? *r.counterTimer : *r.builtInCounterTimer;
}

void installCounterTimerLibrary(CounterTimerLibrary* library) { registry().counterTimer = library; }

PhaLibrary& phaLibrary() {
  CardRegistry& r = registry();
  return r.pha ? *r.pha : *r.builtInPha;
}

void installPhaLibrary(PhaLibrary* library) { registry().pha = library; }

// Fresh built-ins drop the recorded calls, the queued answers and the handle counters; clearing
// the pointers puts the built-ins back in use.
void installDefaultCardLibraries() {
  CardRegistry& r = registry();
  r.builtInCounterTimer = std::make_unique<SimulatedCounterTimerLibrary>();
  r.builtInPha = std::make_unique<SimulatedPhaLibrary>();
  r.counterTimer = nullptr;
  r.pha = nullptr;
}

// ---- counter-timer card ----

CounterAddress counterTimerAddress(int channel, int deviceCount) {
  // One device or none: every counter is on board 1, numbered straight through, so channel 7 is
  // counter 6. Several devices: five counters to a board, so channel 7 is board 2, counter 1, and
  // channel 5 is board 1, counter 4.
  if (deviceCount <= 1) return {1, channel - 1};
  return {(channel - 1) / 5 + 1, (channel - 1) % 5};
}

int counterTimerOpenBoard(int channelCount, int deviceCount) {
  if (deviceCount > 1) return 1;
  // One device: the number of boards its channels fill, so 12 channels give (11 / 5) + 1 = 3; with
  // no channels the answer is 1.
  return channelCount > 0 ? (channelCount - 1) / 5 + 1 : 1;
}

bool TCOpenTimerCounter(const QStringList& deviceNames, int channelCount) {
  constexpr int kMaxDevices = 5;
  // Names are counted up to the last one given; a gap before it is a
  // configuration mistake, not a shorter list.
  int deviceCount = 0;
  // deviceCount ends as the 1-based position of the last non-blank name among the first five:
  // {"A", "", "C"} gives 3, and the check below then reports board 2.
  for (int i = 0; i < kMaxDevices && i < deviceNames.size(); ++i) {
    if (!deviceNames[i].trimmed().isEmpty()) deviceCount = i + 1;
  }
  // No name at all leaves no board to count on: the first one is missing.
  const int checkUpTo = deviceCount == 0 ? 1 : deviceCount;
  // Every name up to deviceCount must be non-blank, and the message names the first blank board,
  // 1-based. An empty list reports board 1.
  for (int i = 0; i < checkUpTo; ++i) {
    if (i >= deviceNames.size() || deviceNames[i].trimmed().isEmpty()) {
      return failWarning(
          QStringLiteral("No device name was specified for device board number") + signBlank(i + 1),
          kOpenTitle);
    }
  }

  CounterTimerLibrary& card = counterTimerLibrary();
  // Every open call gets the same board number, which is 1 when several names are given.
  const int board = counterTimerOpenBoard(channelCount, deviceCount);
  for (int i = 0; i < deviceCount; ++i) {
    // Names are sent trimmed. A failure ends the loop, so boards opened before it keep their
    // handles for TCCloseTimerCounter to close.
    const int32_t handle = card.open(deviceNames[i].trimmed(), board);
    if (handle == 0) {
      return failWarning(QStringLiteral("Zero handle returned from DCC20AX_Open"), kOpenTitle);
    }
    if (handle == -1) {
      return failWarning(QStringLiteral("Invalid handle returned from DCC20AX_Open"), kOpenTitle);
    }
    if (handle < -1) {
      return failWarning(QStringLiteral("Error returned from DCC20AX_Open, (error number ") +
                             signBlank(static_cast<long long>(handle)) + QStringLiteral(")."),
                         kOpenTitle);
    }
    // Stored before the reset, so a board whose reset fails still has its handle recorded and is
    // closed later.
    instrumentState().CounterTimerHandles[static_cast<size_t>(i + 1)] = handle;
    const int reset = card.masterReset(handle);
    if (reset != 0) {
      return failWarning(QStringLiteral("Error returned from DCC20AX_MasterReset (error code = ") +
                             signBlank(reset) +
                             QStringLiteral("). Counter-timer hardware may be missing or not "
                                            "properly installed."),
                         kOpenTitle);
    }
  }
  return true;
}

void TCStopAll(int count) {
  for (int channel = 1; channel <= count; ++channel) TCStopTimerCounter(channel);
}

void TCStopTimerCounter(int channel) {
  // Channels are 1-based; 0 and negative channels do nothing.
  if (channel < 1) return;
  // The board count comes from the stored handles, not from the caller. With boards 1 and 2 open,
  // channel 7 goes to board 2, counter 1; with only board 1 open, it is counter 6 on board 1.
  const CounterAddress at = counterTimerAddress(channel, openBoardCount());
  const auto& handles = instrumentState().CounterTimerHandles;
  // Boards beyond the handle table and boards never opened are skipped without a message.
  if (at.board < 1 || at.board >= static_cast<int>(handles.size())) return;
  const int32_t handle = handles[static_cast<size_t>(at.board)];
  if (handle == 0) return;  // that board was never opened
  (void)counterTimerLibrary().stopCounter(handle, at.counter);
}

bool TCCloseTimerCounter() {
  auto& handles = instrumentState().CounterTimerHandles;
  // Index 0 is not a board, and unopened boards are skipped.
  for (size_t b = 1; b < handles.size(); ++b) {
    if (handles[b] == 0) continue;
    const int result = counterTimerLibrary().close(handles[b]);
    // Zeroed before the answer is checked, so a board whose close failed is not closed again. A
    // failure returns at once and leaves the later boards' handles as they were.
    handles[b] = 0;
    if (result != 1) {
      return failWarning(QStringLiteral("Error returned from DCC20AX_Close"),
                         QStringLiteral("TCCloseTimerCounter"));
    }
  }
  return true;
}

// ---- pulse-height-analyser cards ----

int32_t phaCardValue(float value) {
  // Multiplied in double and rounded half away from zero: 4.5 gives 4500, and 2.0 gives 2000.
  return static_cast<int32_t>(roundHalfAway(static_cast<double>(value) * 1000.0));
}

namespace {

bool phaOpen(const QString& deviceName, int boards, int channels, int32_t& handle,
             const QString& title) {
  // Only -1 and below are failures; any other answer, 0 included, becomes the handle. On failure
  // the handle keeps its old value.
  const int32_t result = phaLibrary().open(deviceName, boards, channels);
  if (result == -1) {
    return failWarning(QStringLiteral("Invalid handle returned from PHA device driver"), title);
  }
  if (result < -1) {
    return failWarning(QStringLiteral("Error returned from PHA device driver, (error number ") +
                           signBlank(static_cast<long long>(result)) + QStringLiteral(")."),
                       title);
  }
  handle = result;
  return true;
}

bool phaOutput(int32_t handle, int scaler, int channelA, float valueA, int channelB, float valueB,
               const QString& title) {
  // The card's own scaler range, whatever the instrument has.
  if (scaler < 1 || scaler > 9) {
    return failWarning(QStringLiteral("Scaler number is out of range"), title);
  }
  // Checked after the scaler range, so a bad scaler is reported even when the card is not open.
  if (handle == 0) return failWarning(QStringLiteral("PHA handle is not initialized"), title);
  const int result = phaLibrary().output(handle, scaler, channelA, phaCardValue(valueA), channelB,
                                         phaCardValue(valueB));
  // Any non-zero answer is a failure, and its code is shown in the message.
  if (result != 0) {
    return failWarning(QStringLiteral("Error ") + signBlank(result) +
                           QStringLiteral(" returned from PHA device driver"),
                       title);
  }
  return true;
}

bool phaClose(int32_t& handle, const QString& title) {
  // Nothing open is not an error. The handle is zeroed whatever the card answers, so a later close
  // does not call the library again; only an answer of 1 counts as success.
  if (handle == 0) return true;
  const int result = phaLibrary().close(handle);
  handle = 0;
  if (result != 1) {
    return failWarning(QStringLiteral("Error ") + signBlank(result) +
                           QStringLiteral(" trying to close PHA device driver"),
                       title);
  }
  return true;
}

}  // namespace

bool PHAInitHardware(const QString& deviceName) {
  // The handle field is passed by reference, so a successful open writes straight into the
  // instrument state.
  return phaOpen(deviceName, settings().PHAHardwareNumberofBoards,
                 settings().PHAHardwareNumberofChannels, instrumentState().PHAHardwareHandle,
                 QStringLiteral("PHAInitHardware"));
}

bool PHAInitGainBias(const QString& deviceName) {
  return phaOpen(deviceName, settings().PHAGainBiasNumberofBoards,
                 settings().PHAGainBiasNumberofChannels, instrumentState().PHAGainBiasHandle,
                 QStringLiteral("PHAInitGainBias"));
}

// The integral/differential and dead-time cards take no commands from this
// program: their routines exist so the opening, setting and closing
// sequences stay uniform.
bool PHAInitInteDiff(const QString&) { return true; }
bool PHAInitDeadtime(const QString&) { return true; }

bool PHASetPHAHardware(int scaler, float baseline, float window) {
  return phaOutput(instrumentState().PHAHardwareHandle, scaler, PhaBaselineChannel, baseline,
                   PhaWindowChannel, window, QStringLiteral("PHASetPHAHardware"));
}

bool PHASetPHAGainBias(int scaler, float gain, float bias) {
  return phaOutput(instrumentState().PHAGainBiasHandle, scaler, PhaGainChannel, gain,
                   PhaBiasChannel, bias, QStringLiteral("PHASetPHAGainBias"));
}

bool PHASetPHAInteDiff(int, int) { return true; }
bool PHASetPHADeadtime(int, float) { return true; }

bool PHACloseHardware() {
  return phaClose(instrumentState().PHAHardwareHandle, QStringLiteral("PHACloseHardware"));
}

bool PHACloseGainBias() {
  return phaClose(instrumentState().PHAGainBiasHandle, QStringLiteral("PHACloseGainBias"));
}

bool PHACloseInteDiff() { return true; }
bool PHACloseDeadtime() { return true; }

bool KorvexSetPHAParameters(int scaler, float baseline, float window, float gain, float bias,
                            int inteDiff, float deadtime) {
  const Settings& s = settings();
  // Each card is set only when the settings mark it present, and every card gets the same scaler.
  // With no card present, the call succeeds without reaching any library.
  if (s.PHAHardwarePresent && !PHASetPHAHardware(scaler, baseline, window)) return false;
  if (s.PHAGainBiasPresent && !PHASetPHAGainBias(scaler, gain, bias)) return false;
  if (s.PHAInteDiffPresent && !PHASetPHAInteDiff(scaler, inteDiff)) return false;
  if (s.PHADeadtimePresent && !PHASetPHADeadtime(scaler, deadtime)) return false;
  return true;
}

}  // namespace zalto
