#pragma once
// The element table (ELEMENTS.DAT), the charge table (CHARGES.DAT, written
// from the element table when missing) and the X-ray line symbols. The tables
// themselves live in `tables()`.

#include <QByteArray>
#include <QString>
#include <array>

#include "config/tables.h"

namespace zalto {

inline constexpr int XrayLineCount = 6;

// "ka", "kb", "la", "lb", "ma", "mb" at 1 to 6, an empty entry at 7.
const std::array<QString, XrayLineCount + 2>& xraySymbols();
// 1 to 6 for a line symbol (blanks around it and case ignored), 0 otherwise.
int xrayLineIndex(const QString& symbol);
// The atomic number of an element look-up symbol (blanks around it and case
// ignored), 0 when it is none of the 100.
int elementNumberOf(const QString& symbol);

[[nodiscard]] bool InitElements();
[[nodiscard]] bool InitCharges();
// The same readers over a table's bytes instead of its file.
[[nodiscard]] bool InitElementsFrom(const QByteArray& text);
[[nodiscard]] bool InitChargesFrom(const QByteArray& text);
// Writes CHARGES.DAT from the element table.
[[nodiscard]] bool InitChargesCreate();

// The charge written for element z: 2 x oxygens / cations to the nearest
// whole number (halves to even), -1 without oxygen; oxygen -2, noble gases 0.
int defaultCharge(int z, int cations, int oxygens);

}  // namespace zalto
