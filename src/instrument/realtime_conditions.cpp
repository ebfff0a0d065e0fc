// Column conditions, pulse-height analysers, detector slits and modes, the
// Rowland circle, filament standby, magnification, auto focus and the
// counters.

#include <QString>

#include "base/misc.h"
#include "base/numberforms.h"
#include "base/operator.h"
#include "base/runflags.h"
#include "base/seams.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "instrument/frame.h"
#include "instrument/instrumentstate.h"
#include "instrument/realtime.h"

namespace zalto {

using layer::Op;

namespace {

// Every optional driver call below is gated on this check against the current interface
// description. When the routine is absent, the step is skipped and still counts as success.
bool has(Routine routine) { return layer::description().has(routine); }

// Only DriverResult::Failed counts as failure. Any other result, such as an interface that has no
// routine for the call, lets the caller carry on.
bool failed(DriverResult r) { return r == DriverResult::Failed; }

// A condition string reaches the drivers as the name of a condition file
// (read from the user-data folder and turned into commands for the column),
// so it must name a file there and nothing else.
bool isPlainFileName(const QString& name) {
  // The checks run on the trimmed text, so " std.cnd " is accepted.
  const QString trimmed = name.trimmed();
  // A name that is blank, or only "." or "..", refers to a folder rather than a file. For example,
  // "  ..  " trims to ".." and is rejected.
  if (trimmed.isEmpty() || trimmed == QLatin1String(".") || trimmed == QLatin1String("..")) {
    return false;
  }
  // Any forward slash, backslash or control character rejects the name. So "std/cond" fails and
  // "std.cnd" passes. Dots inside a name, as in "a..b", pass, because only the whole name is
  // compared with "..".
  for (const QChar c : trimmed) {
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control) {
      return false;
    }
  }
  return true;
}

// 1-based index of name among the first count entries of a scaler's list,
// blanks around it and case ignored; 0 when absent.
int indexOfName(const QStringList& names, int count, const QString& name) {
  // A blank request returns 0 straight away, so it can never match a blank entry in the list.
  const QString wanted = name.trimmed();
  if (wanted.isEmpty()) return 0;
  // The loop is bounded by both the count and the list's size, so a count larger than the list
  // cannot index past its end. Example: names {"Wide", " Narrow "}, count 2, name "narrow" gives
  // 2.
  for (int i = 0; i < count && i < names.size(); ++i) {
    if (names[i].trimmed().compare(wanted, Qt::CaseInsensitive) == 0) return i + 1;
  }
  return 0;
}

// Waits between exchange polls. An interface that says so is polled
// back-to-back with window events in between.
bool exchangePollWait() {
  // A false from either wait makes the caller's polling loop return failure.
  if (layer::description().pollsBackToBack) return MiscDelay2(2000);
  return MiscDelay(settings().RealTimeInterval, thePump().now());
}

// The motor and Rowland positions are read through the RealTime readers, which refresh
// instrumentState, and copied out so the caller can return there later. If the first read fails,
// neither output is written. If the second read fails, position has already been written but
// rowland has not.
bool DetectorExchangeSaveCurrent(int spectrometer, float& position, float& rowland) {
  if (!RealTimeGetMotorPosition(spectrometer)) return false;
  position = instrumentState().MotorPosition[static_cast<size_t>(spectrometer)];
  if (!RealTimeGetRowlandPosition(spectrometer)) return false;
  rowland = instrumentState().RowlandPosition[static_cast<size_t>(spectrometer)];
  return true;
}

// The target is copied because RealTimeMoveMotor takes it by reference and may round it. Both
// moves are started before any waiting, so the motor and the circle travel together. The code then
// polls the motor until it stops, then the circle.
bool DetectorExchangeMove(int spectrometer, float position, float rowland) {
  float target = position;
  if (!RealTimeMoveMotor(spectrometer, target)) return false;
  if (!RealTimeMoveRowland(spectrometer, rowland)) return false;
  for (;;) {
    bool stopped = false;
    if (!RealTimeGetMotorStatus(spectrometer, stopped)) return false;
    if (stopped) break;
    if (!exchangePollWait()) return false;
  }
  // RealTimeGetRowlandStatus always reports done, so this loop ends on its first pass unless the
  // read fails.
  for (;;) {
    bool done = false;
    if (!RealTimeGetRowlandStatus(spectrometer, done)) return false;
    if (done) break;
    if (!exchangePollWait()) return false;
  }
  return true;
}

// Each row describes one kind of detector setting: whether the hardware has it, the exchange flag
// (2 means the spectrometer must park), and the motor and Rowland positions to park at.
struct DetectorSetting {
  bool present;
  int16_t exchangeFlag;
  float exchangePosition;
  float exchangeRowland;
};

}  // namespace

