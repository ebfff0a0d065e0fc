#pragma once
// The two files through which motor positions, crystals and the
// spectrometers' elements outlive a run, shared with the suite's other
// programs: the motor-position file QUORVINA.COR and the element-position
// file QUORVINA.ELM, both in the application directory.
//
// QUORVINA.COR: the position of each motor 1 to T+S, then the raw position of
// each (the rotation motor's reading before the wrap, every other motor's
// position), then the current crystal of each
// tunable spectrometer in double quotes; one value per CR LF line, numbers in
// the sign-blank form. Values written by other programs may be separated by
// line ends, blanks or commas.
//
// QUORVINA.ELM: section 1, one line per spectrometer (fixed first, then
// tunable): number, "element", "line", "crystal"; section 2, to the end of the
// file, lines of the other programs that are kept byte for byte.
//
// Both files are replaced atomically. A file that cannot be read is renamed
// aside to the same name + ".bad" (replacing an older one), so the other
// programs' data are never lost.

#include <QByteArray>
#include <QString>
#include <array>
#include <optional>
#include <vector>

#include "config/fieldreader.h"
#include "config/tables.h"

namespace zalto {

// Mode 1 reads QUORVINA.COR into MotorPosition, RawPosition and CurrentCrystal
// (a missing file fails without a message); mode 2 writes it.
[[nodiscard]] bool RecalbGetSetCrystalMotorPositions(int mode);

// The start-up read: the file, or else every motor at the middle of its
// limits (the rotation motor rounded down to a whole index) and every tunable
// spectrometer on the first crystal of its list. Never fails.
void RecalbLoadCrystalMotorPositions();

// Only the crystals of QUORVINA.COR into CurrentCrystal; a missing file is no
// failure.
[[nodiscard]] bool RecalbGetCrystalPositionsOnly();

// Writes QUORVINA.COR. With askOutOfRange, each motor outside its limits asks
// first and No ends without writing (not a failure); the shutdown save asks
// nothing.
[[nodiscard]] bool RecalbSaveCrystalMotorPositions(bool askOutOfRange = true);

struct ElementPositionLine {
  int number = 0;
  QString element;
  QString line;
  QString crystal;
};

struct ElementPositions {
  std::vector<ElementPositionLine> spectrometers;  // F + T, in file order
  QByteArray section2;                             // the rest of the file, as read
};

// Section 1 for spectrometers 1 to F+T and section 2 of QUORVINA.ELM; the
// defaults when the file is missing.
[[nodiscard]] std::optional<ElementPositions> RecalbGetDataFromFile();

// Rewrites QUORVINA.ELM with each tunable spectrometer's current crystal.
[[nodiscard]] bool RecalbUpdateCrystalPositionsOnly();

// The values of QUORVINA.COR (crystals trimmed), for motors 1 to T+S and
// tunable spectrometers 1 to T of the settings; nullopt with the first
// failing read in error when the bytes are damaged.
struct MotorPositions {
  std::array<float, MaxMotors + 1> position{};
  std::array<float, MaxMotors + 1> raw{};
  std::array<QString, MaxMotors + 1> crystal{};
};
[[nodiscard]] std::optional<MotorPositions> parseMotorPositions(const QByteArray& bytes,
                                                                FieldError& error);
// Sections 1 and 2 of QUORVINA.ELM's bytes; nullopt with the first failing
// read in error when section 1 is damaged.
[[nodiscard]] std::optional<ElementPositions> parseElementPositions(const QByteArray& bytes,
                                                                    FieldError& error);

// The out-of-range question of the save.
QString recalbOutOfRangeQuestion(int motor, float position);

}  // namespace zalto
