#include "base/random.h"

#include <chrono>

namespace zalto {

namespace {

RandomSource* g_installed = nullptr;

SystemRandom& ownRandom() {
  static SystemRandom source;
  return source;
}

}  // namespace

// The fixed start of the program's sequence.
constexpr std::uint64_t kFixedSeed = 0x5A1707u;

SystemRandom::SystemRandom() : m_engine(kFixedSeed) {}

void SystemRandom::reseedFromClock() {
  std::random_device device;
  const auto ticks =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  std::seed_seq seed{static_cast<std::uint32_t>(device()), static_cast<std::uint32_t>(device()),
                     static_cast<std::uint32_t>(ticks), static_cast<std::uint32_t>(ticks >> 32)};
  m_engine.seed(seed);
}

double SystemRandom::uniform() {
  // The top 53 bits as a fraction of 2^53: strictly below 1, which a
  // distribution rounding in double does not promise.
  return static_cast<double>(m_engine() >> 11) * 0x1.0p-53;
}

RandomSource& theRandom() { return g_installed ? *g_installed : ownRandom(); }

void installRandom(RandomSource* source) { g_installed = source; }

}  // namespace zalto
