/*
 * Shows failure boxes through the operator and always returns false, so callers can return the
 * result directly.
 */
#include "base/failure.h"

#include "base/operator.h"
#include "base/seams.h"

namespace zalto {

bool failWarning(const QString& text, const QString& title) {
  theOperator().msgBox(text, Mb::Exclamation, title);
  return false;
}

bool failError(const QString& description, const QString& title) {
  theOperator().msgBox(description, Mb::Critical, title);
  return false;
}

bool printDocumentOrFail(const QString& html, bool selectionPreselected, const QString& title) {
  Operator& op = theOperator();
  QString error;
  PrintOutcome outcome;
  {
    BusyPointer busy(op);
    outcome = op.printDocument(html, selectionPreselected, &error);
  }
  switch (outcome) {
    case PrintOutcome::Printed:
      return true;
    case PrintOutcome::Cancelled:
      return false;
    case PrintOutcome::Failed:
      break;
  }
  // A failed print shows the description the operator filled into error.
  return failError(error, title);
}

}  // namespace zalto
