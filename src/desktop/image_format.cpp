/*
 * Tells an image's format from its leading bytes alone, checking the PNG, JPEG, GIF and WebP
 * signatures in turn. Input that matches none of them, or is shorter than a signature, gives
 * nothing.
 */
#include "desktop/image_codecs.hpp"

namespace corvane::thumbnails {

std::optional<ImageFormat> sniff_image_format(std::string_view bytes) {
  if (bytes.starts_with(std::string_view("\x89PNG\r\n\x1a\n", 8))) return ImageFormat::Png;
  if (bytes.starts_with("\xFF\xD8\xFF")) return ImageFormat::Jpeg;
  if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) return ImageFormat::Gif;
  // "WEBP" sits at offsets 8 to 11 after the RIFF size, so the size check keeps substr in range.
  if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP") return ImageFormat::WebP;
  return std::nullopt;
}

}  // namespace corvane::thumbnails
