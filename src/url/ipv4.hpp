#pragma once
// IPv4 hosts in every form the URL Standard accepts: one to four parts, each decimal,
// octal (leading "0") or hexadecimal ("0x"), the last part filling the remaining bytes.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace corvane::url {

// Whether a domain's last label makes it an IPv4 address ("1.2.3.4", "0x7f", "example.123").
bool ends_in_a_number(std::string_view ascii_domain);

// Parses an ASCII domain that ends in a number; the error is the reason text.
std::expected<std::uint32_t, std::string_view> parse_ipv4(std::string_view ascii_domain);

std::string serialize_ipv4(std::uint32_t address);

}  // namespace corvane::url