// All limits are inclusive: takeoff 1 to 90, kilovolts 1 to 100, beam current 0.1 to 1000, beam
// size 0 to 500. Every check runs before any state changes, so a rejected call leaves the
// requested values and the stored method untouched.
bool RealTimeSetConditions(float takeoff, float kilovolts, float beamCurrent, float beamSize,
                           int conditionMethod, const QString& conditionString) {
  return layer::framed(Op::SetConditions, [&] {
    if (takeoff < 1.0f || takeoff > 90.0f || kilovolts < 1.0f || kilovolts > 100.0f ||
        beamCurrent < 0.1f || beamCurrent > 1000.0f || beamSize < 0.0f || beamSize > 500.0f) {
      return layer::badArgument(
          Op::SetConditions,
          QStringLiteral("Takeoff, kilovolts, beam current or beam size is invalid"));
    }
    // Any non-zero method selects the condition string; 0 selects the four numbers.
    const bool byString = conditionMethod != 0;
    if (byString && conditionString.trimmed().isEmpty()) {
      return layer::badArgument(Op::SetConditions,
                                QStringLiteral("Specified column condition string is blank"));
    }
    // Only the interfaces with a column-condition routine receive the string.
    const bool namesCondition = byString && has(Routine::SetColumnCondition);
    // The file-name check applies only when the string will actually be handed to a driver.
    if (namesCondition && !isPlainFileName(conditionString)) {
      return layer::badArgument(
          Op::SetConditions,
          QStringLiteral("Specified column condition string ") + conditionString +
              QStringLiteral(" is not a plain file name (no folder, no \"..\")"));
    }

    InstrumentState& st = instrumentState();
    // The flag is computed before the driver call, but LastConditionMethod is stored only after
    // success. Example: last method 0, call with 1, and the driver fails. The next call with 1
    // still sets the flag to true.
    st.ConditionMethodChanged = conditionMethod != st.LastConditionMethod;

    const QString status =
        byString ? QStringLiteral("Setting column condition (string): ") + conditionString
                 : QStringLiteral("Setting operating conditions (TKCS): ") + signBlank(takeoff) +
                       signBlank(kilovolts) + signBlank(beamCurrent) + signBlank(beamSize);
    // The status text is shown only when a view exists and is visible. Processing events lets the
    // text paint before the possibly slow driver call.
    if (StatusView* view = st.statusView; view && view->statusVisible()) {
      view->showStatus(status);
      thePump().processEvents();
    }
    layer::debug(status);

    // The requested values are recorded even when a condition string is used and even if the
    // driver call below fails.
    st.RequestedTakeoff = takeoff;
    st.RequestedKiloVolts = kilovolts;
    st.RequestedBeamCurrent = beamCurrent;
    st.RequestedBeamSize = beamSize;
    // An interface without a column-condition routine takes the values even
    // when a condition was named.
    if (namesCondition || has(Routine::SetConditions)) {
      // Example: a condition is named, and the interface has SetConditions but no
      // SetColumnCondition. namesCondition is then false, so the four numbers are sent instead.
      // With neither routine, nothing is sent and the call succeeds.
      const DriverResult r = layer::callDriver(Op::SetConditions, [&](InstrumentDriver& d) {
        return namesCondition ? d.SetColumnCondition(conditionString)
                              : d.SetConditions(takeoff, kilovolts, beamCurrent, beamSize);
      });
      if (failed(r)) return false;
    }

    layer::debug(byString ? QStringLiteral("Column conditions set (") + conditionString +
                                QStringLiteral(")")
                          : QStringLiteral("Operating conditions set (TKCS)"));
    // The method is stored only on success, and it becomes the reference for the next
    // ConditionMethodChanged.
    st.LastConditionMethod = static_cast<int16_t>(conditionMethod);
    return true;
  });
}

