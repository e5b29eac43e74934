#pragma once
// The thumbnail's image codecs. Each decoder refuses anything beyond 4,096 pixels a
// side or a 64 MiB pixel buffer before allocating it; any decoding error gives
// nothing. Colour types out: PNG keeps grey, grey+alpha, RGB or RGBA at 8 or 16
// bits; JPEG gives grey or RGB; GIF gives RGBA (the first image); WebP gives RGB,
// or RGBA when it has alpha or is animated (the first frame).
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/raster_image.hpp"

namespace corvane::thumbnails {

enum class ImageFormat { Png, Jpeg, Gif, WebP };

// The format by its signature, never by a header or a link.
std::optional<ImageFormat> sniff_image_format(std::string_view bytes);

std::optional<RasterImage> decode_png(std::string_view bytes);
std::optional<RasterImage> decode_jpeg(std::string_view bytes);
std::optional<RasterImage> decode_gif(std::string_view bytes);
std::optional<RasterImage> decode_webp(std::string_view bytes);

// PNG of the image in its own colour type, zlib level 6; the error is libpng's text.
std::expected<std::string, std::string> encode_png(const RasterImage& image);

}  // namespace corvane::thumbnails
