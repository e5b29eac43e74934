// libjpeg reports errors through error_exit, which longjmps here; the functions
// that call it are C style, with nothing that has a destructor alive across setjmp.
#include <cstdio>
#include <csetjmp>
#include <cstring>

#include <jpeglib.h>

#include "desktop/image_codecs.hpp"

namespace corvane::thumbnails {
namespace {

// 64 MiB, given to libjpeg as the limit on its own working memory.
constexpr long kWorkingMemoryLimit = 64L << 20;

struct JpegFailure {
  jpeg_error_mgr manager;  // first, so the library's pointer is this struct's
  std::jmp_buf jump;
};

// Never returns: control resumes at the setjmp in read_jpeg_into, which then returns 0.
void jump_out(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1); }
// Keeps libjpeg from printing its messages.
void say_nothing(j_common_ptr) {}
// Level -1 is corrupt data (a truncated file among them), which libjpeg would
// otherwise paper over with grey rows: refused like any other error.
void refuse_corrupt_data(j_common_ptr info, int level) {
  if (level < 0) jump_out(info);
}

// Both buffers come from malloc and live outside read_jpeg_into, so that decode_jpeg_c can free
// them even after a longjmp.
struct JpegOutput {
  unsigned char* pixels;
  unsigned char* row;  // one CMYK row before its conversion
};

// Adobe writes CMYK and YCCK inverted (255 is no ink); plain CMYK stores ink.
void cmyk_row_to_rgb(const unsigned char* cmyk, unsigned char* rgb, JDIMENSION width, bool inverted) {
  for (JDIMENSION x = 0; x < width; ++x) {
    unsigned c = cmyk[4 * x], m = cmyk[4 * x + 1], y = cmyk[4 * x + 2], k = cmyk[4 * x + 3];
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    // Each channel is multiplied by the inverted black and rounded, e.g. c = 0 and k = 0 on plain
    // CMYK become 255 and 255, and (255·255 + 127) / 255 gives 255.
    rgb[3 * x] = static_cast<unsigned char>((c * k + 127) / 255);
    rgb[3 * x + 1] = static_cast<unsigned char>((m * k + 127) / 255);
    rgb[3 * x + 2] = static_cast<unsigned char>((y * k + 127) / 255);
  }
}

// Returns 1 with out's dimensions filled in, or 0 on any failure. The pixel buffer stays in output
// for the caller to adopt or free.
int read_jpeg_into(jpeg_decompress_struct* info, JpegFailure* failure, const unsigned char* data, std::size_t size,
                   JpegOutput* output, RawImage* out) {
  // setjmp returns 0 when it is first called; after a longjmp from libjpeg, it returns nonzero and
  // the decode gives up.
  if (setjmp(failure->jump)) return 0;
  jpeg_create_decompress(info);
  info->mem->max_memory_to_use = kWorkingMemoryLimit;
  jpeg_mem_src(info, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK) return 0;
  if (!image_allowed(info->image_width, info->image_height, 1, 1)) return 0;

  // CMYK and YCCK are decoded as CMYK and converted to 3-channel RGB row by row.
  const bool four_channel = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
  if (four_channel)
    info->out_color_space = JCS_CMYK;
  else if (info->jpeg_color_space == JCS_GRAYSCALE)
    info->out_color_space = JCS_GRAYSCALE;
  else
    info->out_color_space = JCS_RGB;
  jpeg_start_decompress(info);

  const JDIMENSION width = info->output_width;
  const JDIMENSION height = info->output_height;
  const int channels = four_channel ? 3 : info->output_components;
  if (!image_allowed(width, height, static_cast<std::uint64_t>(channels), 1)) return 0;
  const std::size_t row_bytes = std::size_t(width) * std::size_t(channels);
  output->pixels = static_cast<unsigned char*>(std::malloc(row_bytes * height));
  if (!output->pixels) return 0;
  if (four_channel) {
    output->row = static_cast<unsigned char*>(std::malloc(std::size_t(width) * 4));
    if (!output->row) return 0;
  }
  // The Adobe marker selects the inverted reading in cmyk_row_to_rgb.
  const bool inverted = info->saw_Adobe_marker;
  while (info->output_scanline < height) {
    unsigned char* target = output->pixels + row_bytes * info->output_scanline;
    JSAMPROW row = four_channel ? output->row : target;
    if (jpeg_read_scanlines(info, &row, 1) != 1) return 0;
    if (four_channel) cmyk_row_to_rgb(output->row, target, width, inverted);
  }
  jpeg_finish_decompress(info);

  out->width = width;
  out->height = height;
  out->channels = channels;
  out->depth = 8;
  return 1;
}

// The error handlers are set before read_jpeg_into runs. Whatever happened, the decompressor is
// destroyed and the scratch row freed; the pixels are freed on failure and handed to out on
// success.
int decode_jpeg_c(const unsigned char* data, std::size_t size, RawImage* out) {
  jpeg_decompress_struct info;
  JpegFailure failure;
  std::memset(&info, 0, sizeof info);
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = jump_out;
  failure.manager.output_message = say_nothing;
  failure.manager.emit_message = refuse_corrupt_data;
  JpegOutput output = {nullptr, nullptr};
  const int ok = read_jpeg_into(&info, &failure, data, size, &output, out);
  jpeg_destroy_decompress(&info);
  std::free(output.row);
  if (!ok) {
    std::free(output.pixels);
    return 0;
  }
  out->pixels = output.pixels;
  return 1;
}

}  // namespace

// On success the malloc'd pixels in raw go to adopt_raw_image.
std::optional<RasterImage> decode_jpeg(std::string_view bytes) {
  RawImage raw{};
  if (!decode_jpeg_c(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &raw)) return std::nullopt;
  return adopt_raw_image(raw);
}

}  // namespace corvane::thumbnails
