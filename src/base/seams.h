#pragma once
// The process-wide registry of seams. The program installs the real
// implementations at start; each test installs fakes through its fixture.

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace zalto {

class Operator;
class EventPump;

// "Ends the program": the caller has shown its own message already. The
// running program closes the disk log and leaves the event loop without the
// shutdown sequence; tests record the call. Callers return at once after it.
class ProgramEnd {
 public:
  virtual ~ProgramEnd() = default;
  virtual void endProgram() = 0;
  virtual bool ended() const = 0;
};

// Starts an external program without waiting and without a shell.
class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;
  virtual bool startDetached(const QString& program, const QStringList& arguments,
                             QString* error) = 0;
};

// The date and time of day, for texts that show it (the error file). Waits
// never use it: they use the monotonic clock of the event pump.
class WallClock {
 public:
  virtual ~WallClock() = default;
  virtual QDateTime now() const = 0;
};

class SystemWallClock final : public WallClock {
 public:
  QDateTime now() const override { return QDateTime::currentDateTime(); }
};

struct Seams {
  Operator* op = nullptr;
  EventPump* pump = nullptr;
  ProgramEnd* programEnd = nullptr;
  ProcessLauncher* launcher = nullptr;
  WallClock* wallClock = nullptr;
};

Seams& seams();

// Accessors for engine code; the seam must have been installed.
Operator& theOperator();
EventPump& thePump();
ProgramEnd& theProgramEnd();
ProcessLauncher& theLauncher();
WallClock& theWallClock();

// The real launcher, on QProcess::startDetached.
class QtProcessLauncher final : public ProcessLauncher {
 public:
  bool startDetached(const QString& program, const QStringList& arguments, QString* error) override;
};

// A command line (a program and its arguments, quoted where they hold
// blanks) split into its words, as the launcher reads it.
QStringList splitCommandLine(const QString& command);

}  // namespace zalto
