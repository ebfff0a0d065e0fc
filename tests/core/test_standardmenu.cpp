// The Standard menu's procedures: starting the standard database program
// through the launcher, and Add Standards to Run around its window.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "appdir/appdirkit.h"
#include "automation/standardmenu.h"
#include "base/appdir.h"
#include "base/operator.h"
#include "config/filenames.h"
#include "positiondb/standards.h"
#include "shellfixture.h"

namespace zalto::test {
namespace {

// The fixture's awkwardDirectory gives a name with spaces, double and single quotes and an
// ampersand. A launcher that built a shell command line would break on it, so these tests show the
// program path is passed through as one unchanged argument. The directory is stored with a
// trailing slash, as ApplicationDirectory is expected to hold.
class StandardMenuTest : public ShellFixture {
 protected:
  // An application directory whose name a shell would have to quote.
  QString awkwardDirectory() {
    const QString path = dir->path() + QStringLiteral("/Quorvina \"v6\" & 'test'");
    EXPECT_TRUE(QDir().mkpath(path));
    shellState().ApplicationDirectory = path + QLatin1Char('/');
    return path;
  }
};

TEST_F(StandardMenuTest, StandardDatabaseStartsTheProgramByItsPathWithoutArguments) {
  const QString appDir = awkwardDirectory();
  writeFile(appDir + QStringLiteral("/STANDARD"), "#!/bin/sh\n");
  EXPECT_TRUE(StagFormRunStandard());
  ASSERT_EQ(launcher.calls.size(), 1u);
  EXPECT_EQ(launcher.calls[0].program, appDir + QStringLiteral("/STANDARD"));
  EXPECT_TRUE(launcher.calls[0].arguments.isEmpty());
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(StandardMenuTest, AMissingProgramIsReportedWithItsFullPath) {
  const QString appDir = awkwardDirectory();
  const QString program = appDir + QStringLiteral("/STANDARD");
  // Missing, and a folder of that name: neither is a program to start.
  for (const bool folder : {false, true}) {
    SCOPED_TRACE(folder);
    op.boxes.clear();
    if (folder) {
      ASSERT_TRUE(QDir().mkpath(program));
    }
    EXPECT_FALSE(StagFormRunStandard());
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].title, "StagFormRunStandard");
    EXPECT_EQ(op.boxes[0].text,
              "File " + program + " was not found. The file may have been deleted.");
    EXPECT_EQ(op.boxes[0].flags, Mb::Exclamation);
  }
  // Neither case gets as far as the launcher.
  EXPECT_TRUE(launcher.calls.empty());
}

TEST_F(StandardMenuTest, AProgramThatDoesNotStartIsAnError) {
  // Here the program file exists, so the failure comes only from the launcher refusing to start
  // it. That failure is shown with a different text and a critical icon.
  writeFile(StandardProgramPath(), "#!/bin/sh\n");
  launcher.succeed = false;
  EXPECT_FALSE(StagFormRunStandard());
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, "StagFormRunStandard");
  EXPECT_EQ(op.boxes[0].text, "File not found");
  EXPECT_EQ(op.boxes[0].flags, Mb::Critical);
}

TEST_F(StandardMenuTest, AddStandardsLoadsShowsTheWindowThenClosesTheDigitizeWindow) {
  ASSERT_TRUE(writeAppDirectory(dir->path(), fixturePlan()));
  std::vector<QString> steps;
  size_t listed = 0;
  // The window stands in for the real dialog. It gets the model that has already been loaded and
  // records how many standards it lists.
  const auto window = [&](AddStandardsModel& loaded) {
    steps.push_back("window");
    listed = loaded.Available.size();
    return true;
  };
  EXPECT_TRUE(StagFormAddStandards(window, [&] { steps.push_back("close digitize"); }));
  // The Digitize window is closed only after the Add Standards window returns true.
  EXPECT_EQ(steps, (std::vector<QString>{"window", "close digitize"}));
  EXPECT_EQ(listed, StandardLoadList().size());
  EXPECT_GT(listed, 0u);
  EXPECT_TRUE(op.boxes.empty());

  // A window that closed after a failure leaves the Digitize window open.
  steps.clear();
  EXPECT_FALSE(StagFormAddStandards(
      [&](AddStandardsModel&) {
        steps.push_back("window");
        return false;
      },
      [&] { steps.push_back("close digitize"); }));
  EXPECT_EQ(steps, std::vector<QString>{"window"});
}

TEST_F(StandardMenuTest, AddStandardsWithoutAStandardDatabaseShowsNoWindow) {
  ASSERT_TRUE(writeAppDirectory(dir->path(), fixturePlan()));
  // With the standard database gone, the index read fails before any window is built. Neither
  // callback runs, and the only box comes from the index reader.
  ASSERT_TRUE(QFile::remove(fileNames().StandardDatabase));
  int calls = 0;
  EXPECT_FALSE(StagFormAddStandards(
      [&](AddStandardsModel&) {
        ++calls;
        return true;
      },
      [&] { ++calls; }));
  EXPECT_EQ(calls, 0);
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, "StandardGetMDBIndex");
}

}  // namespace
}  // namespace zalto::test
