// libFuzzer target: any bytes as the process-flags file PROCESS.DAT, read by
// its parser. Nothing may crash, hang or trip a sanitizer.

#include <cstdint>

#include "fuzzworld.h"
#include "instrument/realtime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)zalto::parseProcessFlags(zalto::fuzz::bytesOf(data, size));
  return 0;
}
