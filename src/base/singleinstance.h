#pragma once
// One running copy per application directory. The lock is a QLockFile in
// that directory: it holds the owner's process id, so a lock left by a crashed
// copy is recognised as stale and taken over.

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

 private:
  QString m_path;
  std::unique_ptr<QLockFile> m_lock;
};

inline const QString SecondInstanceText = QStringLiteral(
    "ZALTO for Windows is already running, click OK, then type <ctrl> <esc> for the Task Manager "
    "and select ZALTO.EXE from the Task List");

// The load-time check: when another copy holds the directory, the warning box
// titled "ZALTO" and the end of this program; false then. A directory where no
// lock can be made (read-only) does not stop the program.
[[nodiscard]] bool checkSingleInstance(SingleInstance& instance);

}  // namespace zalto
