/*
 * Builds small image files in memory for tests by driving libpng, libjpeg, giflib, libwebp and
 * zlib directly. Each encoder either writes into a std::string through a callback or fills a
 * buffer it allocates, which is copied into a string and then freed. make_png_claiming instead
 * assembles PNG chunks by hand with put_u32 and put_chunk, so its header can claim a size its data
 * does not hold. solid builds the uniform pixel buffers the other makers take as samples.
 */
#include "support/image_fixtures.hpp"

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <webp/encode.h>
#include <webp/mux.h>
#include <zlib.h>

#include <cstdio>
#include <stdexcept>

namespace corvane::test {
namespace {

// libpng's write callback: the io pointer is the string given to png_set_write_fn, so every block
// the encoder emits is appended to it.
void append_to_string(png_structp png, png_bytep data, std::size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}
// Output goes to memory, so there is nothing to flush.
void no_flush(png_structp) {}

// Writes big-endian, as PNG stores lengths and CRCs; for example, 0x01020304 pushes the bytes 01
// 02 03 04.
void put_u32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// A chunk is the data length, then the type and data, then a CRC over the type and data but not
// the length. That is why body joins the two; IEND, for example, gives length 0, "IEND" and the
// CRC of those four letters.
void put_chunk(std::string& out, const char* type, const std::string& data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  out += body;
  put_u32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

// giflib's output function: UserData is the string passed to EGifOpen, and returning length
// reports every byte as written.
int gif_to_string(GifFileType* gif, const GifByteType* data, int length) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
  return length;
}

}  // namespace

// For example, solid(2, 1, {255, 0, 0}) gives 6 bytes; the pixel count is taken in size_t before
// multiplying.
std::vector<unsigned char> solid(std::uint32_t width, std::uint32_t height, const std::vector<unsigned char>& pixel) {
  std::vector<unsigned char> out;
  out.reserve(std::size_t(width) * height * pixel.size());
  for (std::size_t i = 0; i < std::size_t(width) * height; ++i) out.insert(out.end(), pixel.begin(), pixel.end());
  return out;
}

std::string make_png(const PngSpec& spec) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng jumps back here on any later encoder error, which then surfaces as an exception.
  if (setjmp(png_jmpbuf(png))) throw std::runtime_error("png fixture failed");
  png_set_write_fn(png, &out, append_to_string, no_flush);
  png_set_compression_level(png, spec.compression);
  png_set_IHDR(png, info, spec.width, spec.height, spec.bit_depth, spec.colour_type,
               spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Each palette entry is an RGB triple, hence the count size / 3.
  if (!spec.palette.empty())
    png_set_PLTE(png, info, reinterpret_cast<png_const_colorp>(spec.palette.data()), int(spec.palette.size() / 3));
  if (!spec.alpha.empty()) png_set_tRNS(png, info, spec.alpha.data(), int(spec.alpha.size()), nullptr);
  png_write_info(png, info);
  // libpng derives the row width from the width, depth and colour type; spec.rows must be packed
  // at exactly that width, e.g. 9 bytes for 3 RGB8 pixels.
  const std::size_t row_bytes = png_get_rowbytes(png, info);
  std::vector<png_bytep> rows(spec.height);
  for (std::uint32_t y = 0; y < spec.height; ++y)
    rows[y] = const_cast<png_bytep>(spec.rows.data() + row_bytes * y);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::string make_png_claiming(std::uint32_t width, std::uint32_t height) {
  // PNG signature.
  std::string out("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  put_u32(header, width);
  put_u32(header, height);
  // Bit depth 8 and colour type 6, then the compression, filter and interlace bytes.
  header += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, no interlace
  put_chunk(out, "IHDR", header);
  // One filter byte plus one RGBA pixel: a single row of a 1-pixel image, whatever width and
  // height the header claims.
  const unsigned char row[5] = {0, 0, 0, 0, 0};
  unsigned char packed[64];
  // compress shrinks packed_size to the compressed length actually written.
  uLongf packed_size = sizeof packed;
  compress(packed, &packed_size, row, sizeof row);
  put_chunk(out, "IDAT", std::string(reinterpret_cast<const char*>(packed), packed_size));
  put_chunk(out, "IEND", "");
  return out;
}

std::string make_jpeg(const JpegSpec& spec) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = spec.width;
  info.image_height = spec.height;
  info.input_components = spec.components;
  info.in_color_space = spec.components == 1 ? JCS_GRAYSCALE : spec.components == 4 ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, spec.quality, TRUE);
  if (spec.progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  const std::size_t stride = std::size_t(spec.width) * spec.components;
  // jpeg_write_scanlines advances next_scanline, so each pass picks the next row at stride times
  // that index.
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(spec.samples.data() + stride * info.next_scanline);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // jpeg_mem_dest allocated the buffer; it is copied out, then released with free.
  std::string out(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return out;
}

std::string make_gif(int screen_width, int screen_height, const std::vector<unsigned char>& palette,
                     const std::vector<GifFrame>& frames) {
  std::string out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, gif_to_string, &error);
  if (!gif) throw std::runtime_error("gif fixture failed");
  EGifSetGifVersion(gif, true);
  const int count = int(palette.size() / 3);
  ColorMapObject* map = GifMakeMapObject(count, reinterpret_cast<const GifColorType*>(palette.data()));
  // The smallest depth with 2^depth >= count: 4 colours give 2, 5 give 3.
  int depth = 1;
  while ((1 << depth) < count) ++depth;
  EGifPutScreenDesc(gif, screen_width, screen_height, depth, 0, map);
  for (const auto& frame : frames) {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    control.DelayTime = 10;
    // The default -1 means no transparent index.
    control.TransparentColor = frame.transparent;
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&control, extension);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension);
    EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, false, nullptr);
    // Indices are row-major, frame.width entries per row.
    for (int y = 0; y < frame.height; ++y)
      EGifPutLine(gif, const_cast<GifPixelType*>(frame.indices.data() + std::size_t(y) * frame.width), frame.width);
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

std::string make_webp(int width, int height, int channels, const std::vector<unsigned char>& samples, bool lossless,
                      float quality) {
  std::uint8_t* output = nullptr;
  std::size_t size = 0;
  const int stride = width * channels;
  // Stride is bytes per row, width times channels; the encoders return 0 on failure.
  if (channels == 4)
    size = lossless ? WebPEncodeLosslessRGBA(samples.data(), width, height, stride, &output)
                    : WebPEncodeRGBA(samples.data(), width, height, stride, quality, &output);
  else
    size = lossless ? WebPEncodeLosslessRGB(samples.data(), width, height, stride, &output)
                    : WebPEncodeRGB(samples.data(), width, height, stride, quality, &output);
  if (!size) throw std::runtime_error("webp fixture failed");
  std::string out(reinterpret_cast<const char*>(output), size);
  WebPFree(output);
  return out;
}

std::string make_animated_webp(int width, int height, const std::vector<std::vector<unsigned char>>& frames) {
  WebPAnimEncoderOptions options;
  WebPAnimEncoderOptionsInit(&options);
  WebPAnimEncoder* encoder = WebPAnimEncoderNew(width, height, &options);
  WebPConfig config;
  WebPConfigInit(&config);
  config.lossless = 1;
  // Timestamps are in milliseconds: frames start at 0, 100, 200 and so on.
  int timestamp = 0;
  for (const auto& samples : frames) {
    WebPPicture picture;
    WebPPictureInit(&picture);
    picture.width = width;
    picture.height = height;
    picture.use_argb = 1;
    WebPPictureImportRGBA(&picture, samples.data(), width * 4);
    WebPAnimEncoderAdd(encoder, &picture, timestamp, &config);
    WebPPictureFree(&picture);
    timestamp += 100;
  }
  // A null picture ends the stream, giving the last frame its 100 ms; three frames end at 300.
  WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
  WebPData data;
  WebPDataInit(&data);
  if (!WebPAnimEncoderAssemble(encoder, &data)) throw std::runtime_error("animated webp fixture failed");
  std::string out(reinterpret_cast<const char*>(data.bytes), data.size);
  WebPDataClear(&data);
  WebPAnimEncoderDelete(encoder);
  return out;
}

}  // namespace corvane::test
