#pragma once
// The hardware data tables: per-motor entries (13) indexed by motor number and
// per-scaler entries (9) indexed by scaler number, both from 1.

#include <QString>
#include <QStringList>
#include <array>

namespace zalto {

inline constexpr int MaxMotors = 13;
inline constexpr int MaxScalers = 9;
inline constexpr int MaxCrystalsPerScaler = 6;

struct Tables {
  // Index 0 unused so motor and scaler numbers index directly.
  std::array<QString, MaxMotors + 1> MotLabels{};
  std::array<float, MaxMotors + 1> MotLoLimits{};
  std::array<float, MaxMotors + 1> MotHiLimits{};

  std::array<int, MaxScalers + 1> ScalNumberOfCrystals{};
  std::array<QStringList, MaxScalers + 1> ScalCrystalNames{};
  std::array<QStringList, MaxScalers + 1> ScalSlitSizeNames{};
  std::array<QStringList, MaxScalers + 1> ScalSlitPositionNames{};
  std::array<QStringList, MaxScalers + 1> ScalDetectorModeNames{};
};

Tables& tables();
void resetTables();

}  // namespace zalto
