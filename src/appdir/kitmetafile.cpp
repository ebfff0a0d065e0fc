/*
 * Builds Windows placeable metafiles in memory and draws two sample-holder pictures with them.
 * Each drawing call appends records to `records`, counts created objects and tracks the largest
 * record. `bytes()` wraps them with window records, an end record and both headers. Pens, brushes
 * and fonts are created and selected but never deleted, so each one takes the next object index.
 * The holder drawings use 100 units per millimetre.
 */
#include "appdir/kitmetafile.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>

namespace zalto {

namespace {

// Record functions.
constexpr uint16_t MetaEof = 0x0000;
constexpr uint16_t MetaSetBkMode = 0x0102;
constexpr uint16_t MetaSelectObject = 0x012D;
constexpr uint16_t MetaSetTextAlign = 0x012E;
constexpr uint16_t MetaSetTextColor = 0x0209;
constexpr uint16_t MetaSetWindowOrg = 0x020B;
constexpr uint16_t MetaSetWindowExt = 0x020C;
constexpr uint16_t MetaCreatePenIndirect = 0x02FA;
constexpr uint16_t MetaCreateFontIndirect = 0x02FB;
constexpr uint16_t MetaCreateBrushIndirect = 0x02FC;
constexpr uint16_t MetaEllipse = 0x0418;
constexpr uint16_t MetaRectangle = 0x041B;
constexpr uint16_t MetaTextOut = 0x0521;

constexpr int16_t Transparent = 1;
// 6 centres text horizontally and 24 puts it on the baseline, so a `text()` point is the middle of
// the baseline.
constexpr int16_t TextAlignCentreBaseline = 6 | 24;
constexpr uint16_t BrushSolid = 0;
constexpr uint16_t BrushHollow = 1;
constexpr uint32_t PlaceableKey = 0x9AC6CDD7u;

// A COLORREF as two words, low word first.
std::vector<int16_t> colour(uint32_t rgb) {
  // Swaps 0xRRGGBB into COLORREF order 0x00BBGGRR. For example, 0x102030 becomes 0x302010, sent as
  // the words 0x2010 and 0x0030.
  const uint32_t ref = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
  return {int16_t(ref & 0xFFFF), int16_t(ref >> 16)};
}

void append16(QByteArray& out, uint16_t v) {
  char b[2];
  qToLittleEndian<quint16>(v, b);
  out.append(b, 2);
}

void append32(QByteArray& out, uint32_t v) {
  char b[4];
  qToLittleEndian<quint32>(v, b);
  out.append(b, 4);
}

}  // namespace

// The size counts two words for itself, one for the function and then the parameters, so an
// ellipse record is 3 + 4 = 7 words. `maxRecordWords` feeds the header's largest-record field.
void KitMetafile::record(uint16_t function, const std::vector<int16_t>& words) {
  const auto size = uint32_t(3 + words.size());
  append32(records, size);
  append16(records, function);
  for (int16_t w : words) append16(records, uint16_t(w));
  maxRecordWords = std::max(maxRecordWords, size);
}

void KitMetafile::pen(int16_t widthUnits, uint32_t rgb) {
  // Pen style 0 (solid), then the width as a point whose y is 0, then the colour.
  std::vector<int16_t> w{0, widthUnits, 0};
  for (int16_t c : colour(rgb)) w.push_back(c);
  record(MetaCreatePenIndirect, w);
  // The select names the index the new object just took, which works only because objects are
  // never deleted.
  record(MetaSelectObject, {objects++});
}

void KitMetafile::solidBrush(uint32_t rgb) {
  std::vector<int16_t> w{int16_t(BrushSolid)};
  for (int16_t c : colour(rgb)) w.push_back(c);
  w.push_back(0);
  record(MetaCreateBrushIndirect, w);
  record(MetaSelectObject, {objects++});
}

void KitMetafile::hollowBrush() {
  // A hollow brush ignores its colour and hatch words.
  record(MetaCreateBrushIndirect, {int16_t(BrushHollow), 0, 0, 0});
  record(MetaSelectObject, {objects++});
}

void KitMetafile::font(int16_t heightUnits) {
  // Height, width, escapement, orientation, weight (bold), then the byte
  // fields two to a word, then the face name padded to 32 bytes.
  std::vector<int16_t> w{int16_t(-heightUnits), 0, 0, 0, 700, 0, 0, 0, 0};
  QByteArray face("Arial");
  face.resize(32, '\0');
  for (int i = 0; i < 32; i += 2)
    w.push_back(int16_t(uint8_t(face[i]) | (uint8_t(face[i + 1]) << 8)));
  record(MetaCreateFontIndirect, w);
  record(MetaSelectObject, {objects++});
}

void KitMetafile::textColor(uint32_t rgb) { record(MetaSetTextColor, colour(rgb)); }

void KitMetafile::ellipse(int16_t left, int16_t top, int16_t right, int16_t bottom) {
  // Metafile records store their parameters in reverse order, so bottom comes first.
  record(MetaEllipse, {bottom, right, top, left});
}

void KitMetafile::rectangle(int16_t left, int16_t top, int16_t right, int16_t bottom) {
  record(MetaRectangle, {bottom, right, top, left});
}

void KitMetafile::text(int16_t x, int16_t y, const QByteArray& latin1) {
  // The background mode and alignment are emitted again for every text, so each label stands on
  // its own.
  record(MetaSetBkMode, {Transparent});
  record(MetaSetTextAlign, {TextAlignCentreBaseline});
  // A byte count, the bytes padded to whole words, then y before x. For "TS 1" this gives 1 + 2 +
  // 2 words, a record of 8.
  std::vector<int16_t> w{int16_t(latin1.size())};
  QByteArray padded = latin1;
  if (padded.size() % 2) padded.append('\0');
  for (qsizetype i = 0; i < padded.size(); i += 2)
    w.push_back(int16_t(uint8_t(padded[i]) | (uint8_t(padded[i + 1]) << 8)));
  w.push_back(y);
  w.push_back(x);
  record(MetaTextOut, w);
}

QByteArray KitMetafile::bytes() const {
  QByteArray body;
  // The window: the whole frame.
  const auto windowRecord = [&body](uint16_t function, int16_t a, int16_t b) {
    append32(body, 5);
    append16(body, function);
    append16(body, uint16_t(a));
    append16(body, uint16_t(b));
  };
  windowRecord(MetaSetWindowOrg, 0, 0);
  // Parameters are reversed here too: height before width.
  windowRecord(MetaSetWindowExt, height, width);
  body += records;
  append32(body, 3);
  append16(body, MetaEof);

  QByteArray out;
  // Placeable header: key, handle, bounding box, units per inch, reserved,
  // then the checksum of the ten words before it.
  append32(out, PlaceableKey);
  append16(out, 0);
  append16(out, 0);
  append16(out, 0);
  append16(out, uint16_t(width));
  append16(out, uint16_t(height));
  append16(out, uint16_t(unitsPerInch));
  append32(out, 0);
  uint16_t sum = 0;
  // XOR of the ten words before it: two for the key, then handle, the box, units per inch and two
  // reserved words.
  for (int i = 0; i < 10; ++i) sum ^= qFromLittleEndian<quint16>(out.constData() + 2 * i);
  append16(out, sum);
  // Header: disk metafile, 9 words, version 3.0, size in words, objects,
  // largest record, no parameters.
  append16(out, 1);
  append16(out, 9);
  append16(out, 0x0300);
  // The body is built only from whole words, so halving its byte count is exact.
  append32(out, uint32_t(9 + body.size() / 2));
  append16(out, uint16_t(objects));
  // The window records bypass `record()`, so their 5 words are included here.
  append32(out, std::max<uint32_t>(maxRecordWords, 5));
  append16(out, 0);
  return out + body;
}

QByteArray kitRoundHolderMetafile() {
  // Drawn at 100 units per mm: the disc spans 4600 units, and each mount has radius 600 on a 1500
  // ring.
  KitMetafile m(5000, 5000);
  m.pen(30, 0x000000);
  m.solidBrush(0xC8C8C8);
  // The holder: a disc of 46 mm.
  m.ellipse(200, 200, 4800, 4800);
  // Seven mounts of 12 mm: one in the centre, six around it at 15 mm.
  m.solidBrush(0xFFFFFF);
  m.font(300);
  m.textColor(0x000000);
  constexpr double Pi = 3.14159265358979323846;
  for (int i = 0; i < 7; ++i) {
    double cx = 2500.0, cy = 2500.0;
    if (i > 0) {
      // i = 1 sits straight above the centre (y grows downward), at (2500, 1000). Each next mount
      // is 60 degrees on; i = 2 lands near (1201, 1750).
      const double a = Pi / 2.0 + (i - 1) * Pi / 3.0;
      cx += 1500.0 * std::cos(a);
      cy -= 1500.0 * std::sin(a);
    }
    const auto x = int16_t(std::lround(cx));
    const auto y = int16_t(std::lround(cy));
    m.ellipse(int16_t(x - 600), int16_t(y - 600), int16_t(x + 600), int16_t(y + 600));
    // The baseline sits 100 units below the centre, so a 300-unit digit appears roughly centred.
    m.text(x, int16_t(y + 100), QByteArray::number(i + 1));
  }
  return m.bytes();
}

QByteArray kitThinSectionHolderMetafile() {
  KitMetafile m(5000, 4000);
  m.pen(30, 0x000000);
  m.solidBrush(0xC8C8C8);
  // The holder plate: 48 by 38 mm.
  m.rectangle(100, 100, 4900, 3900);
  // Two thin sections of 44 by 15 mm.
  m.solidBrush(0xFFFFFF);
  // Each slide spans 4400 by 1500 units. The labels sit 100 below each slide's middle, 1150 and
  // 2850.
  m.rectangle(300, 400, 4700, 1900);
  m.rectangle(300, 2100, 4700, 3600);
  m.font(300);
  m.textColor(0x000000);
  m.text(2500, 1250, "TS 1");
  m.text(2500, 2950, "TS 2");
  return m.bytes();
}

}  // namespace zalto
