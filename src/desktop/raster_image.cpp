/*
 * Checks decode size limits, wraps a decoder's malloc'd pixel buffer in an owning RasterImage, and
 * allocates zeroed images after the same limit check.
 */
#include "desktop/raster_image.hpp"

namespace corvane::thumbnails {

bool image_allowed(std::uint64_t width, std::uint64_t height, std::uint64_t channels, std::uint64_t bytes_per_sample) {
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return false;
  // The product is computed in 64 bits. For example, 4096 × 4096 × 4 × 1 = 67,108,864 passes
  // exactly, while the same image at 16 bits is twice that and is refused.
  return width * height * channels * bytes_per_sample <= kMaxImageBytes;
}

RasterImage adopt_raw_image(const RawImage& raw) {
  RasterImage image;
  image.width = raw.width;
  image.height = raw.height;
  image.channels = raw.channels;
  image.depth = raw.depth;
  // The RasterImage now frees raw.pixels, so the caller must not free that pointer again.
  image.pixels.reset(raw.pixels);
  return image;
}

std::optional<RasterImage> allocate_image(std::uint32_t width, std::uint32_t height, int channels, int depth) {
  const std::uint64_t sample = depth == 16 ? 2 : 1;
  if (!image_allowed(width, height, static_cast<std::uint64_t>(channels), sample)) return std::nullopt;
  RasterImage image;
  image.width = width;
  image.height = height;
  image.channels = channels;
  image.depth = depth;
  // calloc gives the zeroed buffer; an allocation failure becomes std::nullopt.
  image.pixels.reset(static_cast<unsigned char*>(std::calloc(image.byte_size(), 1)));
  if (!image.pixels) return std::nullopt;
  return image;
}

}  // namespace corvane::thumbnails
