#pragma once
#include <cstddef>
#include <expected>
#include <string>

namespace corvane::crypto {

// n bytes from the operating system's random source as 2n lower-case hex digits.
// A failing source is an error; there is no weaker fallback.
std::expected<std::string, std::string> random_hex(std::size_t bytes);

}  // namespace corvane::crypto
