#pragma once
// UTF-8 helpers for the URL code: text from outside may hold invalid sequences,
// which become U+FFFD exactly as a browser turns bad input into a scalar value string.
#include <string>
#include <string_view>

namespace corvane::url {

// Copies the text, replacing each maximal invalid UTF-8 subpart by U+FFFD (EF BF BD).
std::string to_valid_utf8(std::string_view text);

bool is_ascii(std::string_view text);

}  // namespace corvane::url
