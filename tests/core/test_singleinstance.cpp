// One running copy per application directory, checked with real processes.

#include <gtest/gtest.h>

#include <QProcess>

#include "base/appdir.h"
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

  QStringList runCheck() {
    QProcess check;
    check.start(kProbe, {"check", dir->path()});
    EXPECT_TRUE(check.waitForFinished(10000));
    return QString::fromLocal8Bit(check.readAllStandardOutput()).trimmed().split('\n');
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

}  // namespace
}  // namespace zalto::test
