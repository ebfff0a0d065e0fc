/*
 * Starts Qt and runs the peer tool on the arguments after the program name.
 */
#include <QCoreApplication>

#include "peertool/peertool.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList arguments = QCoreApplication::arguments();
  arguments.removeFirst();
  return zalto::runPeerTool(arguments);
}
