// libFuzzer target: any bytes as a script handed to zalto-peer. The reader
// either returns lines or reports a bad one; every parsed line must answer
// its own input, and the printed form of any bytes stays printable. Nothing
// may crash, hang or trip a sanitizer.

#include <cstdint>
#include <cstdlib>

#include "transport/peerscript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zalto;
  const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
  QString error;
  const auto script = parsePeerScript(text, &error);
  if (!script) {
    if (!error.startsWith(QLatin1String("line "))) std::abort();
    return 0;
  }
  for (const PeerScriptLine& line : script->lines) {
    if (line.input.isEmpty()) std::abort();
    if (!script->answerFor(line.input)) std::abort();
  }
  for (const char c : printableBytes(text))
    if (c < 0x20 || c > 0x7E) std::abort();
  return 0;
}
