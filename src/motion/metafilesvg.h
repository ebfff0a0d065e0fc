#pragma once
// A Windows metafile as SVG text, through libwmf's SVG device. The stage
// map's holder pictures are metafiles; Qt SVG draws the text this returns.
//
// The picture's frame is what the map's edges stand for: for a metafile with
// a placeable header, its bounding box (the rectangle the drawing program
// placed the picture in); for one without, the extent of what it draws. The
// SVG's view box is that frame, so the drawing keeps its margins.
//
// No Qt here: libwmf's headers define macros that collide with Qt's, so its
// calls stay in metafilesvg.cpp alone.

#include <cstddef>
#include <string>

namespace zalto {

struct MetafileSvg {
  bool ok = false;
  std::string svg;    // the SVG document when ok
  std::string error;  // why not, when not ok
};

// Converts the metafile in bytes; never throws, whatever the bytes are.
MetafileSvg metafileToSvg(const unsigned char* bytes, std::size_t size);

}  // namespace zalto
