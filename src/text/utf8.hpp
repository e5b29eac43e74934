#pragma once
// UTF-8 checks for text that arrives as raw bytes (arguments, environment, file names).
#include <string>
#include <string_view>

namespace corvane::text {

bool is_valid_utf8(std::string_view bytes);

// Replaces every ill-formed sequence by U+FFFD (one per maximal ill-formed subpart).
std::string utf8_lossy(std::string_view bytes);

}  // namespace corvane::text
