#pragma once
// The thumbnail from a fetched body: recognised by its content, decoded within the
// limits, shrunk into the 480 x 480 box and encoded as PNG in its decoded colour
// type. Blocking: run it on the blocking pool.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace corvane::thumbnails {

inline constexpr const char* kNotSupportedImage = "That link is not a supported image.";

// PNG bytes, or "That link is not a supported image." (or the encoder's own text).
std::expected<std::string, std::string> decode_thumbnail(std::string_view body);

}  // namespace corvane::thumbnails
