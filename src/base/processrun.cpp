/*
 * Runs one of the program's own programs as a child to its end under resource limits set between
 * fork and exec, writes its input, then collects its output in short slices until it exits,
 * outruns its time or outputs too much. The result's end says which happened. The process-wide
 * runner is the installed one when set, otherwise one static QtProcessRunner.
 */
#include "base/processrun.h"

#include <sys/resource.h>

#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>

namespace zalto {

namespace {

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__, while Clang reports the sanitizer through __has_feature, so
// both end in the same flag.
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

}  // namespace

ProcessResult QtProcessRunner::run(const ProcessRequest& request) {
  ProcessResult result;
  QProcess process;
  process.setProgram(request.program);
  process.setArguments(request.arguments);
  // Zero here leaves RLIMIT_AS unset in the child.
  const qint64 memory = kAddressSanitizer ? 0 : request.memoryBytes;
  // The timeout rounded up to whole CPU seconds, at least one: 10000 ms gives 10, 1500 gives 2, 0
  // gives 1.
  const int cpuSeconds = std::max(1, (request.timeoutMs + 999) / 1000);
  // Between fork and exec: only async-signal-safe calls.
  process.setChildProcessModifier([memory, cpuSeconds] {
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    const rlimit cpu{rlim_t(cpuSeconds), rlim_t(cpuSeconds)};
    setrlimit(RLIMIT_CPU, &cpu);
    if (memory > 0) {
      const rlimit address{rlim_t(memory), rlim_t(memory)};
      setrlimit(RLIMIT_AS, &address);
    }
  });
  process.start(QIODevice::ReadWrite);
  // If the child does not start, end stays NotStarted and error holds the reason.
  if (!process.waitForStarted(request.timeoutMs)) {
    result.error = process.errorString();
    return result;
  }
  process.write(request.input);
  process.closeWriteChannel();
  QElapsedTimer clock;
  clock.start();
  // A short slice at a time, so that output is collected (and cut off) as
  // it comes and the time limit holds even when the child never ends.
  while (process.state() != QProcess::NotRunning) {
    process.waitForFinished(20);
    result.output += process.readAllStandardOutput();
    // Standard error is kept to 4096 bytes in all: with 4000 kept, a read of 500 adds only 96, and
    // later reads add nothing.
    result.errors += process.readAllStandardError().left(4096 - result.errors.size());
    const bool tooLong = request.outputBytes > 0 && result.output.size() > request.outputBytes;
    const bool late = clock.elapsed() > request.timeoutMs;
    if (tooLong || late) {
      process.kill();
      process.waitForFinished(1000);
      result.end = tooLong ? ProcessResult::End::OutputTooLong : ProcessResult::End::TimedOut;
      // A cut-off run never hands back partial output.
      result.output.clear();
      return result;
    }
  }
  result.output += process.readAllStandardOutput();
  result.errors += process.readAllStandardError().left(4096 - result.errors.size());
  // The last read after exit can still pass the limit, so it is checked again.
  if (request.outputBytes > 0 && result.output.size() > request.outputBytes) {
    result.end = ProcessResult::End::OutputTooLong;
    result.output.clear();
    return result;
  }
  result.end = process.exitStatus() == QProcess::CrashExit ? ProcessResult::End::Crashed
                                                           : ProcessResult::End::Exited;
  result.exitCode = process.exitCode();
  return result;
}

namespace {

// Returns a reference to the static pointer, so installProcessRunner writes through it.
ProcessRunner*& installed() {
  static ProcessRunner* runner = nullptr;
  return runner;
}

}  // namespace

ProcessRunner& theProcessRunner() {
  static QtProcessRunner real;
  ProcessRunner* runner = installed();
  return runner ? *runner : real;
}

void installProcessRunner(ProcessRunner* runner) { installed() = runner; }

}  // namespace zalto