// Without PHA hardware the call succeeds at once, without checking the arguments. Inclusive limits
// are: baseline and window 0 to 15, gain 0 to 1000, bias 0 to 2000, inteDiff -1 or 0, deadtime 0
// to 0.000099.
bool RealTimeSetPHAParameters(int scaler, float baseline, float window, float gain, float bias,
                              int inteDiff, float deadtime) {
  return layer::framed(Op::SetPHAParameters, [&] {
    const Settings& s = settings();
    if (!s.PHAHardwarePresent) return true;
    if (!layer::validScaler(scaler)) {
      return layer::badArgument(Op::SetPHAParameters, QStringLiteral("Scaler number out of range"));
    }
    if (baseline < 0.0f || baseline > 15.0f || window < 0.0f || window > 15.0f || gain < 0.0f ||
        gain > 1000.0f || bias < 0.0f || bias > 2000.0f || inteDiff < -1 || inteDiff > 0 ||
        deadtime < 0.0f || deadtime > 0.000099f) {
      return layer::badArgument(Op::SetPHAParameters, QStringLiteral("PHA parameter out of range"));
    }

    InstrumentState& st = instrumentState();
    // Once the operator accepts a warning, IgnorePHALimit stays set and later calls skip this
    // check.
    if (!st.IgnorePHALimit) {
      const float maximum = st.PHAMaximum;
      QString warning;
      // Hardware type 0 checks the sum of baseline and window, type 1 checks each on its own, and
      // other types are not checked. Example with maximum 10, baseline 4, window 7: type 0 warns
      // (11 > 10); type 1 does not.
      if (s.PHAHardwareType == 0 && baseline + window > maximum) {
        warning = QStringLiteral("Warning- PHA baseline of ") + signBlank(baseline) +
                  QStringLiteral(" + window of ") + signBlank(window) +
                  QStringLiteral(" is greater than ") + signBlank(maximum) + QStringLiteral(". ");
      } else if (s.PHAHardwareType == 1 && (baseline > maximum || window > maximum)) {
        warning = QStringLiteral("Warning- PHA baseline of ") + signBlank(baseline) +
                  QStringLiteral(" or window of ") + signBlank(window) +
                  QStringLiteral(" is greater than ") + signBlank(maximum) + QStringLiteral(". ");
      }
      if (!warning.isEmpty()) {
        const int answer = theOperator().msgBox(
            warning +
                QStringLiteral("Do you want to ignore this invalid PHA condition for this run?"),
            Mb::YesNo | Mb::Question, QStringLiteral("RealtimeSetPHAParameters"));
        if (answer != Answer::Yes) {
          // Refused by the operator: a failure like any other, so the beam
          // leaves the sample; the operator has seen the reason already.
          (void)RealTimeFaraday(FaradayMode::Insert);
          // The result of inserting the Faraday cup is ignored; the call fails either way.
          return false;
        }
        st.IgnorePHALimit = true;
      }
    }

    layer::debug(QStringLiteral("Setting scaler ") + signBlank(scaler) +
                 QStringLiteral(" PHA (BWGBMD): ") + signBlank(baseline) + signBlank(window) +
                 signBlank(gain) + signBlank(bias) + QStringLiteral(" ") + signBlank(inteDiff) +
                 signBlank(deadtime));

    // With no PHA routine nothing is sent, but the bias bookkeeping below still runs.
    if (has(Routine::SetPHAParameters)) {
      const DriverResult r = layer::callDriver(Op::SetPHAParameters, [&](InstrumentDriver& d) {
        return d.SetPHAParameters(scaler, baseline, window, gain, bias, inteDiff, deadtime);
      });
      if (failed(r)) return false;
    }

    // The detector needs time to settle after its high voltage has moved; the
    // very first bias of the run has nothing to settle from.
    float& last = st.LastBias[static_cast<size_t>(scaler)];
    // Example: last bias 1650, new bias 1700 waits BiasChangeDelay. A new bias of 1650 does not
    // wait, and neither does a stored last bias of 0.
    if (bias != last && last > 0.0f) {
      // If the delay fails, the call returns before storing the bias. The next call with the same
      // bias therefore waits again.
      if (!MiscDelay(s.BiasChangeDelay, thePump().now())) return false;
    }
    last = bias;
    return true;
  });
}

