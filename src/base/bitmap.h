#pragma once
// 8-bit grey bitmaps: the writer of the pixel arrays the image interface
// fills, and the reader the simulated image interface samples its picture
// with.
//
// A pixel array holds height rows of BMPAlignToDword(width) bytes, the
// bottom line of the picture first, exactly as the pixel block of the file.
//
// The writer lays the file out byte for byte: "BM", the file size, two
// reserved zeros, the pixel offset 1078, a 40-byte information header (the
// width, a positive height, 1 plane, 8 bits, no compression, the image
// size, 1024 x 1024 resolution, 0 colours used and important), a grey
// palette of 256 entries (i, i, i, 0) and the pixel array unchanged.
//
// The reader trusts nothing in the file: it accepts every uncompressed
// 8-bit bitmap (any header of 40 bytes or more, any palette size, any
// pixel offset, bottom-up or top-down rows, any width with its padded rows)
// and refuses everything else with a message naming the file. It never
// reads outside the bytes it was given.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace zalto {

using PixelArray = std::vector<uint8_t>;

// The largest width or height either side accepts.
inline constexpr int BitmapMaxDimension = 16384;

// Bytes of one unpadded line at 1, 2, 4, 8 or 24 bits per pixel; 0 for other depths.
int BMPBytesPerLine(int width, int bits);
// n rounded up to a multiple of 4.
int BMPAlignToDword(int n);
// Sizes array to height rows of the aligned 8-bit line length, all zero.
void BMPDimensionByteArray(int width, int height, PixelArray& array);

// The whole file for a width x height array (which must hold at least
// height aligned rows).
QByteArray bmpFileBytes(int width, int height, const PixelArray& array);
// Writes (replaces) path with bmpFileBytes; the error box titled
// "BMPSaveArrayToBMPFile" on a bad array or a write error.
[[nodiscard]] bool BMPSaveArrayToBMPFile(int width, int height, const PixelArray& array,
                                         const QString& path);

enum class BitmapReadStatus { Read, Refused, Cancelled };
struct BitmapRead {
  BitmapReadStatus Status = BitmapReadStatus::Refused;
  QString Problem;  // why the file was refused, without the file name
};

// Reads a bitmap held in bytes into array at width x height, taking every
// pixel at the exact ratio of the file's size to the size asked (so a file
// twice as large gives every second pixel of every second row). With width
// and height both 0 they become the file's own size. rowDone runs after
// each row and cancels the read by returning false.
BitmapRead bmpReadArray(const QByteArray& bytes, int& width, int& height, PixelArray& array,
                        const std::function<bool()>& rowDone = {});

// bmpReadArray over the file at path, with the window events processed
// after each row and CancelFlag ending the read. A refusal is a warning
// titled "BMPLoadArrayFromBMPFile" naming the file, except the two checks
// of the simulated image's size, whose texts are "Demo image file width
// too small" and "Demo image file height too small"; a cancel fails
// without a box.
[[nodiscard]] bool BMPLoadArrayFromBMPFile(int& width, int& height, PixelArray& array,
                                           const QString& path);

}  // namespace zalto
