#pragma once
// Where the program lives and what it calls itself in its texts.

#include <QString>
#include <QStringList>

namespace zalto {

// The executable's name as the texts use it ("<exe>.OUT", "Program: ...",
// the help-context section, About), whatever the binary file is called.
inline const QString ProgramExeName = QStringLiteral("ZALTO");
inline constexpr float ProgramVersion = 6.09f;
inline constexpr const char* ApplicationDirectoryEnv = "ZALTO_APPDIR";

struct ShellState {
  // With a trailing "/": file names are appended to it directly.
  QString ApplicationDirectory;
  bool ExtendedFormat = false;
};

ShellState& shellState();
void resetShellState();

// The application directory: "--appdir DIR" (or "--appdir=DIR") when given,
// else the ZALTO_APPDIR environment value when set, else the executable's
// directory. Always absolute, with a trailing "/".
QString resolveApplicationDirectory(const QStringList& arguments, const QString& environmentValue,
                                    const QString& executableDirectory);

// Appends a "/" unless the path already ends in one.
QString withTrailingSlash(const QString& path);

}  // namespace zalto
