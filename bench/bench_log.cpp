// Flushing the log into a full log box. The box is held at its buffer size, so
// every flush cuts 4000 characters from its top; the cost per line must not
// grow with the number of lines written. The 10,000-line case is the reference
// for the 100,000-line case in the same run: their "per_line" counters should
// match, and a trim whose cost grew with the box's history would show as a
// larger figure for the longer run.
#include <benchmark/benchmark.h>

#include <QPlainTextEdit>
#include <QStringList>
#include <array>
#include <memory>

#include "base/log.h"
#include "base/ui/textlogview.h"
#include "benchworld.h"
#include "config/settingsreader.h"

namespace {

using namespace zalto;

// About 60 characters each, like the position and debug lines of a long run.
std::array<QString, 16> sampleLines() {
  std::array<QString, 16> lines;
  for (int i = 0; i < 16; ++i) {
    lines[i] = QStringLiteral("Position %1: X %2, Y %3, Z %4 (stage)")
                   .arg(i + 1, 4)
                   .arg(12.3456 + i, 9, 'f', 4)
                   .arg(-4.5678 - i, 9, 'f', 4)
                   .arg(10.0 + i / 8.0, 8, 'f', 4);
  }
  return lines;
}

QString fullBox(qsizetype characters, const std::array<QString, 16>& lines) {
  QString text;
  text.reserve(characters + 100);
  for (size_t i = 0; text.size() < characters; ++i) text += lines[i % lines.size()] + '\n';
  text.truncate(characters);
  return text;
}

void BM_LogFlushIntoFullBox(benchmark::State& state) {
  const int lineCount = static_cast<int>(state.range(0));
  settings().LogWindowBufferSize = 512000;

  const std::array<QString, 16> lines = sampleLines();
  const QString prefill = fullBox(settings().LogWindowBufferSize, lines);
  qsizetype largest = 0;

  for (auto _ : state) {
    state.PauseTiming();
    auto edit = std::make_unique<QPlainTextEdit>();
    edit->resize(800, 600);
    edit->show();  // laid out as in the main window
    edit->setPlainText(prefill);
    auto view = std::make_unique<TextLogView>(edit.get());
    setLogView(view.get());
    state.ResumeTiming();

    for (int i = 0; i < lineCount; ++i) IOWriteLog(lines[i % lines.size()]);
    if (!IODumpLog()) state.SkipWithError("flush failed");

    state.PauseTiming();
    largest = std::max(largest, view->characterCount());
    setLogView(nullptr);
    view.reset();
    edit.reset();
    state.ResumeTiming();
  }

  // The box must stay within one cut and one flush of its buffer size.
  if (largest > settings().LogWindowBufferSize + 600)
    state.SkipWithError("the box was not trimmed");
  if (bench::world().op.boxes()) state.SkipWithError("a box was shown during the flushes");
  state.counters["per_line"] = benchmark::Counter(
      lineCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["box_chars"] = static_cast<double>(largest);
}

ZALTO_BENCHMARK(BM_LogFlushIntoFullBox)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
