#include "base/singleinstance.h"

#include "base/operator.h"
#include "base/seams.h"

namespace zalto {

SingleInstance::SingleInstance(const QString& applicationDirectory)
    : m_path(applicationDirectory + QStringLiteral("ZALTO.lock")),
      m_lock(std::make_unique<QLockFile>(m_path)) {
  // Never stale by age: only a dead owner makes a lock stale.
  m_lock->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

SingleInstance::Outcome SingleInstance::tryAcquire() {
  if (m_lock->isLocked()) return Outcome::Acquired;
  if (m_lock->tryLock(0)) return Outcome::Acquired;
  return m_lock->error() == QLockFile::LockFailedError ? Outcome::HeldByAnother
                                                       : Outcome::Unavailable;
}

bool checkSingleInstance(SingleInstance& instance) {
  if (instance.tryAcquire() != SingleInstance::Outcome::HeldByAnother) return true;
  theOperator().msgBox(SecondInstanceText, Mb::Exclamation, QStringLiteral("ZALTO"));
  theProgramEnd().endProgram();
  return false;
}

}  // namespace zalto