// All three names are checked against the scaler's tables before anything moves, so one bad name
// changes nothing. A kind whose hardware is absent is neither checked nor applied, and its index
// stays 0.
bool RealTimeSetDetector(int scaler, const QString& slitSize, const QString& slitPosition,
                         const QString& detectorMode) {
  return layer::framed(Op::SetDetector, [&] {
    if (!layer::validScaler(scaler)) {
      return layer::badArgument(Op::SetDetector, QStringLiteral("Bad scaler number"));
    }
    const Settings& s = settings();
    const Tables& t = tables();
    const auto sc = static_cast<size_t>(scaler);

    int sizeIndex = 0;
    int positionIndex = 0;
    int modeIndex = 0;
    if (s.DetectorSlitSizePresent) {
      // indexOfName returns a 1-based index, so 0 always means the name was not found.
      sizeIndex = indexOfName(t.ScalSlitSizeNames[sc], t.ScalNumberOfSlitSizes[sc], slitSize);
      if (sizeIndex == 0) {
        return layer::badArgument(Op::SetDetector, QStringLiteral("Bad slit size on scaler ") +
                                                       signBlank(scaler) + QStringLiteral(", ") +
                                                       slitSize);
      }
    }
    if (s.DetectorSlitPositionPresent) {
      positionIndex =
          indexOfName(t.ScalSlitPositionNames[sc], t.ScalNumberOfSlitPositions[sc], slitPosition);
      if (positionIndex == 0) {
        return layer::badArgument(Op::SetDetector, QStringLiteral("Bad slit position on scaler ") +
                                                       signBlank(scaler) + QStringLiteral(", ") +
                                                       slitPosition);
      }
    }
    if (s.DetectorModePresent) {
      modeIndex =
          indexOfName(t.ScalDetectorModeNames[sc], t.ScalNumberOfDetectorModes[sc], detectorMode);
      if (modeIndex == 0) {
        return layer::badArgument(Op::SetDetector, QStringLiteral("Bad detector mode on scaler ") +
                                                       signBlank(scaler) + QStringLiteral(", ") +
                                                       detectorMode);
      }
    }

    // The rows are in the order size, position, mode. The position k also picks which argument is
    // passed to RealTimeSetDetector2 below.
    const DetectorSetting kinds[3] = {
        {s.DetectorSlitSizePresent, t.ScalSlitSizeExchangeFlags[sc],
         t.ScalSlitSizeExchangePositions[sc], t.ScalSlitSizeExchangeRowlands[sc]},
        {s.DetectorSlitPositionPresent, t.ScalSlitPositionExchangeFlags[sc],
         t.ScalSlitPositionExchangePositions[sc], t.ScalSlitPositionExchangeRowlands[sc]},
        {s.DetectorModePresent, t.ScalDetectorModeExchangeFlags[sc],
         t.ScalDetectorModeExchangePositions[sc], t.ScalDetectorModeExchangeRowlands[sc]},
    };
    // Scalers numbered up to NumberOfFixedSpecs give a value of 0 or less here, so they never
    // park. Example: 2 fixed spectrometers, scaler 3 gives spectrometer 1, and scaler 2 gives 0.
    const int spectrometer = scaler - s.NumberOfFixedSpecs;
    for (int k = 0; k < 3; ++k) {
      const DetectorSetting& kind = kinds[k];
      if (!kind.present) continue;
      // Some detectors can only be changed with the spectrometer parked at an
      // exchange position; it goes back afterwards. A failure on the way
      // leaves it where it is.
      const bool exchange = kind.exchangeFlag == 2 && spectrometer > 0;
      // The saved values are used only when exchange is true.
      float savedPosition = 0.0f;
      float savedRowland = 0.0f;
      if (exchange) {
        if (!DetectorExchangeSaveCurrent(spectrometer, savedPosition, savedRowland)) return false;
        if (!DetectorExchangeMove(spectrometer, kind.exchangePosition, kind.exchangeRowland)) {
          return false;
        }
      }
      // Only the setting of this kind is named; the driver leaves the blank
      // ones as they are.
      if (!RealTimeSetDetector2(scaler, k == 0 ? slitSize.trimmed() : QString(),
                                k == 1 ? slitPosition.trimmed() : QString(),
                                k == 2 ? detectorMode.trimmed() : QString())) {
        return false;
      }
      // The spectrometer returns after each kind. If two kinds both need the exchange, it parks
      // and returns twice.
      if (exchange && !DetectorExchangeMove(spectrometer, savedPosition, savedRowland))
        return false;
    }

    // The indices are stored only after every kind has been applied. A failure part-way leaves the
    // earlier kinds set on the hardware while the stored indices keep their old values.
    InstrumentState& st = instrumentState();
    if (s.DetectorSlitSizePresent) st.SlitSizeIndex[sc] = static_cast<int16_t>(sizeIndex);
    if (s.DetectorSlitPositionPresent)
      st.SlitPositionIndex[sc] = static_cast<int16_t>(positionIndex);
    if (s.DetectorModePresent) st.DetectorModeIndex[sc] = static_cast<int16_t>(modeIndex);
    layer::debug(QStringLiteral("Detector set (SPM): ") + slitSize + QStringLiteral(", ") +
                 slitPosition + QStringLiteral(", ") + detectorMode);
    return true;
  });
}

