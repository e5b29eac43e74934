#pragma once
// The special schemes and their default ports.
#include <cstdint>
#include <optional>
#include <string_view>

namespace corvane::url {

bool is_special_scheme(std::string_view scheme);

// 80 for http and ws, 443 for https and wss, 21 for ftp; none for file and the rest.
std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace corvane::url
