// libpng reports errors by longjmp, so the functions that call it are written in
// C style: plain structs and pointers only, nothing with a destructor alive
// across setjmp. The C++ wrappers at the end own the results.
#include <png.h>

#include <cstdio>
#include <cstring>

#include "desktop/image_codecs.hpp"

namespace corvane::thumbnails {
namespace {

// Caps each single allocation libpng makes while reading chunks at 8 MiB (8 << 20 bytes).
constexpr png_alloc_size_t kChunkAllocationLimit = 8u << 20;

// Holds the input span and the read position for the read callback. It also holds the two buffers
// read_png_into allocates, so decode_png_c can still free them after a longjmp has skipped the
// rest of read_png_into.
struct PngReader {
  const unsigned char* data;
  std::size_t size;
  std::size_t offset;
  unsigned char* pixels;
  png_bytep* rows;
};

// Refuses to read past the end of the input: png_error longjmps through fail_silently back to the
// setjmp in read_png_into. Because offset never passes size, the subtraction cannot wrap.
void read_from_memory(png_structp png, png_bytep out, std::size_t length) {
  auto* reader = static_cast<PngReader*>(png_get_io_ptr(png));
  if (length > reader->size - reader->offset) png_error(png, "truncated");
  std::memcpy(out, reader->data + reader->offset, length);
  reader->offset += length;
}

// Errors carry no message out; a failed decode is only a 0 result, which becomes std::nullopt.
void fail_silently(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void ignore_warning(png_structp, png_const_charp) {}

// PNG stores 16-bit samples big-endian, and RawImage holds native uint16s, so both the reader and
// the writer ask for png_set_swap only on a little-endian host.
bool little_endian() {
  const std::uint16_t probe = 1;
  unsigned char first;
  std::memcpy(&first, &probe, 1);
  return first == 1;
}

// Everything between setjmp and its longjmp; the caller frees what `reader` holds.
int read_png_into(png_structp png, png_infop info, PngReader* reader, RawImage* out) {
  // A nonzero return means a libpng error jumped back here; whatever was allocated by then is in
  // `reader`.
  if (setjmp(png_jmpbuf(png))) return 0;
  // Wider or taller images are refused in the header, before any pixel memory is asked for.
  png_set_user_limits(png, kMaxSide, kMaxSide);
  png_set_chunk_malloc_max(png, kChunkAllocationLimit);
  png_set_read_fn(png, reader, read_from_memory);
  png_read_info(png, info);

  const png_byte colour = png_get_color_type(png, info);
  const png_byte bits = png_get_bit_depth(png, info);
  // Palette images become RGB, grey below 8 bits becomes 8-bit, and a tRNS chunk becomes an alpha
  // channel. The result is 1 to 4 channels at 8 or 16 bits.
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colour == PNG_COLOR_TYPE_GRAY && bits < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (bits == 16 && little_endian()) png_set_swap(png);
  // Interlace handling makes png_read_image return the final rows. png_read_update_info makes the
  // getters below report the layout after these transforms.
  png_set_interlace_handling(png);
  png_read_update_info(png, info);

  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int channels = png_get_channels(png, info);
  const int depth = png_get_bit_depth(png, info);
  if (depth != 8 && depth != 16) return 0;
  const std::size_t sample = depth == 16 ? 2 : 1;
  if (!image_allowed(width, height, static_cast<std::uint64_t>(channels), sample)) return 0;
  const std::size_t row_bytes = std::size_t(width) * std::size_t(channels) * sample;
  // The buffer stride must match libpng's row length. For example, 100 RGBA pixels at 8 bits give
  // 100 × 4 × 1 = 400 bytes.
  if (png_get_rowbytes(png, info) != row_bytes) return 0;

  // Allocated only after image_allowed, so at most 64 MiB. Both pointers are stored in `reader`
  // before png_read_image can longjmp.
  reader->pixels = static_cast<unsigned char*>(std::malloc(row_bytes * height));
  reader->rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
  if (!reader->pixels || !reader->rows) return 0;
  // Each row pointer points into the single contiguous pixel buffer.
  for (png_uint_32 y = 0; y < height; ++y) reader->rows[y] = reader->pixels + row_bytes * y;
  png_read_image(png, reader->rows);

  // `out` is filled only on success; the pixels are handed over by decode_png_c.
  out->width = width;
  out->height = height;
  out->channels = channels;
  out->depth = depth;
  return 1;
}

// Creates the read structures and runs the guarded read. It then destroys the structures and frees
// the row pointers in every case. The pixels are freed on failure and handed to `out` on success.
int decode_png_c(const unsigned char* data, std::size_t size, RawImage* out) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, fail_silently, ignore_warning);
  if (!png) return 0;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return 0;
  }
  // The null buffers let the frees below run even when the failure came before any allocation.
  PngReader reader = {data, size, 0, nullptr, nullptr};
  const int ok = read_png_into(png, info, &reader, out);
  png_destroy_read_struct(&png, &info, nullptr);
  std::free(reader.rows);
  if (!ok) {
    std::free(reader.pixels);
    return 0;
  }
  out->pixels = reader.pixels;
  return 1;
}

