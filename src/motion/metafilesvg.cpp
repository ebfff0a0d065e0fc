#include "motion/metafilesvg.h"

#include <libwmf/api.h>
#include <libwmf/svg.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zalto {

namespace {

const char* errorText(wmf_error_t e) {
  switch (e) {
    case wmf_E_InsMem:
      return "not enough memory";
    case wmf_E_BadFile:
      return "not a metafile";
    case wmf_E_BadFormat:
      return "a damaged metafile";
    case wmf_E_EOF:
      return "a metafile that ends early";
    case wmf_E_DeviceError:
      return "a drawing error";
    case wmf_E_Glitch:
    case wmf_E_Assert:
    case wmf_E_UserExit:
    default:
      return "a metafile that cannot be drawn";
  }
}

// The library allocates the largest record and the object table from the
// header's own fields before it reads a record; a header that claims a
// record larger than the whole file is refused here instead.
bool headerIsPlausible(const unsigned char* bytes, std::size_t size) {
  const auto u16 = [bytes](std::size_t at) {
    return unsigned(bytes[at]) | unsigned(bytes[at + 1]) << 8;
  };
  const auto u32 = [&u16](std::size_t at) {
    return static_cast<unsigned long>(u16(at)) | static_cast<unsigned long>(u16(at + 2)) << 16;
  };
  constexpr unsigned long PlaceableKey = 0x9AC6CDD7ul;
  constexpr std::size_t PlaceableBytes = 22;
  constexpr std::size_t HeaderBytes = 18;
  const std::size_t header = size >= 4 && u32(0) == PlaceableKey ? PlaceableBytes : 0;
  if (size < header + HeaderBytes) return false;
  const unsigned long maxRecordWords = u32(header + 12);
  // The smallest record is 3 words (the end record); none exceeds the file.
  return maxRecordWords >= 3 && maxRecordWords <= (size - header) / 2;
}

// The API handle, destroyed on every way out.
struct Api {
  wmfAPI* api = nullptr;
  ~Api() {
    if (api) wmf_api_destroy(api);
  }
};

}  // namespace

MetafileSvg metafileToSvg(const unsigned char* bytes, std::size_t size) {
  MetafileSvg out;
  // Two records' worth of header at least; libwmf reads the rest itself.
  if (bytes == nullptr || size < 18 || size > 0x7fffffff) {
    out.error = "not a metafile";
    return out;
  }
  if (!headerIsPlausible(bytes, size)) {
    out.error = errorText(wmf_E_BadFormat);
    return out;
  }
  try {
    Api h;
    wmfAPI_Options options{};
    options.function = wmf_svg_function;
    // Records the SVG device cannot draw are skipped, not fatal; the library
    // writes nothing to the terminal.
    const unsigned long flags =
        WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    wmf_error_t e = wmf_api_create(&h.api, flags, &options);
    if (e != wmf_E_None) {
      out.error = errorText(e);
      return out;
    }
    // libwmf reads through a non-const pointer but never writes.
    std::vector<unsigned char> copy(bytes, bytes + size);
    e = wmf_mem_open(h.api, copy.data(), long(copy.size()));
    if (e != wmf_E_None) {
      out.error = errorText(e);
      return out;
    }
    wmfD_Rect drawn{};
    e = wmf_scan(h.api, 0, &drawn);
    if (e != wmf_E_None) {
      out.error = errorText(e);
      return out;
    }

    // The frame in the library's device units: a placeable picture's device
    // space starts at its window origin, one point to 72 metafile units per
    // inch; without a placeable header the drawing is its own frame.
    wmfD_Rect frame = drawn;
    const wmfPlaceableMetaHeader& ph = h.api->PlaceableMetaHeader;
    if (h.api->File && h.api->File->placeable && ph.Inch != 0) {
      const double width = std::fabs(double(ph.Right) - double(ph.Left)) * 72.0 / ph.Inch;
      const double height = std::fabs(double(ph.Bottom) - double(ph.Top)) * 72.0 / ph.Inch;
      if (width > 0.0 && height > 0.0) {
        frame.TL.x = 0.0f;
        frame.TL.y = 0.0f;
        frame.BR.x = float(width);
        frame.BR.y = float(height);
      }
    }
    const double fw = double(frame.BR.x) - double(frame.TL.x);
    const double fh = double(frame.BR.y) - double(frame.TL.y);
    if (!(fw > 0.0) || !(fh > 0.0) || !std::isfinite(fw) || !std::isfinite(fh)) {
      out.error = "a metafile that draws nothing";
      return out;
    }

    wmf_svg_t* svg = WMF_SVG_GetData(h.api);
    svg->bbox = frame;
    // The SVG's own size only fixes its aspect: 1,000 on the longer side.
    const double scale = 1000.0 / std::max(fw, fh);
    svg->width = std::max(1u, unsigned(std::lround(fw * scale)));
    svg->height = std::max(1u, unsigned(std::lround(fh * scale)));
    svg->out = wmf_stream_create(h.api, nullptr);
    if (svg->out == nullptr) {
      out.error = errorText(wmf_E_InsMem);
      return out;
    }
    e = wmf_play(h.api, 0, &frame);
    char* text = nullptr;
    unsigned long length = 0;
    wmf_stream_destroy(h.api, svg->out, &text, &length);
    svg->out = nullptr;
    if (e != wmf_E_None || text == nullptr) {
      out.error = errorText(e == wmf_E_None ? wmf_E_Glitch : e);
      return out;
    }
    out.svg.assign(text, length);
    out.ok = true;
  } catch (...) {
    out = MetafileSvg{};
    out.error = errorText(wmf_E_InsMem);
  }
  return out;
}

}  // namespace zalto
