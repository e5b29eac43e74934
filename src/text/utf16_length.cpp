/*
 * Counts the UTF-16 code units of valid UTF-8 by decoding each scalar: one unit up to U+FFFF and
 * two above it. Example: "a" followed by U+1F600 gives 1 + 2 = 3.
 */
#include "text/utf16_length.hpp"

#include "text/utf8.hpp"

namespace corvane::text {

std::optional<std::size_t> utf16_length(std::string_view bytes) {
  if (!is_valid_utf8(bytes)) return std::nullopt;
  std::size_t units = 0;
  for (std::size_t pos = 0; pos < bytes.size();) {
    const DecodedScalar scalar = decode_utf8_at(bytes, pos);
    units += scalar.value > 0xFFFF ? 2 : 1;
    pos += scalar.length;
  }
  return units;
}

}  // namespace corvane::text
