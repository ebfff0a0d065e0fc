#pragma once
// zalto-peer: an emulated device on a pseudo-terminal for trying the
// program's links without an instrument, and a probe that runs the
// program's own link code against it.

#include <QStringList>

namespace zalto {

// The text of --help.
QString peerToolHelp();

// Runs the tool with its arguments (without the program name) inside the
// running QCoreApplication; returns the exit code.
int runPeerTool(const QStringList& arguments);

}  // namespace zalto
