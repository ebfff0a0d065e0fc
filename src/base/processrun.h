#pragma once
// Running a program of ours to its end, as a child process under limits,
// with its output handed back: for work the program keeps out of its own
// process (a library that cannot be trusted with every input). Never through
// a shell. The launcher seam (seams.h) starts programs and lets them go; this
// one waits for them, so it stands beside it.
//
// The real runner is installed unless another is: tests run the same child
// processes the program does.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace zalto {

// A program run to its end: what it is given and the limits it runs under.
struct ProcessRequest {
  QString program;
  QStringList arguments;
  QByteArray input;  // written to its standard input, which is then closed
  int timeoutMs = 10000;
  // Its address space; 0 for no limit. A build with the address sanitizer
  // leaves it off: the sanitizer's shadow memory alone exceeds any sane one.
  qint64 memoryBytes = 0;
  // Standard output beyond this ends the run; 0 for no limit.
  qint64 outputBytes = 0;
};

struct ProcessResult {
  enum class End { Exited, Crashed, TimedOut, OutputTooLong, NotStarted };
  End end = End::NotStarted;
  int exitCode = 0;
  QByteArray output;  // standard output
  QByteArray errors;  // standard error, its first 4 KB
  QString error;      // why it did not start
};

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  virtual ProcessResult run(const ProcessRequest& request) = 0;
};

// On QProcess: the limits are set in the child before the program starts
// (CPU time, address space, no core file); the time limit is also kept from
// here, and output past its limit stops the child at once.
class QtProcessRunner final : public ProcessRunner {
 public:
  ProcessResult run(const ProcessRequest& request) override;
};

// The installed runner; the real one when none is (nullptr puts it back).
ProcessRunner& theProcessRunner();
void installProcessRunner(ProcessRunner* runner);

}  // namespace zalto
