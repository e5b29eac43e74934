// The first image of a GIF, composed onto a transparent RGBA canvas of the
// screen's size. Only the records up to that image are read; later frames are
// never decoded.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "desktop/image_codecs.hpp"

namespace corvane::thumbnails {
namespace {

// A read cursor over the caller's bytes. read_from_memory moves offset forward by at most what
// remains, so offset never passes size.
struct GifSource {
  const unsigned char* data;
  std::size_t size;
  std::size_t offset;
};

// giflib's input callback. A negative request is treated as zero, and near the end it hands over
// only the bytes that remain, returning that count.
int read_from_memory(GifFileType* gif, GifByteType* out, int length) {
  auto* source = static_cast<GifSource*>(gif->UserData);
  const std::size_t wanted = length > 0 ? static_cast<std::size_t>(length) : 0;
  const std::size_t given = std::min(wanted, source->size - source->offset);
  std::memcpy(out, source->data + source->offset, given);
  source->offset += given;
  return static_cast<int>(given);
}

// Lets the unique_ptr close the GIF on every return; the close error is ignored.
struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

// Reads the remaining sub-blocks of one extension until giflib returns a null block, so that the
// next record type is read at the right place.
bool skip_extension_blocks(GifFileType* gif, GifByteType* block) {
  while (block) {
    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
  }
  return true;
}

// Rows of an interlaced image arrive in four passes.
std::vector<int> row_order(int height, bool interlaced) {
  std::vector<int> order;
  order.reserve(static_cast<std::size_t>(height));
  if (!interlaced) {
    for (int y = 0; y < height; ++y) order.push_back(y);
    return order;
  }
  static constexpr int kStart[] = {0, 4, 2, 1};
  static constexpr int kStep[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int y = kStart[pass]; y < height; y += kStep[pass]) order.push_back(y);
  return order;
}

}  // namespace

// Reads records until the first image descriptor and keeps the transparency index from a graphics
// control extension seen on the way. It then draws that image's rows at the frame's offset onto
// the canvas.
std::optional<RasterImage> decode_gif(std::string_view bytes) {
  GifSource source{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 0};
  int error = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&source, read_from_memory, &error));
  if (!gif) return std::nullopt;
  if (gif->SWidth <= 0 || gif->SHeight <= 0) return std::nullopt;
  // A 4-channel, 8-bit canvas the size of the logical screen; allocate_image may refuse it, and
  // then nothing is decoded.
  auto canvas = allocate_image(static_cast<std::uint32_t>(gif->SWidth), static_cast<std::uint32_t>(gif->SHeight), 4, 8);
  if (!canvas) return std::nullopt;

  int transparent = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) return std::nullopt;
    if (record == TERMINATE_RECORD_TYPE) return std::nullopt;  // no image at all
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) return std::nullopt;
      // block[0] is the length of the extension data, which starts at block + 1.
      if (code == GRAPHICS_EXT_FUNC_CODE && block) {
        GraphicsControlBlock control{};
        if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) transparent = control.TransparentColor;
      }
      if (!skip_extension_blocks(gif.get(), block)) return std::nullopt;
      continue;
    }
    // Any other record type is skipped.
    if (record != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return std::nullopt;
    break;
  }

  const GifImageDesc& frame = gif->Image;
  // The frame counts against the same side limit as the screen.
  if (frame.Width <= 0 || frame.Height <= 0 || frame.Width > int(kMaxSide) || frame.Height > int(kMaxSide))
    return std::nullopt;
  // The frame's local colour table is preferred over the screen's global one; with neither,
  // decoding fails.
  const ColorMapObject* colours = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
  if (!colours || !colours->Colors) return std::nullopt;

  std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
  unsigned char* pixels = canvas->pixels.get();
  const std::size_t stride = canvas->row_bytes();
  // For an interlaced image of height 10, rows arrive in the order 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
  for (int y : row_order(frame.Height, frame.Interlace)) {
    // Each line is read before its position is checked, so rows and pixels that fall outside the
    // canvas still consume their data and the stream stays in step.
    if (DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR) return std::nullopt;
    const long canvas_y = long(frame.Top) + y;
    if (canvas_y < 0 || canvas_y >= long(canvas->height)) continue;
    for (int x = 0; x < frame.Width; ++x) {
      const long canvas_x = long(frame.Left) + x;
      if (canvas_x < 0 || canvas_x >= long(canvas->width)) continue;
      const int index = line[static_cast<std::size_t>(x)];
      // A transparent index leaves the canvas pixel untouched; with no graphics control extension,
      // transparent keeps NO_TRANSPARENT_COLOR.
      if (index == transparent) continue;
      unsigned char* out = pixels + stride * std::size_t(canvas_y) + 4 * std::size_t(canvas_x);
      if (index < colours->ColorCount) {
        out[0] = colours->Colors[index].Red;
        out[1] = colours->Colors[index].Green;
        out[2] = colours->Colors[index].Blue;
      }  // an index past the colour table is drawn black
      // Every drawn pixel is opaque.
      out[3] = 255;
    }
  }
  return canvas;
}

}  // namespace corvane::thumbnails
