#pragma once
// The failure convention. A procedure that can fail returns a [[nodiscard]]
// bool (or std::optional) after it has shown its own message; the caller
// returns at once, so a failure climbs to the handler that began the work.
//
//  - a detected bad condition: a warning box (48) titled with the procedure's
//    name, then false (`failWarning`);
//  - an unexpected error: an error box (16) with the error's description,
//    titled likewise, then false (`failError`, or `guarded` around a body that
//    may throw);
//  - a cancelled dialog: no box, false.
// Exceptions never leave `guarded`.

#include <QString>
#include <exception>
#include <functional>
#include <utility>

namespace zalto {

// Shows the warning box and returns false.
[[nodiscard]] bool failWarning(const QString& text, const QString& title);
// Shows the error box and returns false.
[[nodiscard]] bool failError(const QString& description, const QString& title);

// Runs body; an exception from it becomes the error box titled title and a
// false result. body returns bool (its own success).
template <typename Body>
[[nodiscard]] bool guarded(const QString& title, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (const std::exception& e) {
    return failError(QString::fromLocal8Bit(e.what()), title);
  } catch (...) {
    return failError(QStringLiteral("Unknown error"), title);
  }
}

// Prints html through the print dialog under the busy pointer: true once
// printed; false without a box when the operator cancelled the dialog; the
// error box titled title, then false, when printing failed.
[[nodiscard]] bool printDocumentOrFail(const QString& html, bool selectionPreselected,
                                       const QString& title);

// The description of an unexpected error carried up to where it is shown.
struct Error {
  QString description;
};

}  // namespace zalto
