#pragma once
// Percent-encoding of query values in addresses this program builds itself
// (sign-in and broker authorisation pages).
#include <string>
#include <string_view>

namespace corvane::net {

// A-Z, a-z, 0-9 and "-" "." "_" "~" stay; every other byte becomes "%" and two
// upper-case hex digits.
std::string percent_encode(std::string_view bytes);

}  // namespace corvane::net
