#pragma once
// A picture for the bitmap tests whose every byte says where it is: the row
// and the column mixed, each by its own step, in the rows the writer pads.

#include <cstdint>

#include "base/bitmap.h"

namespace zalto::test {

inline PixelArray pixelPattern(int width, int height, int rowStep, int columnStep) {
  PixelArray a;
  BMPDimensionByteArray(width, height, a);
  const int stride = BMPAlignToDword(width);
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c)
      a[size_t(r * stride + c)] = uint8_t((r * rowStep + c * columnStep) & 0xFF);
  return a;
}

}  // namespace zalto::test
