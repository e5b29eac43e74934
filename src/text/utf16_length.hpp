#pragma once
// The UTF-16 length of UTF-8 text, for stores whose limits are counted in
// UTF-16 code units, and decoding one character at a time.
#include <cstddef>
#include <optional>
#include <string_view>

namespace corvane::text {

// The number of UTF-16 code units of the text (a character above U+FFFF
// counts 2); nothing when the bytes are not strict UTF-8 (no overlong forms,
// no surrogates, nothing above U+10FFFF).
std::optional<std::size_t> utf16_length(std::string_view bytes);

// The code point starting at `pos` and its length in bytes, for valid UTF-8;
// nothing at an invalid sequence.
struct DecodedChar {
  char32_t code_point;
  std::size_t length;
};
std::optional<DecodedChar> next_code_point(std::string_view bytes, std::size_t pos);

}  // namespace corvane::text
