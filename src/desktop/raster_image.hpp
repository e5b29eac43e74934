#pragma once
// A decoded picture as the thumbnail decoders hand it over: rows of interleaved
// samples, 8 bits (one byte) or 16 bits (one native-endian uint16) each, in one
// buffer the decoder allocated only after the size limits below allowed it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

namespace corvane::thumbnails {

inline constexpr std::uint32_t kMaxSide = 4096;
inline constexpr std::uint64_t kMaxImageBytes = 67'108'864;  // 64 MiB

// Whether a width x height image of that layout may be decoded: both sides 1 to
// 4,096 and its buffer at most 64 MiB.
bool image_allowed(std::uint64_t width, std::uint64_t height, std::uint64_t channels, std::uint64_t bytes_per_sample);

struct FreeBytes {
  void operator()(unsigned char* bytes) const { std::free(bytes); }
};

// What the C-style decoders fill: a malloc'd buffer, owned by the caller afterwards.
struct RawImage {
  std::uint32_t width;
  std::uint32_t height;
  int channels;  // 1 grey, 2 grey+alpha, 3 RGB, 4 RGBA
  int depth;     // 8 or 16
  unsigned char* pixels;
};

struct RasterImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int channels = 0;
  int depth = 8;
  std::unique_ptr<unsigned char, FreeBytes> pixels;

  std::size_t bytes_per_sample() const { return depth == 16 ? 2 : 1; }
  std::size_t row_bytes() const { return std::size_t(width) * std::size_t(channels) * bytes_per_sample(); }
  std::size_t byte_size() const { return row_bytes() * height; }
};

// Takes ownership of a filled RawImage.
RasterImage adopt_raw_image(const RawImage& raw);

// A zeroed buffer for width x height of that layout, or nothing when the limits refuse it.
std::optional<RasterImage> allocate_image(std::uint32_t width, std::uint32_t height, int channels, int depth);

}  // namespace corvane::thumbnails
