#pragma once
// The demo's holder pictures: two small Windows metafiles written by a
// minimal writer that covers the few records they need (window origin and
// extent, pens, brushes, a font, ellipses, rectangles and text). Each file has
// a placeable header whose bounding box is the whole picture, so the edges
// of the picture are the edges of the map.

#include <QByteArray>
#include <cstdint>
#include <vector>

namespace zalto {

// A picture in logical units, y growing downwards; its frame is 0, 0 to
// width, height.
struct KitMetafile {
  int16_t width = 0;
  int16_t height = 0;
  int16_t unitsPerInch = 1440;
  int16_t objects = 0;          // objects created (the header's count)
  uint32_t maxRecordWords = 0;  // the largest record, in 16-bit words
  QByteArray records;           // every record after the header, EOF excluded

  KitMetafile(int16_t w, int16_t h) : width(w), height(h) {}
  // Each creates an object and selects it at once; objects are never deleted.
  void pen(int16_t widthUnits, uint32_t rgb);
  void solidBrush(uint32_t rgb);
  void hollowBrush();
  void font(int16_t heightUnits);
  void textColor(uint32_t rgb);
  void ellipse(int16_t left, int16_t top, int16_t right, int16_t bottom);
  void rectangle(int16_t left, int16_t top, int16_t right, int16_t bottom);
  // Text centred on x, its baseline at y.
  void text(int16_t x, int16_t y, const QByteArray& latin1);
  // The whole file: placeable header, header, records, EOF.
  QByteArray bytes() const;

  void record(uint16_t function, const std::vector<int16_t>& words);
};

// "1" to "7" in a round holder of seven round mounts: 5,000 units of 10
// microns across (50 mm).
QByteArray kitRoundHolderMetafile();
// "TS 1" and "TS 2" in a rectangular holder of two thin sections: 5,000 by
// 4,000 units of 10 microns (50 by 40 mm).
QByteArray kitThinSectionHolderMetafile();

// The demo's maps: file names and the stage rectangles the pictures cover.
inline constexpr char KitRoundHolderFile[] = "ROUNDHLD.WMF";
inline constexpr char KitThinSectionHolderFile[] = "THINSECT.WMF";

}  // namespace zalto