// The names go straight to the driver without validating the scaler or the names. Without a
// SetDetector routine the call succeeds without doing anything.
bool RealTimeSetDetector2(int scaler, const QString& slitSize, const QString& slitPosition,
                          const QString& detectorMode) {
  return layer::framed(Op::SetDetector2, [&] {
    if (!has(Routine::SetDetector)) return true;
    return !failed(layer::callDriver(Op::SetDetector2, [&](InstrumentDriver& d) {
      return d.SetDetector(scaler, slitSize, slitPosition, detectorMode);
    }));
  });
}

// The driver call comes first; the bookkeeping follows only on success, or when there is no
// routine. RowlandTarget is what RealTimeGetRowlandStatus later copies into RowlandPosition.
bool RealTimeMoveRowland(int motor, float position) {
  return layer::framed(Op::MoveRowland, [&] {
    if (!layer::validMotor(motor)) {
      return layer::badArgument(Op::MoveRowland, QStringLiteral("Bad motor number"));
    }
    if (has(Routine::MoveRowland)) {
      const DriverResult r = layer::callDriver(
          Op::MoveRowland, [&](InstrumentDriver& d) { return d.MoveRowland(motor, position); });
      if (failed(r)) return false;
    }
    InstrumentState& st = instrumentState();
    const auto m = static_cast<size_t>(motor);
    // The log shows the position held before this move, because RowlandPosition is not updated
    // here.
    layer::debug(QStringLiteral("Moving Rowland ") + signBlank(motor) + QStringLiteral(" from ") +
                 signBlank(st.RowlandPosition[m]) + QStringLiteral(" to ") + signBlank(position));
    st.RowlandDone[m] = false;
    st.RowlandTarget[m] = position;
    return true;
  });
}

bool RealTimeGetRowlandStatus(int motor, bool& done) {
  return layer::framed(Op::GetRowlandStatus, [&] {
    if (!layer::validMotor(motor)) {
      return layer::badArgument(Op::GetRowlandStatus, QStringLiteral("Bad motor number"));
    }
    // No interface reports the circle's motion: it is taken as arrived.
    InstrumentState& st = instrumentState();
    const auto m = static_cast<size_t>(motor);
    // Each status read completes the move: the position becomes the stored target even if no move
    // was ever sent.
    done = true;
    st.RowlandDone[m] = true;
    st.RowlandPosition[m] = st.RowlandTarget[m];
    return true;
  });
}

