#pragma once
// Random numbers behind a seam: the program draws from a generator seeded
// once from the clock; tests install a fixed source so that results repeat.

#include <cstdint>
#include <random>

namespace zalto {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // A uniform number in [0, 1).
  virtual double uniform() = 0;
};

// Seeded once at construction from the random device mixed with the
// monotonic clock (never the time of day, which repeats across runs started
// in the same second on machines without a random device).
class SystemRandom final : public RandomSource {
 public:
  SystemRandom();
  double uniform() override;

 private:
  std::mt19937_64 m_engine;
};

// Always answers the same value: 0.5 puts every random error at zero.
class FixedRandom final : public RandomSource {
 public:
  explicit FixedRandom(double value = 0.5) : value(value) {}
  double uniform() override { return value; }
  double value;
};

// The installed source; the program's own SystemRandom when none is.
RandomSource& theRandom();
// Installs source (not owned); nullptr goes back to the program's own.
void installRandom(RandomSource* source);

}  // namespace zalto
