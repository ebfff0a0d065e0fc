/*
 * Hands out the program's shared services from one Seams object, which is created on first use.
 * The file also provides the Qt-based detached process launcher and command-line splitting.
 */
#include "base/operator.h"

#include <QProcess>

#include "base/seams.h"

namespace zalto {

Seams& seams() {
  static Seams s;
  return s;
}

// Each accessor dereferences a pointer held in Seams, so that pointer must be set before the first
// call.
Operator& theOperator() { return *seams().op; }
EventPump& thePump() { return *seams().pump; }
ProgramEnd& theProgramEnd() { return *seams().programEnd; }
ProcessLauncher& theLauncher() { return *seams().launcher; }
WallClock& theWallClock() { return *seams().wallClock; }

bool QtProcessLauncher::startDetached(const QString& program, const QStringList& arguments,
                                      QString* error) {
  QProcess process;
  process.setProgram(program);
  process.setArguments(arguments);
  if (process.startDetached()) return true;
  // error may be null; it is written only when the start fails.
  if (error) *error = process.errorString();
  return false;
}

QStringList splitCommandLine(const QString& command) { return QProcess::splitCommand(command); }

}  // namespace zalto
