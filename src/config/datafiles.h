#pragma once
// Start-up loading: where the files are, the suite's required data files,
// and the ordered load of every table before anything touches the instrument.
// Any failure here ends the program after the failing step's own message.

#include <QByteArray>
#include <QString>
#include <array>

#include "config/tables.h"

namespace zalto {

// Peak-calibration coefficients a0, a1, a2 per tunable spectrometer (1-based),
// crystal of its list (1-based) and line index 0 (ka) to 5 (mb); all zero when
// not loaded.
struct PeakCalibration {
  std::array<std::array<std::array<std::array<float, 3>, 6>, MaxCrystalsPerScaler + 1>,
             MaxMotors + 1>
      coefficients{};
};

PeakCalibration& peakCalibration();
void resetPeakCalibration();

// Application directory, file names, and the UserData directory with its
// example files on the first start.
[[nodiscard]] bool InitFiles();
// The suite's required data files, in order; the first missing one fails.
[[nodiscard]] bool InitCheckFiles();
// The coefficients of one line (0 ka, 1 kb, 2 la) from its calibration file.
[[nodiscard]] bool InitCoefficients(int lineIndex);
// The same over a calibration file's bytes (messages still name the file).
[[nodiscard]] bool InitCoefficientsFrom(int lineIndex, const QByteArray& text);

// Asks for the remote-login password; the trimmed text on OK. The password is
// kept in memory only and never written or logged.
[[nodiscard]] bool PasswordLoad(QString& password);

inline const QString PasswordRequiredText = QStringLiteral(
    "A password is required to make the TCP/IP instrument connection. Please enter it in the "
    "field below. Note that this password will not be saved. However, if you prefer to not "
    "enter the passwrod each time, it may be specified in the QUORVINA.INI file. See the "
    "[hardware] section for more  information.");

}  // namespace zalto
