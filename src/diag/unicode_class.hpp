#pragma once
// Character classes the redactors test, on Unicode scalar values, from ICU.
#include <string>
#include <string_view>

namespace corvane::diag {

// Alphabetic, a number (general category Nd, Nl or No), or "_".
bool is_word_char(char32_t c);
// The Unicode White_Space set.
bool is_whitespace(char32_t c);

inline bool is_ascii_letter(char32_t c) { return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'); }
inline bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
inline bool is_ascii_alnum(char32_t c) { return is_ascii_letter(c) || is_ascii_digit(c); }
inline bool is_ascii_upper(char32_t c) { return c >= U'A' && c <= U'Z'; }

// Full Unicode lower-casing (root locale) of valid UTF-8 text.
std::string to_lower_full(std::string_view utf8);

}  // namespace corvane::diag
