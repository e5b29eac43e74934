#pragma once
// The UTF-16 length of UTF-8 text, for stores whose limits are counted in
// UTF-16 code units.
#include <cstddef>
#include <optional>
#include <string_view>

namespace corvane::text {

// The number of UTF-16 code units of the text (a character above U+FFFF
// counts 2); nothing when the bytes are not valid UTF-8.
std::optional<std::size_t> utf16_length(std::string_view bytes);

}  // namespace corvane::text
