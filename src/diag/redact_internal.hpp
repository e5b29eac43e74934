#pragma once
// Shared pieces of the redactors that work on text already known to be valid UTF-8.
#include <string>
#include <string_view>

namespace corvane::diag {

// Home-directory replacement on valid UTF-8; an empty home leaves the text unchanged.
std::string replace_home_valid(std::string_view text, std::string_view home);

}  // namespace corvane::diag
