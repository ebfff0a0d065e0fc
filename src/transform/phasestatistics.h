#pragma once
// The statistics of a modal analysis: per phase the share of the points (or
// grains) counted and of the intercept length measured, the mean intercept
// length, and 95 % Wilson score intervals of both shares.

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace zalto {

// One mineral or phase of the hot-key list with its statistics.
struct GridPhase {
  QString Name;
  QString HotKey;  // exactly one character, as typed
  // Points or grains. 32 bits: a 999 x 999 grid can put more than 32767
  // points into one phase.
  int32_t Count = 0;
  float PercentCount = 0.0f;
  float Length = 0.0f;  // microns
  float PercentLength = 0.0f;
  float MeanLength = 0.0f;
};

// Every phase's percent of counts and of length, and its mean length. With
// no length measured yet the length percents keep their values.
void recomputePhaseStatistics(std::vector<GridPhase>& phases);

// A 95 % Wilson score interval of a fraction, as fractions 0 to 1.
struct FractionInterval {
  double low = 0.0;
  double high = 0.0;
};
std::optional<FractionInterval> wilsonInterval(double fraction, double trials);
// The interval of phase's point (grain) fraction among phases; nullopt with
// no counts.
std::optional<FractionInterval> phaseCountInterval(const std::vector<GridPhase>& phases,
                                                   const GridPhase& phase);
// The interval of phase's length fraction among phases; nullopt with no
// length.
std::optional<FractionInterval> phaseLengthInterval(const std::vector<GridPhase>& phases,
                                                    const GridPhase& phase);

}  // namespace zalto
