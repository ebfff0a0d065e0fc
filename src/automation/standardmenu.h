#pragma once
// The main window's Standard menu: "Standard Database" starts the suite's
// standard database program; "Add Standards to Run" lets the operator choose
// the standards of the run.

#include <QString>
#include <functional>

#include "positiondb/standards.h"

namespace zalto {

// The suite's standard database program: an executable of this name in the
// application directory.
inline const QString StandardProgramName = QStringLiteral("STANDARD");
// Its full path.
QString StandardProgramPath();

// "Standard Database": starts the program by its full path, without a shell
// and without arguments, and does not wait for it. A missing program is
// reported with its full path; a program that does not start, with the
// reason. False after either message.
[[nodiscard]] bool StagFormRunStandard();

// The modal Add Standards to Run window over a model AddStdLoad has filled;
// false when it closed after a failure (its own message shown).
using AddStandardsWindow = std::function<bool(AddStandardsModel& loaded)>;

// "Add Standards to Run": AddStdLoad, then the window; afterwards the
// Digitize window is closed (it lists the run's standards, and lists the new
// run when it is next opened). Stops at the first failure.
[[nodiscard]] bool StagFormAddStandards(const AddStandardsWindow& window,
                                        const std::function<void()>& closeDigitizeWindow);

}  // namespace zalto
