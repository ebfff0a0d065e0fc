#include "transform/phasestatistics.h"

#include <algorithm>
#include <cmath>

namespace zalto {

namespace {

long long totalCount(const std::vector<GridPhase>& phases) {
  long long total = 0;
  for (const GridPhase& p : phases) total += p.Count;
  return total;
}

double totalLength(const std::vector<GridPhase>& phases) {
  double total = 0.0;
  for (const GridPhase& p : phases) total += p.Length;
  return total;
}

}  // namespace

void recomputePhaseStatistics(std::vector<GridPhase>& phases) {
  long long totalCount = 0;
  float totalLength = 0.0f;
  for (const GridPhase& p : phases) {
    totalCount += p.Count;
    totalLength += p.Length;
  }
  for (GridPhase& p : phases) {
    p.PercentCount = totalCount > 0
                         ? 100.0f * static_cast<float>(p.Count) / static_cast<float>(totalCount)
                         : 0.0f;
    if (totalLength > 0.0f) p.PercentLength = 100.0f * p.Length / totalLength;
    p.MeanLength = p.Count > 0 ? p.Length / static_cast<float>(p.Count) : 0.0f;
  }
}

std::optional<FractionInterval> wilsonInterval(double fraction, double trials) {
  if (!(trials > 0.0) || !std::isfinite(fraction)) return std::nullopt;
  constexpr double z = 1.959963984540054;  // the normal quantile of 97.5 %
  const double p = std::clamp(fraction, 0.0, 1.0);
  const double z2n = z * z / trials;
  const double denominator = 1.0 + z2n;
  const double centre = (p + z2n / 2.0) / denominator;
  const double half = z * std::sqrt(p * (1.0 - p) / trials + z2n / (4.0 * trials)) / denominator;
  return FractionInterval{std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

std::optional<FractionInterval> phaseCountInterval(const std::vector<GridPhase>& phases,
                                                   const GridPhase& phase) {
  const long long n = totalCount(phases);
  if (n <= 0) return std::nullopt;
  return wilsonInterval(static_cast<double>(phase.Count) / static_cast<double>(n),
                        static_cast<double>(n));
}

std::optional<FractionInterval> phaseLengthInterval(const std::vector<GridPhase>& phases,
                                                    const GridPhase& phase) {
  // An approximation: the length fraction is treated as a binomial
  // proportion over the number of intercepts measured, as if each intercept
  // were one independent trial. It is sound when the intercepts are of
  // similar length; with very unequal grains the true interval is wider.
  const double length = totalLength(phases);
  const long long n = totalCount(phases);
  if (!(length > 0.0) || n <= 0) return std::nullopt;
  return wilsonInterval(static_cast<double>(phase.Length) / length, static_cast<double>(n));
}

}  // namespace zalto
