// MiscAutoFormat runs for every motor on every position tick; it is measured
// against a plain snprintf of the same values in the same run.
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstdio>

#include "base/numberforms.h"
#include "benchworld.h"

namespace {

// A spread over every magnitude row and both signs, as the position display
// sees them.
std::array<float, 64> makeValues() {
  std::array<float, 64> values{};
  const float bases[] = {0.0f,    0.0042f,  0.037f,   0.51f,     3.25f,     47.125f,
                         512.75f, 6543.21f, 76543.2f, 123456.7f, 2345678.0f};
  std::size_t i = 0;
  for (float base : bases) {
    for (float scale : {1.0f, -1.0f, 1.37f, -0.73f, 0.999f, -1.001f}) {
      if (i < values.size()) values[i++] = base * scale;
    }
  }
  for (; i < values.size(); ++i) values[i] = 9.999999f * static_cast<float>(i);
  return values;
}

const std::array<float, 64> kValues = makeValues();

void BM_MiscAutoFormat(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    QString text = zalto::MiscAutoFormat(kValues[i]);
    benchmark::DoNotOptimize(text);
    i = (i + 1) % kValues.size();
  }
  state.SetItemsProcessed(state.iterations());
}
ZALTO_BENCHMARK(BM_MiscAutoFormat);

void BM_MiscAutoFormatM(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    QString text = zalto::MiscAutoFormatM(kValues[i]);
    benchmark::DoNotOptimize(text);
    i = (i + 1) % kValues.size();
  }
  state.SetItemsProcessed(state.iterations());
}
ZALTO_BENCHMARK(BM_MiscAutoFormatM);

// Reference: the C library's fixed format of the same values into a buffer.
void BM_SnprintfFixed8_3(benchmark::State& state) {
  std::size_t i = 0;
  char buf[64];
  for (auto _ : state) {
    int n = std::snprintf(buf, sizeof buf, "%8.3f", static_cast<double>(kValues[i]));
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(buf);
    i = (i + 1) % kValues.size();
  }
  state.SetItemsProcessed(state.iterations());
}
ZALTO_BENCHMARK(BM_SnprintfFixed8_3);

}  // namespace
