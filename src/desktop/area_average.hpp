#pragma once
// Shrinking by area averaging: output pixel (X, Y) is the mean of the input
// rectangle [X·w/W, (X+1)·w/W) x [Y·h/H, (Y+1)·h/H), each input pixel weighted by
// its overlap. Channels are averaged straight (not premultiplied) in double
// precision and rounded half away from zero at the image's own depth.
#include <cstdint>
#include <optional>

#include "desktop/raster_image.hpp"

namespace corvane::thumbnails {

inline constexpr std::uint32_t kThumbnailBox = 480;

struct Size {
  std::uint32_t width;
  std::uint32_t height;
  bool operator==(const Size&) const = default;
};

// The size inside the 480 x 480 box, aspect kept: each side max(1, round(side × r)),
// r = min(480 / w, 480 / h). An image that already fits keeps its size.
Size thumbnail_size(Size source);

// The image shrunk to `target` (each side at most the source's); nothing when the
// buffer cannot be allocated.
std::optional<RasterImage> area_average(const RasterImage& source, Size target);

}  // namespace corvane::thumbnails