// Holds the growing output buffer, the row pointers and the message record_error copies in. The
// caller frees `bytes` whether or not encoding succeeded.
struct PngWriter {
  unsigned char* bytes;
  std::size_t size;
  std::size_t capacity;
  png_bytep* rows;
  char error[256];
};

// Grows by doubling from 64 KiB until the chunk fits. For example, with capacity 0, size 0 and
// length 100,000, the capacity goes 65,536 then 131,072.
void write_to_memory(png_structp png, png_bytep data, std::size_t length) {
  auto* writer = static_cast<PngWriter*>(png_get_io_ptr(png));
  if (length > writer->capacity - writer->size) {
    std::size_t capacity = writer->capacity ? writer->capacity : 65536;
    while (capacity - writer->size < length) capacity *= 2;
    auto* grown = static_cast<unsigned char*>(std::realloc(writer->bytes, capacity));
    // On failure the old buffer stays in writer->bytes for the caller to free.
    if (!grown) png_error(png, "out of memory");
    writer->bytes = grown;
    writer->capacity = capacity;
  }
  std::memcpy(writer->bytes + writer->size, data, length);
  writer->size += length;
}

// Output goes to memory, so there is nothing to flush.
void flush_nothing(png_structp) {}

// snprintf truncates the message to 255 characters plus the terminator, then control jumps back to
// write_png_from's setjmp.
void record_error(png_structp png, png_const_charp message) {
  auto* writer = static_cast<PngWriter*>(png_get_error_ptr(png));
  std::snprintf(writer->error, sizeof writer->error, "%s", message ? message : "PNG encoding failed");
  png_longjmp(png, 1);
}

int write_png_from(png_structp png, png_infop info, const RawImage* image, PngWriter* writer) {
  if (setjmp(png_jmpbuf(png))) return 0;
  // Indexed by channel count: 1 grey, 2 grey+alpha, 3 RGB, 4 RGBA. Index 0 is never used because
  // the count is checked first.
  static const int kColourTypes[] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                     PNG_COLOR_TYPE_RGBA};
  if (image->channels < 1 || image->channels > 4) png_error(png, "unsupported channel count");
  png_set_write_fn(png, writer, write_to_memory, flush_nothing);
  png_set_compression_level(png, 6);
  png_set_IHDR(png, info, image->width, image->height, image->depth, kColourTypes[image->channels],
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Set after png_write_info, so only the sample rows are swapped into big-endian order.
  if (image->depth == 16 && little_endian()) png_set_swap(png);
  const std::size_t row_bytes = std::size_t(image->width) * std::size_t(image->channels) * (image->depth == 16 ? 2 : 1);
  // Kept in `writer` so encode_png_c frees it even after a longjmp.
  writer->rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * image->height));
  if (!writer->rows) png_error(png, "out of memory");
  for (std::uint32_t y = 0; y < image->height; ++y) writer->rows[y] = image->pixels + row_bytes * y;
  png_write_image(png, writer->rows);
  png_write_end(png, nullptr);
  return 1;
}

// Creates the write structures, runs the guarded write, then releases the structures and the row
// pointers. The encoded bytes stay in `writer` for the caller.
int encode_png_c(const RawImage* image, PngWriter* writer) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, writer, record_error, ignore_warning);
  if (!png) {
    std::snprintf(writer->error, sizeof writer->error, "%s", "PNG encoder could not be created");
    return 0;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    std::snprintf(writer->error, sizeof writer->error, "%s", "PNG encoder could not be created");
    return 0;
  }
  const int ok = write_png_from(png, info, image, writer);
  png_destroy_write_struct(&png, &info);
  std::free(writer->rows);
  // Reset so that nothing later frees the row pointers twice.
  writer->rows = nullptr;
  return ok;
}

}  // namespace

// The zero-initialised RawImage is filled only on success and then adopted, so the pixel buffer
// gets exactly one owner.
std::optional<RasterImage> decode_png(std::string_view bytes) {
  RawImage raw{};
  if (!decode_png_c(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &raw)) return std::nullopt;
  return adopt_raw_image(raw);
}

std::expected<std::string, std::string> encode_png(const RasterImage& image) {
  // Borrows the image's pixels without taking ownership; the RasterImage still owns them.
  RawImage raw{image.width, image.height, image.channels, image.depth, image.pixels.get()};
  PngWriter writer{};
  const int ok = encode_png_c(&raw, &writer);
  // Takes the output buffer on both paths, so it is freed on failure too.
  std::unique_ptr<unsigned char, FreeBytes> owned(writer.bytes);
  // Falls back to a fixed sentence when no message was recorded.
  if (!ok) return std::unexpected(std::string(writer.error[0] ? writer.error : "PNG encoding failed"));
  return std::string(reinterpret_cast<const char*>(owned.get()), writer.size);
}

}  // namespace corvane::thumbnails
