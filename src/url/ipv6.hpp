#pragma once
// IPv6 hosts: the text between the brackets, with "::" compression and an embedded
// dotted IPv4 tail, and the canonical serialisation (lower-case hex, longest zero run
// of two or more pieces compressed).
#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace corvane::url {

using Ipv6Address = std::array<std::uint16_t, 8>;

// Parses the text inside "[" and "]"; the error is the reason text.
std::expected<Ipv6Address, std::string_view> parse_ipv6(std::string_view text);

// Serialises without the brackets.
std::string serialize_ipv6(const Ipv6Address& address);

}  // namespace corvane::url
