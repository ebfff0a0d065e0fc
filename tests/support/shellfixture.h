#pragma once
// The fixture every engine test starts from: fresh process-wide state, the
// test seams installed, and a temporary application directory with its
// UserData folder.

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "base/seams.h"
#include "fakeoperator.h"
#include "virtualpump.h"

namespace zalto::test {

class RecordingProgramEnd final : public ProgramEnd {
 public:
  void endProgram() override { ++calls; }
  bool ended() const override { return calls > 0; }
  int calls = 0;
};

class FakeLauncher final : public ProcessLauncher {
 public:
  struct Call {
    QString program;
    QStringList arguments;
  };
  bool startDetached(const QString& program, const QStringList& arguments,
                     QString* error) override {
    calls.push_back({program, arguments});
    if (!succeed && error) *error = QStringLiteral("File not found");
    return succeed;
  }
  std::vector<Call> calls;
  bool succeed = true;
};

class FixedWallClock final : public WallClock {
 public:
  QDateTime now() const override { return at; }
  QDateTime at{QDate(2026, 3, 7), QTime(14, 5, 9)};
};

// Resets every subsystem's process-wide state.
void resetAllState();

class ShellFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // <temporary application directory>/name
  QString appPath(const QString& name) const;
  QString readFile(const QString& path) const;
  void writeFile(const QString& path, const QByteArray& bytes) const;

  FakeOperator op;
  VirtualPump pump;
  RecordingProgramEnd programEnd;
  FakeLauncher launcher;
  FixedWallClock wallClock;
  std::unique_ptr<QTemporaryDir> dir;
};

}  // namespace zalto::test
