#include "automation/standardmenu.h"

#include <QFileInfo>

#include "base/appdir.h"
#include "base/failure.h"
#include "base/seams.h"

namespace zalto {

QString StandardProgramPath() { return shellState().ApplicationDirectory + StandardProgramName; }

bool StagFormRunStandard() {
  const QString title = QStringLiteral("StagFormRunStandard");
  const QString program = StandardProgramPath();
  if (!QFileInfo(program).isFile())
    return failWarning(QStringLiteral("File ") + program +
                           QStringLiteral(" was not found. The file may have been deleted."),
                       title);
  // The path goes to the launcher as the program itself, never through a
  // shell, so blanks or quotes in the directory need no quoting.
  QString error;
  if (!theLauncher().startDetached(program, {}, &error)) return failError(error, title);
  return true;
}

bool StagFormAddStandards(const AddStandardsWindow& window,
                          const std::function<void()>& closeDigitizeWindow) {
  AddStandardsModel model;
  if (!AddStdLoad(model)) return false;
  if (window && !window(model)) return false;
  if (closeDigitizeWindow) closeDigitizeWindow();
  return true;
}

}  // namespace zalto
