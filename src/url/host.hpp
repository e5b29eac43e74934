#pragma once
// The host of a URL and the host parser.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "url/ipv6.hpp"

namespace corvane::url {

// None: the URL has no host at all (mailto:x). Empty: a host that is the empty
// string (file:///x, sc:///x).
enum class HostKind { None, Domain, IPv4, IPv6, Opaque, Empty };

struct Host {
  HostKind kind = HostKind::Empty;
  std::string name;  // the ASCII domain or the percent-encoded opaque host
  std::uint32_t ipv4 = 0;
  Ipv6Address ipv6{};

  // "example.com", "127.0.0.1", "[::1]", the opaque text, or "".
  std::string serialize() const;
};

// Parses a host as it appears in a URL (percent escapes and non-ASCII allowed).
// Special schemes take domains and IP addresses (`opaque` false); other schemes take
// opaque hosts and IPv6 addresses. The error is the reason text.
std::expected<Host, std::string_view> parse_host(std::string_view input, bool opaque);

}  // namespace corvane::url
