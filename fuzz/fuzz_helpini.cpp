// libFuzzer target: any bytes as the help-context file QUORVINAHLP.INI, read
// for the main window's context and a window's own. Nothing may crash, hang
// or trip a sanitizer.

#include <cstdint>

#include "fuzzworld.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray file = zalto::fuzz::bytesOf(data, size);
  (void)zalto::IOGetHelpContextIDFrom(file, QString());
  (void)zalto::IOGetHelpContextIDFrom(file, QStringLiteral("FormMOVE"));
  return 0;
}
