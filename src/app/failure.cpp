/*
 * Shows a warning or critical box through the operator and returns false, so a failing step can
 * return the call directly.
 */
#include "app/failure.h"

#include "app/operator.h"
#include "app/seams.h"

namespace zalto {

bool failWarning(const QString& text, const QString& title) {
  theOperator().msgBox(text, Mb::Exclamation, title);
  return false;
}

bool failError(const QString& description, const QString& title) {
  theOperator().msgBox(description, Mb::Critical, title);
  return false;
}

}  // namespace zalto
