#pragma once
// Trimming by the Unicode White_Space property (U+0009-000D, 0020, 0085, 00A0,
// 1680, 2000-200A, 2028, 2029, 202F, 205F, 3000), so a value pasted with a
// no-break space or an ideographic space compares like one typed without it.
#include <string_view>
#include <vector>

namespace corvane::text {

bool is_unicode_white_space(char32_t code_point);

// The text without white space at both ends. Bytes that are not valid UTF-8
// are never white space.
std::string_view trim_white_space(std::string_view text);

// The words of the text: the pieces between runs of white space, none empty.
std::vector<std::string_view> split_white_space_words(std::string_view text);

}  // namespace corvane::text
