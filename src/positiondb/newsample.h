#pragma once
// What every new position sample starts from, whether it is digitized or
// imported from a file: one place for its current values and its number.

#include <QString>
#include <cstdint>
#include <optional>

#include "positiondb/positionstore.h"

namespace zalto {

// A new sample of type with the "current" values every new sample takes,
// whether digitized or imported: the analytical conditions and the column
// condition of the settings, the current sample setup, file setup and
// multiple setups. Number, name, row, fiducial set, beam centre and
// magnification are the caller's.
PositionSample PositionCurrentSample(int16_t type);
// The next number of a new unknown or wavescan: the highest of its type + 1,
// counted up so the next call gives the one after. Refuses (warning, titled
// title) when no number is left. The highest numbers are those of the last
// list loaded.
[[nodiscard]] std::optional<int16_t> PositionNextSampleNumber(int16_t type, const QString& title);

}  // namespace zalto
