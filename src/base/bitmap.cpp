/*
 * Writes and reads uncompressed 8-bit grey bitmaps held as padded, bottom-up pixel arrays.
 * bmpFileBytes builds the whole file in memory, and BMPSaveArrayToBMPFile checks the sizes before
 * handing it to the atomic writer. bmpReadArray checks every header field against the byte count
 * before touching pixels, then samples rows and columns down to the size asked.
 * BMPLoadArrayFromBMPFile caps the file size and reads the file whole. It then runs the reader
 * with an event pump and cancel check after each row, and turns a refusal into a warning box.
 */
#include "base/bitmap.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/eventpump.h"
#include "base/failure.h"
#include "base/filewriter.h"
#include "base/runflags.h"
#include "base/seams.h"

namespace zalto {

namespace {

constexpr int FileHeaderSize = 14;
constexpr int InfoHeaderSize = 40;
constexpr int PaletteSize = 256 * 4;
constexpr int PixelOffset = FileHeaderSize + InfoHeaderSize + PaletteSize;  // 1078

uint16_t u16(const QByteArray& b, int at) { return qFromLittleEndian<quint16>(b.constData() + at); }
uint32_t u32(const QByteArray& b, int at) { return qFromLittleEndian<quint32>(b.constData() + at); }
int32_t s32(const QByteArray& b, int at) { return qFromLittleEndian<qint32>(b.constData() + at); }

// The limits are 1 to 16384 inclusive. Taking int64 lets a file's raw 32-bit values be checked
// before any narrowing.
bool sane(int64_t dimension) { return dimension >= 1 && dimension <= BitmapMaxDimension; }

BitmapRead refused(const QString& problem) { return {BitmapReadStatus::Refused, problem}; }

}  // namespace

int BMPBytesPerLine(int width, int bits) {
  switch (bits) {
    case 1:
      // Eight pixels per byte, rounded up, so a width of 10 needs 2 bytes.
      return (width + 7) / 8;
    case 2:
      return (width + 3) / 4;
    case 4:
      return (width + 1) / 2;
    case 8:
      return width;
    case 24:
      return width * 3;
    default:
      return 0;
  }
}

// For example 5 becomes 8, 8 stays 8 and 9 becomes 12.
int BMPAlignToDword(int n) { return (n + 3) / 4 * 4; }

void BMPDimensionByteArray(int width, int height, PixelArray& array) {
  // Width 5 and height 3 give 8-byte rows, so 24 zero bytes.
  array.assign(size_t(BMPAlignToDword(BMPBytesPerLine(width, 8))) * size_t(height), 0);
}

QByteArray bmpFileBytes(int width, int height, const PixelArray& array) {
  const int stride = BMPAlignToDword(BMPBytesPerLine(width, 8));
  const qsizetype pixelBytes = qsizetype(stride) * height;
  QByteArray out(PixelOffset + pixelBytes, '\0');
  char* h = out.data();
  qToLittleEndian<quint16>(19778, h + 0);  // "BM"
  // The file size is the pixel bytes plus the 1078 header and palette bytes.
  qToLittleEndian<quint32>(quint32(pixelBytes + PixelOffset), h + 2);
  qToLittleEndian<quint16>(0, h + 6);
  qToLittleEndian<quint16>(0, h + 8);
  qToLittleEndian<quint32>(PixelOffset, h + 10);
  qToLittleEndian<quint32>(InfoHeaderSize, h + 14);
  qToLittleEndian<qint32>(width, h + 18);
  // A positive height marks the rows bottom-up, matching the array's bottom-line-first layout.
  qToLittleEndian<qint32>(height, h + 22);
  qToLittleEndian<quint16>(1, h + 26);
  qToLittleEndian<quint16>(8, h + 28);
  qToLittleEndian<quint32>(0, h + 30);
  qToLittleEndian<quint32>(quint32(pixelBytes), h + 34);
  qToLittleEndian<qint32>(1024, h + 38);
  qToLittleEndian<qint32>(1024, h + 42);
  qToLittleEndian<quint32>(0, h + 46);
  qToLittleEndian<quint32>(0, h + 50);
  // Each palette entry has blue, green and red all equal to its index, so pixel value i shows as
  // grey level i.
  for (int i = 0; i < 256; ++i) {
    char* entry = h + FileHeaderSize + InfoHeaderSize + 4 * i;
    entry[0] = entry[1] = entry[2] = char(i);
    entry[3] = 0;
  }
  // Only as many bytes as the array holds are copied; a short array leaves the rest of the pixel
  // block zero.
  const qsizetype available = std::min<qsizetype>(pixelBytes, qsizetype(array.size()));
  if (available > 0) std::memcpy(h + PixelOffset, array.data(), size_t(available));
  return out;
}

bool BMPSaveArrayToBMPFile(int width, int height, const PixelArray& array, const QString& path) {
  const QString title = QStringLiteral("BMPSaveArrayToBMPFile");
  if (!sane(width) || !sane(height))
    return failError(QStringLiteral("Image dimensions out of range"), title);
  // BMPAlignToDword(width) equals the aligned 8-bit line length, since an 8-bit line is width
  // bytes.
  if (array.size() < size_t(BMPAlignToDword(width)) * size_t(height))
    return failError(QStringLiteral("Image array is smaller than its dimensions"), title);
  if (const std::optional<Error> error =
          writeFileAtomically(path, bmpFileBytes(width, height, array)))
    return failError(
        QStringLiteral("Unable to write ") + path + QStringLiteral(": ") + error->description,
        title);
  return true;
}

BitmapRead bmpReadArray(const QByteArray& bytes, int& width, int& height, PixelArray& array,
                        const std::function<bool()>& rowDone) {
  // Header fields are read at offsets up to 34, and the information header ends at 54, so shorter
  // input is refused before any read.
  if (bytes.size() < FileHeaderSize + InfoHeaderSize)
    return refused(QStringLiteral("the file is too short for a bitmap header"));
  if (u16(bytes, 0) != 19778) return refused(QStringLiteral("the file is not a bitmap"));
  const uint32_t headerSize = u32(bytes, 14);
  // Capping headerSize at the bytes after the file header keeps the later offset check from
  // accepting a header that runs past the data.
  if (headerSize < InfoHeaderSize || headerSize > uint32_t(bytes.size() - FileHeaderSize))
    return refused(QStringLiteral("the bitmap header is not one this program reads"));
  const int64_t fileWidth = s32(bytes, 18);
  // The 64-bit height lets even the most negative 32-bit height be negated without overflow.
  const int64_t rawHeight = s32(bytes, 22);
  const bool topDown = rawHeight < 0;
  const int64_t fileHeight = topDown ? -rawHeight : rawHeight;
  const int bits = u16(bytes, 28);
  if (bits != 8)
    return refused(
        QStringLiteral("the bitmap has %1 bits per pixel; only 8-bit bitmaps are read").arg(bits));
  if (u32(bytes, 30) != 0) return refused(QStringLiteral("the bitmap is compressed"));
  if (u16(bytes, 26) != 1) return refused(QStringLiteral("the bitmap has more than one plane"));
  if (!sane(fileWidth) || !sane(fileHeight))
    return refused(QStringLiteral("the bitmap's size (%1 x %2) is out of range")
                       .arg(fileWidth)
                       .arg(rawHeight));
  const int64_t stride = BMPAlignToDword(int(fileWidth));
  const int64_t offset = u32(bytes, 10);
  if (offset < FileHeaderSize + int64_t(headerSize))
    return refused(QStringLiteral("the bitmap's pixel offset lies inside its header"));
  // The product is done in 64 bits, so the check cannot wrap. It guarantees every row read below,
  // at fileRow * stride, lies inside bytes.
  if (offset + stride * fileHeight > int64_t(bytes.size()))
    return refused(QStringLiteral("the bitmap is truncated"));

  // Zero for both asks for the file's own size; any other pair is kept and checked.
  if (width == 0 && height == 0) {
    width = int(fileWidth);
    height = int(fileHeight);
  }
  if (width < 1 || height < 1 || width > BitmapMaxDimension || height > BitmapMaxDimension)
    return refused(
        QStringLiteral("the size asked (%1 x %2) is out of range").arg(width).arg(height));
  // A file may be larger than the size asked, but never smaller; the reader only samples down.
  if (fileWidth < width) return refused(QStringLiteral("Demo image file width too small"));
  if (fileHeight < height) return refused(QStringLiteral("Demo image file height too small"));

  BMPDimensionByteArray(width, height, array);
  const size_t outStride = size_t(BMPAlignToDword(width));
  const auto* pixels = reinterpret_cast<const uint8_t*>(bytes.constData() + offset);
  // Column j of the array comes from file column j * fileWidth / width; the
  // columns are worked out once, and a file of the width asked is copied row
  // by row.
  const bool sameWidth = fileWidth == width;
  std::vector<int32_t> fileColumn;
  if (!sameWidth) {
    fileColumn.resize(size_t(width));
    // For a file 200 wide read at 100, array column j takes file column 2j.
    for (int j = 0; j < width; ++j) fileColumn[size_t(j)] = int32_t(int64_t(j) * fileWidth / width);
  }
  for (int i = 0; i < height; ++i) {
    // Row i counted from the bottom; a top-down file holds the bottom row last.
    const int64_t fromBottom = int64_t(i) * fileHeight / height;
    // In a top-down file of 4 rows, bottom row 0 is file row 3.
    const int64_t fileRow = topDown ? fileHeight - 1 - fromBottom : fromBottom;
    const uint8_t* in = pixels + fileRow * stride;
    uint8_t* out = array.data() + size_t(i) * outStride;
    if (sameWidth)
      std::memcpy(out, in, size_t(width));
    else
      for (int j = 0; j < width; ++j) out[j] = in[fileColumn[size_t(j)]];
    // After a cancel the array keeps the rows already copied, and the rest stay zero.
    if (rowDone && !rowDone()) return {BitmapReadStatus::Cancelled, QString()};
  }
  return {BitmapReadStatus::Read, QString()};
}

bool BMPLoadArrayFromBMPFile(int& width, int& height, PixelArray& array, const QString& path) {
  const QString title = QStringLiteral("BMPLoadArrayFromBMPFile");
  QFile file(path);
  // Nothing larger than the largest picture read is read into memory.
  constexpr qint64 largest = qint64(BitmapMaxDimension) * BitmapMaxDimension + PixelOffset + 65536;
  if (!file.open(QIODevice::ReadOnly))
    return failWarning(QStringLiteral("Unable to open the bitmap file ") + path +
                           QStringLiteral(": ") + file.errorString(),
                       title);
  if (file.size() > largest)
    return failWarning(QStringLiteral("The bitmap file ") + path +
                           QStringLiteral(" cannot be read: the file is too large"),
                       title);
  const QByteArray bytes = file.readAll();
  file.close();
  // The callback lets window events run after each row and stops the read once CancelFlag is set.
  const BitmapRead read = bmpReadArray(bytes, width, height, array, [] {
    thePump().processEvents();
    return !runFlags().CancelFlag;
  });
  switch (read.Status) {
    case BitmapReadStatus::Read:
      return true;
    case BitmapReadStatus::Cancelled:
      return false;
    case BitmapReadStatus::Refused:
      break;
  }
  // The two size checks for the simulated image keep their own wording, without the file name.
  if (read.Problem.startsWith(QStringLiteral("Demo image file")))
    return failWarning(read.Problem, title);
  return failWarning(QStringLiteral("The bitmap file ") + QFileInfo(path).absoluteFilePath() +
                         QStringLiteral(" cannot be read: ") + read.Problem,
                     title);
}

}  // namespace zalto
