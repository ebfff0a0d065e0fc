// libFuzzer target: any bytes as a bitmap file for the reader of the
// simulated image interface. The first two bytes are the size asked (width,
// height; 0 and 0 ask for the file's own size), the rest is the file.
// Nothing may crash, hang, read outside the input or trip a sanitizer.

#include <cstdint>

#include "base/bitmap.h"
#include "fuzzworld.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // A copy of exactly the input: reading past it is caught.
  const QByteArray file = zalto::fuzz::bytesOf(data + 2, size - 2);
  int width = data[0], height = data[1];
  zalto::PixelArray pixels;
  const zalto::BitmapRead read = zalto::bmpReadArray(file, width, height, pixels);
  if (read.Status == zalto::BitmapReadStatus::Read &&
      pixels.size() != size_t(zalto::BMPAlignToDword(width)) * size_t(height))
    __builtin_trap();
  return 0;
}
