/*
 * Sniffs the body's format and decodes it with the matching decoder. It shrinks the image by area
 * averaging only when it exceeds the thumbnail box, then encodes the result as PNG.
 */
#include "desktop/decode_thumbnail.hpp"

#include "desktop/area_average.hpp"
#include "desktop/image_codecs.hpp"

namespace corvane::thumbnails {

std::expected<std::string, std::string> decode_thumbnail(std::string_view body) {
  const auto format = sniff_image_format(body);
  if (!format) return std::unexpected(std::string(kNotSupportedImage));
  std::optional<RasterImage> image;
  switch (*format) {
    case ImageFormat::Png:
      image = decode_png(body);
      break;
    case ImageFormat::Jpeg:
      image = decode_jpeg(body);
      break;
    case ImageFormat::Gif:
      image = decode_gif(body);
      break;
    case ImageFormat::WebP:
      image = decode_webp(body);
      break;
  }
  // Unrecognised content, a failed decode and a failed shrink all give the same message.
  if (!image) return std::unexpected(std::string(kNotSupportedImage));

  const Size size = thumbnail_size({image->width, image->height});
  // An image already inside the box skips resampling and is re-encoded at its own size.
  if (size != Size{image->width, image->height}) {
    auto shrunk = area_average(*image, size);
    if (!shrunk) return std::unexpected(std::string(kNotSupportedImage));
    image = std::move(shrunk);
  }
  return encode_png(*image);
}

}  // namespace corvane::thumbnails
