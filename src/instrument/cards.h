#pragma once
// The counter-timer card and the pulse-height-analyser cards. The vendor
// libraries of both cards sit behind interfaces of our own; the procedures
// below are the only callers and carry the cards' messages. No card hardware
// is reachable from this program, so the built-in libraries are simulated
// ones that answer as a card would (and record what they were asked).

#include <QString>
#include <QStringList>
#include <cstdint>
#include <deque>

namespace zalto {

// ---- the libraries ----

class CounterTimerLibrary {
 public:
  virtual ~CounterTimerLibrary() = default;
  // A handle above 0; 0, -1 and below -1 are the card's failures.
  virtual int32_t open(const QString& name, int board) = 0;
  // 0 on success.
  virtual int masterReset(int32_t handle) = 0;
  // counter: 0-based on the board the handle addresses.
  virtual int stopCounter(int32_t handle, int counter) = 0;
  // 1 on success.
  virtual int close(int32_t handle) = 0;
};

class PhaLibrary {
 public:
  virtual ~PhaLibrary() = default;
  // A handle above -1; -1 and below are failures.
  virtual int32_t open(const QString& name, int boards, int channels) = 0;
  // Two channels of one scaler's board at once; 0 on success.
  virtual int output(int32_t handle, int scaler, int channelA, int32_t valueA, int channelB,
                     int32_t valueB) = 0;
  // 1 on success.
  virtual int close(int32_t handle) = 0;
};

// Records every call as text ("Open(IOMapper0,1)", "MasterReset(1)",
// "StopCounter(1,4)", "Close(1)") and answers as the card does: handles 1, 2,
// 3, ... in the order opened, 0 from MasterReset and StopCounter, 1 from
// Close. A scripted answer, when one is queued, is used instead.
class SimulatedCounterTimerLibrary final : public CounterTimerLibrary {
 public:
  int32_t open(const QString& name, int board) override;
  int masterReset(int32_t handle) override;
  int stopCounter(int32_t handle, int counter) override;
  int close(int32_t handle) override;

  QStringList calls;
  std::deque<int32_t> openResults;
  std::deque<int> masterResetResults;
  std::deque<int> stopResults;
  std::deque<int> closeResults;

 private:
  int32_t m_nextHandle = 1;
};

// Records "Open(IOMapper1,2,16)", "Output(1,3,0,4500,1,2000)", "Close(1)";
// answers handles 1, 2, ... from Open, 0 from Output, 1 from Close unless a
// scripted answer is queued.
class SimulatedPhaLibrary final : public PhaLibrary {
 public:
  int32_t open(const QString& name, int boards, int channels) override;
  int output(int32_t handle, int scaler, int channelA, int32_t valueA, int channelB,
             int32_t valueB) override;
  int close(int32_t handle) override;

  QStringList calls;
  std::deque<int32_t> openResults;
  std::deque<int> outputResults;
  std::deque<int> closeResults;

 private:
  int32_t m_nextHandle = 1;
};

// The libraries in use. Installing nullptr puts the built-in simulated one
// back. Not owned.
CounterTimerLibrary& counterTimerLibrary();
void installCounterTimerLibrary(CounterTimerLibrary* library);
PhaLibrary& phaLibrary();
void installPhaLibrary(PhaLibrary* library);
// Fresh built-in libraries, installed.
void installDefaultCardLibraries();

// ---- counter-timer card ----

struct CounterAddress {
  int board = 1;    // 1-based: the device name's position, its handle's index
  int counter = 0;  // 0-based on that board
};
// Where channel c (1-based) is counted, given how many device names were
// opened. One name is one device spanning every board the channels need,
// with its counters numbered straight through; several names are one board
// each, five counters to a board.
CounterAddress counterTimerAddress(int channel, int deviceCount);
// The board number the open call of a device receives: with one name the
// number of boards its channels fill, with several names 1 (each name is a
// board of its own).
int counterTimerOpenBoard(int channelCount, int deviceCount);

// Opens and resets one board per non-blank device name among the first five.
[[nodiscard]] bool TCOpenTimerCounter(const QStringList& deviceNames, int channelCount);
// Stops channels 1 to count. The card's answers are not checked: stopping is
// what the caller does on its way out.
void TCStopAll(int count);
void TCStopTimerCounter(int channel);
[[nodiscard]] bool TCCloseTimerCounter();

// ---- pulse-height-analyser cards ----

// The cards take whole numbers: volts are sent in millivolts (baseline and
// window 0 to 15 V become 0 to 15000, a bias of 1700 V becomes 1700000) and
// the unitless gain in thousandths, each rounded to the nearest unit, half
// away from zero.
int32_t phaCardValue(float value);

// Each scaler has its own board; its two converters are channel 0 (baseline
// on the hardware card, gain on the gain/bias card) and channel 1 (window,
// bias).
inline constexpr int PhaBaselineChannel = 0;
inline constexpr int PhaWindowChannel = 1;
inline constexpr int PhaGainChannel = 0;
inline constexpr int PhaBiasChannel = 1;

[[nodiscard]] bool PHAInitHardware(const QString& deviceName);
[[nodiscard]] bool PHAInitGainBias(const QString& deviceName);
[[nodiscard]] bool PHAInitInteDiff(const QString& deviceName);
[[nodiscard]] bool PHAInitDeadtime(const QString& deviceName);
[[nodiscard]] bool PHASetPHAHardware(int scaler, float baseline, float window);
[[nodiscard]] bool PHASetPHAGainBias(int scaler, float gain, float bias);
[[nodiscard]] bool PHASetPHAInteDiff(int scaler, int mode);
[[nodiscard]] bool PHASetPHADeadtime(int scaler, float deadtime);
[[nodiscard]] bool PHACloseHardware();
[[nodiscard]] bool PHACloseGainBias();
[[nodiscard]] bool PHACloseInteDiff();
[[nodiscard]] bool PHACloseDeadtime();

// The motion-controller interface's PHA routine: every card present, in the
// order hardware, gain/bias, integral/differential, dead time, stopping at
// the first failure.
[[nodiscard]] bool KorvexSetPHAParameters(int scaler, float baseline, float window, float gain,
                                          float bias, int inteDiff, float deadtime);

}  // namespace zalto
