/*
 * Keeps the process-wide shell state in one function-local static and works out the application
 * directory. resetShellState puts the state back to its defaults and is named in a
 * ProcessStateEntry. The directory comes from the command line, then the environment value, then
 * the executable's folder.
 */
#include "base/appdir.h"

#include <QDir>

#include "base/processstate.h"

namespace zalto {

ShellState& shellState() {
  static ShellState s;
  return s;
}

void resetShellState() { shellState() = ShellState{}; }
const ProcessStateEntry g_processStateEntry{"ShellState", &resetShellState};

QString withTrailingSlash(const QString& path) {
  if (path.endsWith(QLatin1Char('/'))) return path;
  return path + QLatin1Char('/');
}

QString resolveApplicationDirectory(const QStringList& arguments, const QString& environmentValue,
                                    const QString& executableDirectory) {
  QString chosen;
  // Every match overwrites chosen, so the last --appdir wins: "--appdir A --appdir=B" gives B. A
  // trailing "--appdir" with no value is ignored.
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& a = arguments[i];
    if (a == QLatin1String("--appdir") && i + 1 < arguments.size()) {
      chosen = arguments[i + 1];
    } else if (a.startsWith(QLatin1String("--appdir="))) {
      // Nine is the length of "--appdir=", so "--appdir=/x" gives "/x".
      chosen = a.mid(9);
    }
  }
  if (chosen.isEmpty()) chosen = environmentValue;
  if (chosen.isEmpty()) chosen = executableDirectory;
  return withTrailingSlash(QDir::cleanPath(QDir(chosen).absolutePath()));
}

}  // namespace zalto
