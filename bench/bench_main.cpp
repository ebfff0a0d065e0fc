// Benchmarks that draw into windows need an application object; offscreen.
// The exit status is 1 when any run ended with an error (a set-up or a check
// that failed), so a smoke run of every benchmark catches it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Passes every report on to the reporter the command line asks for, and
// counts the runs that ended with an error.
class ErrorCountingReporter final : public benchmark::BenchmarkReporter {
 public:
  explicit ErrorCountingReporter(std::unique_ptr<benchmark::BenchmarkReporter> inner)
      : m_inner(std::move(inner)) {}
  bool ReportContext(const Context& context) override { return m_inner->ReportContext(context); }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.error_occurred) ++m_errors;
    m_inner->ReportRuns(runs);
  }
  void Finalize() override { m_inner->Finalize(); }
  int errors() const { return m_errors; }

 private:
  std::unique_ptr<benchmark::BenchmarkReporter> m_inner;
  int m_errors = 0;
};

// The display reporter of --benchmark_format (console or json; the library
// has deprecated its csv output, so csv shows the console form).
std::unique_ptr<benchmark::BenchmarkReporter> displayReporter(int argc, char** argv) {
  constexpr const char* kFlag = "--benchmark_format=";
  std::string format = "console";
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], kFlag, std::strlen(kFlag)) == 0)
      format = argv[i] + std::strlen(kFlag);
  if (format == "json") return std::make_unique<benchmark::JSONReporter>();
  return std::make_unique<benchmark::ConsoleReporter>(isatty(STDOUT_FILENO)
                                                          ? benchmark::ConsoleReporter::OO_Color
                                                          : benchmark::ConsoleReporter::OO_None);
}

}  // namespace

int main(int argc, char** argv) {
  if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ErrorCountingReporter reporter(displayReporter(argc, argv));
  ::benchmark::Initialize(&argc, argv);
  if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ::benchmark::RunSpecifiedBenchmarks(&reporter);
  ::benchmark::Shutdown();
  return reporter.errors() > 0 ? 1 : 0;
}