// This does not read the hardware. A stored position of 0 is replaced by the scaler's default
// Rowland position. Example: 2 fixed spectrometers, spectrometer 1 takes default entry 3.
bool RealTimeGetRowlandPosition(int spectrometer) {
  return layer::framed(Op::GetRowlandPosition, [&] {
    if (!layer::validSpectrometer(spectrometer)) {
      return layer::badArgument(Op::GetRowlandPosition, QStringLiteral("Bad motor number"));
    }
    float& position = instrumentState().RowlandPosition[static_cast<size_t>(spectrometer)];
    if (position == 0.0f) {
      position = tables().ScalDefaultRowlandPositions[static_cast<size_t>(
          settings().NumberOfFixedSpecs + spectrometer)];
    }
    return true;
  });
}

bool RealTimeStopAllCounters() {
  return layer::framed(Op::StopAllCounters, [&] {
    if (has(Routine::StopAllCounters)) {
      const DriverResult r = layer::callDriver(
          Op::StopAllCounters, [](InstrumentDriver& d) { return d.StopAllCounters(); });
      if (failed(r)) return false;
    }
    layer::debug(QStringLiteral("All counters stopped"));
    return true;
  });
}

bool RealTimeFilamentStandby(int mode) {
  return layer::framed(Op::FilamentStandby, [&] {
    // Only 1 and 2 are accepted before the value is cast to StandbyMode, so no other value reaches
    // the driver.
    if (mode != 1 && mode != 2) {
      return layer::badArgument(
          Op::FilamentStandby, QStringLiteral("Bad mode parameter, must be 1 for on or 2 for off"));
    }
    if (has(Routine::FilamentStandby)) {
      const DriverResult r = layer::callDriver(Op::FilamentStandby, [mode](InstrumentDriver& d) {
        return d.FilamentStandby(static_cast<StandbyMode>(mode));
      });
      if (failed(r)) return false;
    }
    return true;
  });
}

bool RealTimeAutoFocus() {
  return layer::framed(Op::AutoFocus, [&] {
    layer::debug(QStringLiteral("Performing auto focus..."));
    if (has(Routine::AutoFocus)) {
      const DriverResult r =
          layer::callDriver(Op::AutoFocus, [](InstrumentDriver& d) { return d.AutoFocus(); });
      if (failed(r)) return false;
    }
    layer::debug(QStringLiteral("Auto focus completed"));
    return true;
  });
}

bool RealTimeGetMagnification(float& magnification) {
  return layer::framed(Op::GetMagnification, [&] {
    // The configured value is seeded first. An interface without the routine, or a driver that
    // leaves the value as it is, reports the configured magnification.
    magnification = settings().Magnification;
    if (has(Routine::GetMagnification)) {
      const DriverResult r = layer::callDriver(Op::GetMagnification, [&](InstrumentDriver& d) {
        return d.GetMagnification(magnification);
      });
      if (failed(r)) return false;
    }
    layer::debug(QStringLiteral("Getting magnification: ") + signBlank(magnification));
    return true;
  });
}

bool RealTimeSetMagnification(float magnification) {
  return layer::framed(Op::SetMagnification, [&] {
    // Without magnification hardware the call succeeds without a driver call or any log line.
    if (!settings().MagnificationPresent) return true;
    layer::debug(QStringLiteral("Setting magnification: ") + signBlank(magnification));
    if (has(Routine::SetMagnification)) {
      const DriverResult r = layer::callDriver(
          Op::SetMagnification,
          [magnification](InstrumentDriver& d) { return d.SetMagnification(magnification); });
      if (failed(r)) return false;
    }
    layer::debug(QStringLiteral("Magnification set"));
    return true;
  });
}

bool RealTimeStringClear() {
  return layer::framed(Op::StringClear, [&] {
    if (has(Routine::StringClear)) {
      const DriverResult r =
          layer::callDriver(Op::StringClear, [](InstrumentDriver& d) { return d.StringClear(); });
      if (failed(r)) return false;
    }
    layer::debug(QStringLiteral("Serial buffers clear"));
    return true;
  });
}

}  // namespace zalto
