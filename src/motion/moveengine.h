#pragma once
// The move engine: every stage and spectrometer move of the program goes
// through one move request. Callers fill it (MoveLoadCurrent, then
// MoveLoadStage or their own targets), start it (MoveStartMove), and the
// position timer drives it one step per motor per tick (MovePositionTick)
// until every motor has arrived; MoveStop then ends it.
//
// Windows reach the engine through MoveView, registered like the log view;
// the automation and grid-minerals runs and the motor-position files are
// reached through MoveHooks, set at start-up.

#include <QString>
#include <array>
#include <cstdint>
#include <functional>

#include "config/tables.h"

namespace zalto {

// Step numbers of a motor in the request; anything above 6 is finished.
inline constexpr int16_t MoveStepMoveCrystalFlip = 1;
inline constexpr int16_t MoveStepWaitMoveCrystalFlip = 2;
inline constexpr int16_t MoveStepFlipCrystal = 3;
inline constexpr int16_t MoveStepWaitFlipCrystal = 4;
inline constexpr int16_t MoveStepMoveMotor = 5;
inline constexpr int16_t MoveStepWaitMoveMotor = 6;
inline constexpr int16_t MoveStepFinished = 7;
// A stage motor that takes no part in the request.
inline constexpr int16_t MoveStepStageIdle = 11;

// The name of step 1 to 6 as the status text shows it; empty otherwise.
QString moveStepName(int step);

// Per motor 1 to 13 (index 0 unused).
struct MoveRequest {
  std::array<float, MaxMotors + 1> MoveTarget{};
  std::array<bool, MaxMotors + 1> MoveFlag{};
  std::array<QString, MaxMotors + 1> MoveCrystal{};  // spectrometers only
  std::array<int16_t, MaxMotors + 1> MoveState{};
};

// What the windows show of the engine. Every callback defaults to nothing,
// so a window implements only what it has.
class MoveView {
 public:
  virtual ~MoveView() = default;
  // The Faraday buttons of the move and the stage map windows.
  virtual void updateFaradayButtons() {}
  // The enabling rules of the move, position list and stage map windows.
  virtual void setEnables() {}
  // A request ended (not a quiet one): the move window reloads its targets.
  virtual void moveFinished() {}
  // The status text of the tick just run (not for a quiet request).
  virtual void stepText(const QString& text) { (void)text; }
};

// What the engine calls in other subsystems. Empty hooks do nothing and
// succeed.
struct MoveHooks {
  // One step of the automation run; false on its failure.
  std::function<bool()> StagFormDoAutomate;
  // One step of the grid-minerals run; false on its failure.
  std::function<bool()> StagFormDoGridMinerals;
  // Ends any run, normally or not.
  std::function<bool()> StagFormStop;
  // The motor-position file: mode 2 writes it.
  std::function<bool(int mode)> RecalbGetSetCrystalMotorPositions;
  // Rewrites the element-position file with the current crystals.
  std::function<bool()> RecalbUpdateCrystalPositionsOnly;
  // True while a database operation holds a file.
  std::function<bool()> DatabaseBusy;
};

struct MoveEngineState {
  MoveRequest request;
  // The text of the last tick: motor and step of every unfinished motor.
  QString statusText;
  MoveView* view = nullptr;  // not owned
  MoveHooks hooks;
  // Set while a position tick runs: a tick reached from inside it (a
  // backlash wait, a box) returns at once.
  bool inPositionTick = false;
};

MoveEngineState& moveEngine();
MoveRequest& moveRequest();
MoveHooks& moveHooks();
// Fresh request, no view, the hooks back to their defaults.
void resetMoveEngine();
void setMoveView(MoveView* view);

// ---- filling and starting a request ----
// Reads every motor's position; targets become the positions, flags clear,
// spectrometer crystals the current ones.
[[nodiscard]] bool MoveLoadCurrent();
// X, Y, Z, W targets (stage[0] is X); flags every stage motor.
void MoveLoadStage(const std::array<float, 4>& stage);
// A point read from a database, checked before it becomes a move target: a
// coordinate of a stage axis that is not finite or beyond the 32-bit integer
// range (another program may have stored anything) is refused with a warning
// box titled title that shows the stored value; false then.
[[nodiscard]] bool MoveCheckStoredStage(const std::array<float, 4>& stage, const QString& title);
// Reads the stage positions into stage (stage[0] is X).
[[nodiscard]] bool MoveLoadStageArray(std::array<float, 4>& stage);
[[nodiscard]] bool MoveStartMove(bool quiet);
bool MoveIsStageMotion();

// ---- driving and ending ----
// One tick of the running request.
[[nodiscard]] bool MoveDoMove();
// How MoveStop was reached: the normal end, or the cancel or failure path of
// the position tick, on which the beam is left blanked.
enum class MoveStopPath { Normal, CancelOrFailure };
bool MoveStop(MoveStopPath path = MoveStopPath::Normal);
// How the default beam state comes back, numbered as the system numbers it:
// after a stage move the operator may be asked before the beam is unblanked.
enum class FaradayDefaultMode : int { WithoutAsking = 0, AfterStageMove = 1 };
[[nodiscard]] bool MoveSetFaradayDefault(FaradayDefaultMode mode);
// A click of a Faraday button (the move window's, the stage map's, the
// confirm dialog's): with the beam on the cup is inserted (or the beam
// blanked); otherwise the operator confirms, then the cup is retracted (or
// the beam unblanked). Each operation shows its own message. The view's
// Faraday buttons are refreshed afterwards.
void MoveFaradayButton();
// A direct relative move of one motor, outside the request; with wait set,
// polls until the motor has stopped.
[[nodiscard]] bool MoveMotorIncrement(bool wait, int motor, float increment);

// ---- the main window's timers ----
enum class PositionTickAction { Skipped, MoveStep, Automation, GridMinerals, Refresh };
// One position-timer tick: one step of the running request, else of the
// automation, else of grid minerals, else a position refresh. Skipped while
// the interface is disabled or busy, while paused, or when reached from
// inside a tick. The caller refreshes the position rows unless Skipped.
PositionTickAction MovePositionTick();
// One process-timer tick: the beam and motion state from the process-flags
// file; false when skipped.
bool MoveProcessTick();

}  // namespace zalto
