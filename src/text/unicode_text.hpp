#pragma once
// The one Unicode white-space table shared by everything that reads text from the
// research core (reply headers, the start-up handshake).
#include <string_view>
#include <vector>

namespace corvane::text {

// White space as Unicode defines it: U+0009-000D, U+0020, U+0085, U+00A0, U+1680,
// U+2000-200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_unicode_space(char32_t code_point);

// Both expect valid UTF-8; other bytes are never treated as white space.
std::string_view trim_unicode_space(std::string_view text);
std::vector<std::string_view> split_unicode_space(std::string_view text);

}  // namespace corvane::text
