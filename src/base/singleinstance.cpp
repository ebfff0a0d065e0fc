#include "base/singleinstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/operator.h"
#include "base/seams.h"

namespace zalto {

namespace {

// A copy that is starting creates its lock file and writes its id into it a
// moment later; an unreadable lock this young may be that copy's.
constexpr qint64 FreshLockSeconds = 2;

enum class Removal { Removed, InUse, Impossible };

QString systemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Removes what stands at path in place of a readable lock. A regular file is
// removed only while no process holds its system lock (a running copy holds
// it from the moment it created the file); anything else QLockFile never
// makes, so no copy owns it.
Removal removeUnreadableLock(const QString& path, QString& problem) {
  const QByteArray name = QFile::encodeName(path);
  struct stat entry {};
  if (::lstat(name.constData(), &entry) != 0) {
    if (errno == ENOENT) return Removal::Removed;  // gone meanwhile
    problem = systemText(errno);
    return Removal::Impossible;
  }
  if (S_ISDIR(entry.st_mode)) {
    if (::rmdir(name.constData()) == 0) return Removal::Removed;
    problem = QStringLiteral("a directory that cannot be removed is in its place (") +
              systemText(errno) + QLatin1Char(')');
    return Removal::Impossible;
  }
  if (S_ISREG(entry.st_mode)) {
    const qint64 age =
        QDateTime::fromSecsSinceEpoch(entry.st_mtim.tv_sec).secsTo(theWallClock().now());
    if (std::llabs(age) < FreshLockSeconds) return Removal::InUse;
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT) return Removal::Removed;
      problem = systemText(errno);
      return Removal::Impossible;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(fd);
      if (error == EWOULDBLOCK) return Removal::InUse;
      problem = systemText(error);
      return Removal::Impossible;
    }
    // Another copy may have removed the stale file and made its own lock
    // since: only the file this descriptor holds is removed.
    struct stat held {};
    struct stat now {};
    if (::fstat(fd, &held) != 0 || ::lstat(name.constData(), &now) != 0 ||
        held.st_ino != now.st_ino || held.st_dev != now.st_dev) {
      ::close(fd);
      return Removal::Removed;
    }
    const bool removed = ::unlink(name.constData()) == 0 || errno == ENOENT;
    if (!removed) problem = systemText(errno);
    ::close(fd);
    return removed ? Removal::Removed : Removal::Impossible;
  }
  if (::unlink(name.constData()) == 0 || errno == ENOENT) return Removal::Removed;
  problem = systemText(errno);
  return Removal::Impossible;
}

QString lockErrorText(QLockFile::LockError error) {
  return error == QLockFile::PermissionError
             ? QStringLiteral("the directory is read-only or not writable")
             : QStringLiteral("the file could not be made");
}

}  // namespace

SingleInstance::SingleInstance(const QString& applicationDirectory)
    : m_path(applicationDirectory + QStringLiteral("ZALTO.lock")),
      m_lock(std::make_unique<QLockFile>(m_path)) {
  // Never stale by age: only a dead owner makes a lock stale.
  m_lock->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

SingleInstance::Outcome SingleInstance::tryAcquire() {
  m_problem.clear();
  if (m_lock->isLocked()) return Outcome::Acquired;
  if (m_lock->tryLock(0)) return Outcome::Acquired;
  if (m_lock->error() != QLockFile::LockFailedError) {
    m_problem = lockErrorText(m_lock->error());
    return Outcome::Unavailable;
  }
  // Something stands at the path that QLockFile did not find stale: a live
  // owner's lock, or one whose owner cannot be read back.
  qint64 pid = 0;
  QString host;
  QString application;
  if (m_lock->getLockInfo(&pid, &host, &application)) return Outcome::HeldByAnother;
  switch (removeUnreadableLock(m_path, m_problem)) {
    case Removal::InUse:
      return Outcome::HeldByAnother;
    case Removal::Impossible:
      return Outcome::Unavailable;
    case Removal::Removed:
      break;
  }
  if (m_lock->tryLock(0)) return Outcome::Acquired;
  if (m_lock->error() == QLockFile::LockFailedError) return Outcome::HeldByAnother;
  m_problem = lockErrorText(m_lock->error());
  return Outcome::Unavailable;
}

QString lockUnavailableText(const QString& lockFilePath, const QString& problem) {
  return QStringLiteral("ZALTO cannot make its lock file ") + lockFilePath + QStringLiteral(": ") +
         problem +
         QStringLiteral(
             ". Without it a second copy could run on the same application directory. Make "
             "the directory writable (or remove what stands in the lock file's place), then "
             "start ZALTO again.");
}

bool checkSingleInstance(SingleInstance& instance) {
  switch (instance.tryAcquire()) {
    case SingleInstance::Outcome::Acquired:
      return true;
    case SingleInstance::Outcome::HeldByAnother:
      theOperator().msgBox(SecondInstanceText, Mb::Exclamation, QStringLiteral("ZALTO"));
      break;
    case SingleInstance::Outcome::Unavailable:
      theOperator().msgBox(lockUnavailableText(instance.lockFilePath(), instance.problem()),
                           Mb::Critical, QStringLiteral("ZALTO"));
      break;
  }
  theProgramEnd().endProgram();
  return false;
}

}  // namespace zalto
