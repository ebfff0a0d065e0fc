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

}  // namespace zalto
