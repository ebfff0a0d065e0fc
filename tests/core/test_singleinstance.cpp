// One running copy per application directory, checked with real processes.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <functional>

#include "base/appdir.h"
#include "base/operator.h"
#include "base/singleinstance.h"
#include "shellfixture.h"

namespace zalto::test {
namespace {

const QString kProbe = QStringLiteral(ZALTO_INSTANCE_PROBE);

class SingleInstanceTest : public ShellFixture {
 protected:
  // Starts a copy that holds the directory until its input closes.
  std::unique_ptr<QProcess> startHolder() {
    auto holder = std::make_unique<QProcess>();
    holder->start(kProbe, {"hold", dir->path()});
    EXPECT_TRUE(holder->waitForStarted());
    while (!holder->canReadLine() && holder->waitForReadyRead(10000)) {
    }
    EXPECT_EQ(holder->readLine().trimmed(), "acquired");
    return holder;
  }

  QStringList runCheck(const QStringList& extra = {}) {
    QProcess check;
    check.start(kProbe, QStringList{"check", dir->path()} + extra);
    EXPECT_TRUE(check.waitForFinished(10000));
    return QString::fromLocal8Bit(check.readAllStandardOutput()).trimmed().split('\n');
  }

  QString lockPath() const { return appPath(QStringLiteral("ZALTO.lock")); }

  // Sets the lock file's time as if written an hour ago, out of the moments
  // in which a starting copy has made the file but not yet written its id.
  void age(const QString& path) const {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                 QFileDevice::FileModificationTime));
  }

  static void release(QProcess& holder) {
    holder.closeWriteChannel();
    EXPECT_TRUE(holder.waitForFinished(10000));
  }
};

TEST_F(SingleInstanceTest, ASecondCopyWarnsAndEndsWhileTheFirstKeepsRunning) {
  auto first = startHolder();
  const QStringList second = runCheck();
  ASSERT_EQ(second.size(), 2);
  EXPECT_EQ(second[0], "BOX|ZALTO|48|" + SecondInstanceText);
  EXPECT_EQ(second[1], "ENDED");
  // The first copy is untouched: it still holds the directory.
  EXPECT_EQ(first->state(), QProcess::Running);
  EXPECT_EQ(runCheck().last(), "ENDED");
  release(*first);
  EXPECT_EQ(runCheck(), QStringList{"RUNNING"});
}

TEST_F(SingleInstanceTest, TheWarningInThisProcessHasItsExactTextAndTitle) {
  auto first = startHolder();
  SingleInstance instance(shellState().ApplicationDirectory);
  EXPECT_FALSE(checkSingleInstance(instance));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, "ZALTO");
  EXPECT_EQ(op.boxes[0].flags, 48);
  EXPECT_EQ(op.boxes[0].text,
            "ZALTO for Windows is already running, click OK, then type <ctrl> <esc> for the Task "
            "Manager and select ZALTO.EXE from the Task List");
  EXPECT_EQ(programEnd.calls, 1);
  release(*first);
}

TEST_F(SingleInstanceTest, ALockLeftByACrashedCopyIsTakenOver) {
  auto first = startHolder();
  first->kill();
  first->waitForFinished(10000);
  EXPECT_EQ(runCheck(), QStringList{"RUNNING"});
}

TEST_F(SingleInstanceTest, OtherDirectoriesAreIndependent) {
  auto first = startHolder();
  QTemporaryDir other;
  QProcess check;
  check.start(kProbe, {"check", other.path()});
  ASSERT_TRUE(check.waitForFinished(10000));
  EXPECT_EQ(check.readAllStandardOutput().trimmed(), "RUNNING");
  release(*first);
}

// Whatever stands in the lock's place without an owner that can be read back
// is stale: the copy starts, and on its way out leaves nothing behind.
TEST_F(SingleInstanceTest, ALockWhoseOwnerCannotBeReadBackIsTakenOver) {
  const struct {
    const char* what;
    std::function<void(const QString&)> plant;
  } cases[] = {
      {"an empty file",
       [this](const QString& p) {
         writeFile(p, {});
         age(p);
       }},
      {"a garbled file",
       [this](const QString& p) {
         writeFile(p, "not a lock\n\n");
         age(p);
       }},
      {"a directory", [](const QString& p) { ASSERT_TRUE(QDir().mkdir(p)); }},
      {"a dangling link",
       [this](const QString& p) { ASSERT_TRUE(QFile::link(appPath("nowhere"), p)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.plant(lockPath());
    EXPECT_EQ(runCheck(), QStringList{"RUNNING"});
    EXPECT_FALSE(QFileInfo(lockPath()).exists() || QFileInfo(lockPath()).isSymLink());
  }
}

// A running copy holds its file's system lock; a file made a moment ago may
// be a starting copy's that has no id in it yet. Neither is taken.
TEST_F(SingleInstanceTest, AnUnreadableLockOfACopyThatRunsOrStartsIsNotTaken) {
  auto first = startHolder();
  writeFile(lockPath(), "garbled");
  age(lockPath());
  EXPECT_EQ(runCheck(), (QStringList{"BOX|ZALTO|48|" + SecondInstanceText, "ENDED"}));
  release(*first);

  writeFile(lockPath(), {});
  EXPECT_EQ(runCheck(), (QStringList{"BOX|ZALTO|48|" + SecondInstanceText, "ENDED"}));
  EXPECT_TRUE(QFileInfo(lockPath()).isFile());
}

// No lock, no start: the error box names the lock file, and the program ends
// rather than run beside a copy it cannot see.
TEST_F(SingleInstanceTest, ALockThatCannotBeMadeEndsTheProgramNamingTheFile) {
  const QString boxStart = "BOX|ZALTO|16|ZALTO cannot make its lock file " + lockPath() + ": ";

  ASSERT_TRUE(QDir().mkpath(lockPath() + "/kept"));
  QStringList out = runCheck();
  ASSERT_EQ(out.size(), 2);
  EXPECT_TRUE(out[0].startsWith(boxStart + "a directory that cannot be removed"))
      << out[0].toStdString();
  EXPECT_EQ(out[1], "ENDED");
  EXPECT_TRUE(QFileInfo(lockPath() + "/kept").isDir());
  ASSERT_TRUE(QDir(lockPath()).removeRecursively());

  const QFile::Permissions writable = QFile::permissions(dir->path());
  ASSERT_TRUE(QFile::setPermissions(
      dir->path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
  out = runCheck({"unprivileged"});
  ASSERT_TRUE(QFile::setPermissions(dir->path(), writable));
  ASSERT_EQ(out.size(), 2);
  EXPECT_TRUE(out[0].startsWith(boxStart + "the directory is read-only")) << out[0].toStdString();
  EXPECT_EQ(out[1], "ENDED");
  EXPECT_FALSE(QFileInfo::exists(lockPath()));
}

TEST_F(SingleInstanceTest, TheUnavailableBoxInThisProcessHasItsTitleAndFlags) {
  ASSERT_TRUE(QDir().mkpath(appPath("ZALTO.lock/kept")));
  SingleInstance instance(shellState().ApplicationDirectory);
  EXPECT_FALSE(checkSingleInstance(instance));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, "ZALTO");
  EXPECT_EQ(op.boxes[0].flags, Mb::Critical);
  EXPECT_EQ(op.boxes[0].text, lockUnavailableText(instance.lockFilePath(), instance.problem()));
  EXPECT_TRUE(op.boxes[0].text.contains(instance.lockFilePath()));
  EXPECT_EQ(programEnd.calls, 1);
}

}  // namespace
}  // namespace zalto::test
