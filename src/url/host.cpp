/*
 * Turns URL host text into a Host and back. parse_host sends bracketed text to the IPv6 parser,
 * opaque hosts to parse_opaque_host, and everything else to parse_domain. parse_domain
 * percent-decodes the text, maps it to ASCII, rejects forbidden characters, and then reads it as
 * IPv4 when its last label is a number. Host::serialize writes the stored form for each kind.
 */
#include "url/host.hpp"

#include "url/idna.hpp"
#include "url/ipv4.hpp"
#include "url/percent_encode.hpp"
#include "text/utf8.hpp"

namespace corvane::url {
namespace {

bool is_forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':':
    case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_code_point(unsigned char c) {
  // Domains add the C0 controls, "%" and DEL to the forbidden host characters.
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

std::expected<Host, std::string_view> parse_opaque_host(std::string_view input) {
  for (const char c : input) {
    if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) {
      // The check runs on the raw text before encoding, so a forbidden character is refused rather
      // than escaped.
      return std::unexpected("the host holds a character that is not allowed");
    }
  }
  Host host;
  host.kind = input.empty() ? HostKind::Empty : HostKind::Opaque;
  // The C0Control set leaves all printable ASCII alone, including "%", so existing escapes in an
  // opaque host pass through unchanged.
  host.name = percent_encode(input, EncodeSet::C0Control);
  return host;
}

std::expected<Host, std::string_view> parse_domain(std::string_view input) {
  // Decoding comes first, so "%41" is seen as "A" by the ASCII mapping and by the
  // forbidden-character check.
  const std::string domain = corvane::text::utf8_lossy(percent_decode(input));
  auto ascii = domain_to_ascii(domain);
  // An empty ASCII result, such as from an empty input, is refused here.
  if (!ascii || ascii->empty()) return std::unexpected("the domain name is not valid");
  for (const char c : *ascii) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) {
      return std::unexpected("the host holds a character that is not allowed");
    }
  }
  Host host;
  // The IPv4 test comes after the forbidden-character check. A domain like "example.123" counts as
  // an address, and it is then refused because "example" is not a number.
  if (ends_in_a_number(*ascii)) {
    const auto address = parse_ipv4(*ascii);
    if (!address) return std::unexpected(address.error());
    host.kind = HostKind::IPv4;
    host.ipv4 = *address;
    return host;
  }
  host.kind = HostKind::Domain;
  host.name = std::move(*ascii);
  return host;
}

}  // namespace

std::string Host::serialize() const {
  switch (kind) {
    case HostKind::IPv4:
      return serialize_ipv4(ipv4);
    case HostKind::IPv6:
      return "[" + serialize_ipv6(ipv6) + "]";
    case HostKind::Domain:
    case HostKind::Opaque:
      return name;
    case HostKind::None:
    case HostKind::Empty:
      return {};
  }
  // This line is reached only for a kind value outside the enumerators.
  return {};
}

std::expected<Host, std::string_view> parse_host(std::string_view input, bool opaque) {
  if (input.starts_with('[')) {
    if (!input.ends_with(']') || input.size() < 2) return std::unexpected("the IPv6 address is not closed");
    // The brackets are stripped, so "[::1]" passes "::1" to the parser and "[]" passes empty text.
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::unexpected(address.error());
    Host host;
    host.kind = HostKind::IPv6;
    host.ipv6 = *address;
    return host;
  }
  if (opaque) return parse_opaque_host(input);
  return parse_domain(input);
}

}  // namespace corvane::url
