#pragma once
// Random numbers behind a seam: the program draws from one process-wide
// uniform generator that runs from a fixed start (the same sequence every
// program start) until the simulated instrument's opening reseeds it from the
// clock; tests install a fixed or scripted source so that results repeat.

#include <cstdint>
#include <random>

namespace zalto {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // A uniform number in [0, 1).
  virtual double uniform() = 0;
  // Starts a new sequence from the clock; a source with a script keeps it.
  virtual void reseedFromClock() {}
};

// Starts from a fixed seed. Reseeding mixes the random device with the
// monotonic clock (never the time of day, which repeats across runs started
// in the same second on machines without a random device).
class SystemRandom final : public RandomSource {
 public:
  SystemRandom();
  double uniform() override;
  void reseedFromClock() override;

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
