#pragma once
// One running copy per application directory. The lock is a QLockFile in
// that directory: it holds the owner's process id, so a lock left by a crashed
// copy is recognised as stale and taken over.
//
// A lock whose owner cannot be read back (an empty or garbled file, a
// directory or a dangling link in its place) is stale too, unless a running
// copy still holds the file's system lock or the file was written in the last
// moments (a copy starting right now creates the file before it writes its
// id into it). A lock that cannot be made at all (a read-only directory, an
// entry in its place that cannot be removed) ends the program: without it
// two copies could work on the same directory.

#include <QLockFile>
#include <QString>
#include <memory>

namespace zalto {

class SingleInstance {
 public:
  // Lock file inside applicationDirectory (which ends with "/").
  explicit SingleInstance(const QString& applicationDirectory);
  ~SingleInstance();

  enum class Outcome { Acquired, HeldByAnother, Unavailable };
  Outcome tryAcquire();
  QString lockFilePath() const { return m_path; }
  // Why the lock could not be made, after Unavailable.
  const QString& problem() const { return m_problem; }

 private:
  QString m_path;
  QString m_problem;
  std::unique_ptr<QLockFile> m_lock;
};

inline const QString SecondInstanceText = QStringLiteral(
    "ZALTO for Windows is already running, click OK, then type <ctrl> <esc> for the Task Manager "
    "and select ZALTO.EXE from the Task List");

// The box shown when no lock can be made: names the lock file and the reason.
QString lockUnavailableText(const QString& lockFilePath, const QString& problem);

// The load-time check: when another copy holds the directory, the warning box
// titled "ZALTO" and the end of this program; when no lock can be made there,
// the error box naming the lock file and the end of this program. False then.
[[nodiscard]] bool checkSingleInstance(SingleInstance& instance);

}  // namespace zalto
