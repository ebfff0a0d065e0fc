#pragma once
// Fiducial sets in the position database: three marks per set (table
// Fiducial, one row per mark with the set's description repeated), the
// samples that reference a set, and the transformation of their stored
// coordinates when a set is confirmed on a remounted sample.
//
// Every operation opens the position database on its own and writes in one
// transaction (dbengine.h); messages are shown after the file is closed.

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "transform/trans3d.h"

namespace zalto {

// Highest FidSetNumber + 1, or 1 for an empty table.
[[nodiscard]] std::optional<int16_t> PositionGetNewSet();
// Fails with "Fiducial set number " + set + " was not found in " + file.
[[nodiscard]] bool PositionCheckSet(int16_t set);

struct FiducialSetData {
  QString Description;  // trimmed
  FiducialPoints Points{};
};
// Mode 1: reads a set (by FidPointNumber).
[[nodiscard]] std::optional<FiducialSetData> PositionFiducialRead(int16_t set);
// Mode 2: writes the three marks of a new set (refused when the set has rows).
[[nodiscard]] bool PositionFiducialWrite(int16_t set, const QString& description,
                                         const FiducialPoints& points);
[[nodiscard]] bool PositionFiducialDelete(int16_t set);
// Whether any sample references the set.
[[nodiscard]] std::optional<bool> PositionFiducialReferenced(int16_t set);

// One entry of a fiducial-set list: "Fid 0 No Fiducial Set" first, then
// "Fid " + set + " " + description, ordered by set.
struct FiducialSetEntry {
  QString Text;
  int16_t Set = 0;
};
[[nodiscard]] std::optional<std::vector<FiducialSetEntry>> PositionFiducialSets();

// Replaces the set's marks and description under the same number in one
// transaction (Modify).
[[nodiscard]] bool PositionFiducialReplace(int16_t set, const QString& description,
                                           const FiducialPoints& points);

// Confirm, in one transaction: the set's marks replaced by the found ones and
// every stored coordinate of the samples referencing the set (points,
// boundaries, beam centres) transformed. Nothing changes on any failure. The
// count of transformed points, shown as n + " position(s) found and updated
// based on new fiducial coordinates" when above 0.
[[nodiscard]] std::optional<int> PositionFiducialTransform(int16_t set, const QString& description,
                                                           const FiducialPoints& foundPoints,
                                                           const Trans3dTransform& t);

}  // namespace zalto
