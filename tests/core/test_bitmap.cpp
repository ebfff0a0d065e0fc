// The 8-bit bitmap writer byte for byte, and the reader: round trips at
// widths with and without row padding, subsampling at the exact ratio,
// top-down files and other pixel offsets, and every refusal (depth,
// compression, truncation, absurd sizes, a file smaller than asked) with a
// message that names the file.

#include <gtest/gtest.h>

#include <QFile>
#include <QtEndian>
#include <vector>

#include "base/bitmap.h"
#include "base/runflags.h"
#include "pixelpattern.h"
#include "shellfixture.h"

namespace zalto::test {
namespace {

// Checks the 8-bit bitmap code in both directions: bmpFileBytes and BMPSaveArrayToBMPFile must lay
// out a 1078-byte header and palette followed by the row-padded pixel array as given, and
// bmpReadArray must turn such bytes back into an array, either at the file's own size or
// subsampled to an asked one. The little-endian helpers read and patch header fields in place, so
// each refusal case starts from a valid file and changes one field. Tests on files run under
// ShellFixture, whose op.boxes records the message boxes, so a refusal's box title and text and a
// silent cancel can be checked.
PixelArray pattern(int width, int height) { return pixelPattern(width, height, 7, 13); }

// These helpers read or write at a byte offset with no bounds check, so the offset plus the
// field's width must lie inside b.
int32_t s32(const QByteArray& b, int at) { return qFromLittleEndian<qint32>(b.constData() + at); }
uint16_t u16(const QByteArray& b, int at) { return qFromLittleEndian<quint16>(b.constData() + at); }
void put32(QByteArray& b, int at, int32_t v) { qToLittleEndian<qint32>(v, b.data() + at); }
void put16(QByteArray& b, int at, uint16_t v) { qToLittleEndian<quint16>(v, b.data() + at); }

// BMPBytesPerLine rounds a row's bits up to whole bytes with no dword padding: 130 pixels at 1 bit
// are 16.25 bytes, so 17; 131 at 4 bits are 65.5 bytes, so 66. A depth of 16 gives 0.
TEST(BitmapLines, BytesPerLineAndDwordAlignment) {
  struct Case {
    int width, bits, bytes;
  };
  for (const Case& c : {Case{130, 1, 17}, Case{130, 2, 33}, Case{130, 4, 65}, Case{130, 8, 130},
                        Case{130, 24, 390}, Case{130, 16, 0}, Case{131, 4, 66}}) {
    EXPECT_EQ(BMPBytesPerLine(c.width, c.bits), c.bytes) << c.width << " " << c.bits;
  }
  // BMPAlignToDword rounds up to a multiple of 4, so 129 through 132 all give 132 and even 1 gives
  // 4.
  for (const auto& [n, aligned] :
       {std::pair{128, 128}, {129, 132}, {130, 132}, {131, 132}, {132, 132}, {1, 4}}) {
    EXPECT_EQ(BMPAlignToDword(n), aligned) << n;
  }
  PixelArray a;
  // The array is sized from the dword-aligned stride, not the width: 132 bytes for each of the 5
  // rows.
  BMPDimensionByteArray(130, 5, a);
  EXPECT_EQ(a.size(), 132u * 5u);
}

TEST(BitmapWriter, LaysOutEveryHeaderFieldAndThePixelsUnchanged) {
  // A width of 130 pads each row by 2 bytes to a stride of 132, so the writer's padding path is
  // exercised.
  const int width = 130, height = 3, stride = 132;
  const PixelArray pixels = pattern(width, height);
  const QByteArray b = bmpFileBytes(width, height, pixels);
  // 1078 is the 14-byte file header, the 40-byte info header and 256 palette entries of 4 bytes
  // each.
  ASSERT_EQ(b.size(), 1078 + stride * height);

  EXPECT_EQ(b.left(2), QByteArray("BM"));
  // The same two bytes read as one little-endian 16-bit value: 'B' is 0x42 and 'M' 0x4D, giving
  // 0x4D42, which is 19778.
  EXPECT_EQ(u16(b, 0), 19778);
  struct Field {
    int offset, size;
    int64_t value;
    const char* name;
  };
  for (const Field& f :
       {Field{2, 4, stride * height + 1078, "file size"}, Field{6, 2, 0, "reserved 1"},
        Field{8, 2, 0, "reserved 2"}, Field{10, 4, 1078, "pixel offset"},
        Field{14, 4, 40, "header size"}, Field{18, 4, width, "width"},
        Field{22, 4, height, "height"}, Field{26, 2, 1, "planes"}, Field{28, 2, 8, "bits"},
        Field{30, 4, 0, "compression"}, Field{34, 4, stride * height, "image size"},
        Field{38, 4, 1024, "horizontal resolution"}, Field{42, 4, 1024, "vertical resolution"},
        Field{46, 4, 0, "colours used"}, Field{50, 4, 0, "important colours"}}) {
    // Two-byte fields are read unsigned and four-byte ones signed, both widened to int64_t so one
    // comparison serves every field.
    const int64_t got = f.size == 2 ? int64_t(u16(b, f.offset)) : int64_t(s32(b, f.offset));
    EXPECT_EQ(got, f.value) << f.name;
  }
  // The palette starts right after the two headers, at 54: entry i holds i in each of its first
  // three bytes and zero in the fourth.
  for (int i = 0; i < 256; ++i) {
    const auto* entry = reinterpret_cast<const uint8_t*>(b.constData() + 54 + 4 * i);
    ASSERT_EQ(entry[0], i);
    ASSERT_EQ(entry[1], i);
    ASSERT_EQ(entry[2], i);
    ASSERT_EQ(entry[3], 0);
  }
  // The pixel bytes follow the palette exactly as the array holds them, padding included, with no
  // reordering of rows.
  EXPECT_EQ(QByteArray(b.constData() + 1078, stride * height),
            QByteArray(reinterpret_cast<const char*>(pixels.data()), stride * height));
}

// Supplies appPath and the op recorder of message boxes that the file tests below rely on.
class BitmapFileTest : public ShellFixture {};

TEST_F(BitmapFileTest, SavesTheSameBytesAsItLaysOut) {
  const PixelArray pixels = pattern(130, 4);
  const QString path = appPath("saved.bmp");
  ASSERT_TRUE(BMPSaveArrayToBMPFile(130, 4, pixels, path));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The saved file must equal the in-memory layout byte for byte, and saving shows no box.
  EXPECT_EQ(f.readAll(), bmpFileBytes(130, 4, pixels));
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(BitmapFileTest, RefusesAnArraySmallerThanItsDimensions) {
  // 100 bytes fall far short of the 132 * 4 = 528 the dimensions need; the save refuses with one
  // box and leaves no file behind.
  PixelArray pixels(100, 0);
  EXPECT_FALSE(BMPSaveArrayToBMPFile(130, 4, pixels, appPath("short.bmp")));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("BMPSaveArrayToBMPFile"));
  EXPECT_FALSE(QFile::exists(appPath("short.bmp")));
}

TEST(BitmapReader, RoundTripsWithAndWithoutRowPadding) {
  // 128 needs no row padding, 130 needs 2 bytes per row and 131 needs 1.
  for (int width : {128, 130, 131}) {
    SCOPED_TRACE(width);
    const PixelArray pixels = pattern(width, 37);
    // Passing 0 for both sizes asks for the file's own size, which the reader writes back into w
    // and h.
    int w = 0, h = 0;
    PixelArray read;
    const BitmapRead r = bmpReadArray(bmpFileBytes(width, 37, pixels), w, h, read);
    ASSERT_EQ(r.Status, BitmapReadStatus::Read) << r.Problem.toStdString();
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, 37);
    // Every byte of every row, padding included (zero on both sides).
    EXPECT_EQ(read, pixels);
  }
}

// The indices of an exact halving: 0, 2, 4 and so on, count of them.
std::vector<int> everySecond(int count) {
  std::vector<int> v;
  for (int i = 0; i < count; ++i) v.push_back(2 * i);
  return v;
}

// Each pixel of the array is taken from the file's column and row at the
// exact ratio of the sizes, counted from the bottom-left; a file as wide as
// asked gives whole rows.
TEST(BitmapReader, SubsamplesAtTheExactRatioOfEachSide) {
  struct Case {
    const char* name;
    int fileWidth, fileHeight, width, height;
    std::vector<int> fileColumns, fileRows;  // of each array column and row
  };
  // Each expected index is floor(i * file size / asked size): for 5 columns read as 3, 0, 5/3 and
  // 10/3 give 0, 1 and 3; for 6 rows read as 4, 0, 1.5, 3 and 4.5 give 0, 1, 3 and 4.
  const Case cases[] = {
      {"twice as large", 262, 200, 131, 100, everySecond(131), everySecond(100)},
      {"columns at a non-whole ratio", 5, 2, 3, 2, {0, 1, 3}, {0, 1}},
      {"rows only, as wide as asked", 9, 6, 9, 4, {0, 1, 2, 3, 4, 5, 6, 7, 8}, {0, 1, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PixelArray file = pattern(c.fileWidth, c.fileHeight);
    const size_t fileStride = size_t(BMPAlignToDword(c.fileWidth));
    const size_t stride = size_t(BMPAlignToDword(c.width));
    int w = c.width, h = c.height;
    PixelArray read;
    ASSERT_EQ(bmpReadArray(bmpFileBytes(c.fileWidth, c.fileHeight, file), w, h, read).Status,
              BitmapReadStatus::Read);
    // The result is laid out with the asked width's stride, not the file's.
    ASSERT_EQ(read.size(), stride * size_t(c.height));
    for (int r = 0; r < h; ++r) {
      for (int col = 0; col < w; ++col) {
        // The source byte is found with the file's own stride, since file rows are padded to the
        // file's width.
        const size_t from =
            size_t(c.fileRows[size_t(r)]) * fileStride + size_t(c.fileColumns[size_t(col)]);
        ASSERT_EQ(read[size_t(r) * stride + size_t(col)], file[from]) << r << "," << col;
      }
      // The row's padding stays zero.
      for (size_t pad = size_t(w); pad < stride; ++pad)
        ASSERT_EQ(read[size_t(r) * stride + pad], 0);
    }
  }
}

// 400 rows read at 256: a rounded step of 2 would ask for row 511; the exact
// ratio stays inside the file and ends on its row 398.
TEST(BitmapReader, ANonWholeRatioStaysInsideTheFile) {
  // A width of 4 needs no padding, so row r starts at byte r * 4; only the first byte of each row
  // is marked.
  PixelArray file(size_t(4) * 400, 0);
  // The modulus keeps each marker within a byte.
  for (int r = 0; r < 400; ++r) file[size_t(r * 4)] = uint8_t(r % 251);
  int w = 4, h = 256;
  PixelArray read;
  ASSERT_EQ(bmpReadArray(bmpFileBytes(4, 400, file), w, h, read).Status, BitmapReadStatus::Read);
  // The last array row, 255, maps to file row floor(255 * 400 / 256) = 398, whose marker is 398 %
  // 251 = 147.
  EXPECT_EQ(read[size_t(255 * 4)], uint8_t(398 % 251));
  // Array row 0 comes from file row 0, whose marker is 0.
  EXPECT_EQ(read[0], 0);
}

TEST(BitmapReader, ReadsTopDownRowsAndHonoursThePixelOffset) {
  // A width of 6 pads to a stride of 8.
  const int width = 6, height = 5, stride = 8;
  const PixelArray pixels = pattern(width, height);
  QByteArray b = bmpFileBytes(width, height, pixels);
  // Top-down: the rows in the other order and a negative height.
  QByteArray flipped = b.left(1078);
  // Rows are appended from the last stored one down to the first, after the unchanged 1078 bytes
  // of header and palette.
  for (int r = height - 1; r >= 0; --r) flipped += b.mid(1078 + r * stride, stride);
  put32(flipped, 22, -height);
  // A palette of 16 colours and 20 bytes of slack: the pixels start elsewhere.
  QByteArray moved = b.left(54) + QByteArray(16 * 4 + 20, '\x7f') + b.mid(1078);
  // 54 + 64 + 20 = 138, so the reader must seek by this field rather than assume 1078.
  put32(moved, 10, 54 + 16 * 4 + 20);
  put32(moved, 46, 16);
  for (const QByteArray& file : {flipped, moved}) {
    int w = 0, h = 0;
    PixelArray read;
    const BitmapRead r = bmpReadArray(file, w, h, read);
    ASSERT_EQ(r.Status, BitmapReadStatus::Read) << r.Problem.toStdString();
    // Both variants must give back the original array, so a negative height has its rows put back
    // in bottom-up order.
    EXPECT_EQ(read, pixels);
  }
}

TEST(BitmapReader, RefusesWhatItCannotReadWithoutReadingOutside) {
  // Each case copies this valid 8 x 8 file and changes one field or cuts it short.
  const QByteArray good = bmpFileBytes(8, 8, pattern(8, 8));
  const auto with = [&](const std::function<void(QByteArray&)>& change) {
    QByteArray b = good;
    change(b);
    return b;
  };
  struct Case {
    const char* name;
    QByteArray bytes;
    int width, height;  // asked
    const char* problem;
  };
  // Asking 0 x 0 takes the file's own size, so only the file's faults trigger; the last two cases
  // ask for more than the file holds. The truncated file ends one 8-byte row short, and INT32_MIN
  // as a height cannot be negated into a row count.
  const Case cases[] = {
      {"24-bit", with([](QByteArray& b) { put16(b, 28, 24); }), 0, 0,
       "the bitmap has 24 bits per pixel; only 8-bit bitmaps are read"},
      {"compressed", with([](QByteArray& b) { put32(b, 30, 1); }), 0, 0,
       "the bitmap is compressed"},
      {"truncated", good.left(1078 + 8 * 7), 0, 0, "the bitmap is truncated"},
      {"offset past the end", with([](QByteArray& b) { put32(b, 10, 0x7fffffff); }), 0, 0,
       "the bitmap is truncated"},
      {"offset inside the header", with([](QByteArray& b) { put32(b, 10, 20); }), 0, 0,
       "the bitmap's pixel offset lies inside its header"},
      {"zero width", with([](QByteArray& b) { put32(b, 18, 0); }), 0, 0,
       "the bitmap's size (0 x 8) is out of range"},
      {"absurd width", with([](QByteArray& b) { put32(b, 18, 100000000); }), 0, 0,
       "the bitmap's size (100000000 x 8) is out of range"},
      {"absurd top-down height", with([](QByteArray& b) { put32(b, 22, INT32_MIN); }), 0, 0,
       "the bitmap's size (8 x -2147483648) is out of range"},
      {"core header", with([](QByteArray& b) { put32(b, 14, 12); }), 0, 0,
       "the bitmap header is not one this program reads"},
      {"not a bitmap", with([](QByteArray& b) { b[0] = 'X'; }), 0, 0, "the file is not a bitmap"},
      {"a few bytes", good.left(20), 0, 0, "the file is too short for a bitmap header"},
      {"narrower than asked", good, 16, 8, "Demo image file width too small"},
      {"lower than asked", good, 8, 16, "Demo image file height too small"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int w = c.width, h = c.height;
    PixelArray read;
    const BitmapRead r = bmpReadArray(c.bytes, w, h, read);
    EXPECT_EQ(r.Status, BitmapReadStatus::Refused);
    // Problem holds the bare text; the file loader wraps a file refusal with the file's path, as
    // the last test shows.
    EXPECT_EQ(r.Problem, QString::fromLatin1(c.problem));
  }
}

TEST(BitmapReader, ACancelAfterARowEndsTheRead) {
  int rows = 0;
  int w = 0, h = 0;
  PixelArray read;
  const BitmapRead r =
      bmpReadArray(bmpFileBytes(8, 8, pattern(8, 8)), w, h, read, [&rows] { return ++rows < 3; });
  EXPECT_EQ(r.Status, BitmapReadStatus::Cancelled);
  EXPECT_EQ(rows, 3);
}

TEST_F(BitmapFileTest, AFileRefusalNamesTheFileAndASizeRefusalKeepsItsText) {
  const QString path = appPath("deep.bmp");
  QByteArray b = bmpFileBytes(8, 8, pattern(8, 8));
  // Patching the depth to 24 gives a file refusal, whose box text wraps Problem with the file's
  // path.
  put16(b, 28, 24);
  writeFile(path, b);
  int w = 0, h = 0;
  PixelArray read;
  EXPECT_FALSE(BMPLoadArrayFromBMPFile(w, h, read, path));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("BMPLoadArrayFromBMPFile"));
  EXPECT_EQ(op.boxes[0].text,
            QStringLiteral("The bitmap file ") + path +
                QStringLiteral(" cannot be read: the bitmap has 24 bits per pixel; only 8-bit "
                               "bitmaps are read"));

  op.boxes.clear();
  // A valid 8 x 8 file asked for as 16 x 16 fails the size check, and that text is shown without
  // the path wrapper.
  writeFile(path, bmpFileBytes(8, 8, pattern(8, 8)));
  w = 16;
  h = 16;
  EXPECT_FALSE(BMPLoadArrayFromBMPFile(w, h, read, path));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].text, QStringLiteral("Demo image file width too small"));

  op.boxes.clear();
  runFlags().CancelFlag = true;  // a cancel is silent
  // 8 x 8 passes the size check, so only the cancel flag stops the load.
  w = h = 8;
  EXPECT_FALSE(BMPLoadArrayFromBMPFile(w, h, read, path));
  EXPECT_TRUE(op.boxes.empty());
}

}  // namespace
}  // namespace zalto::test
