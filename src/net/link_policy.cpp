/*
 * Turns text the user or the application wants to open into a link that may leave the program, or
 * into a refusal sentence. outbound_link checks in a fixed order: valid UTF-8, a parse of the
 * trimmed text, the scheme (http raised to https, only https and mailto kept), no credentials, a
 * host for https, and no local host. A mailto link then has its query filtered. The helpers decide
 * locality by host kind and rebuild the mailto query.
 */
#include "net/link_policy.hpp"

#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/address_v6.hpp>

#include <vector>

#include "net/address_policy.hpp"
#include "text/unicode_text.hpp"
#include "text/utf8.hpp"

namespace corvane::net {
namespace {

std::unexpected<std::string> refuse(std::string_view text) { return std::unexpected(std::string(text)); }

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Trailing dots are dropped first, so "localhost." and "printer.local.." count as local too.
bool is_local_domain(std::string_view name) {
  while (!name.empty() && name.back() == '.') name.remove_suffix(1);
  return name == "localhost" || ends_with(name, ".localhost") || ends_with(name, ".local");
}

bool host_is_local(const url::Host& host) {
  switch (host.kind) {
    case url::HostKind::Domain:
    case url::HostKind::Opaque:
      return is_local_domain(host.name);
    case url::HostKind::IPv4:
      return is_non_public_address(boost::asio::ip::address_v4(host.ipv4));
    case url::HostKind::IPv6: {
      // The parsed IPv6 host holds eight 16-bit pieces, and each goes high byte first, so 0x2001
      // becomes the bytes 0x20, 0x01.
      boost::asio::ip::address_v6::bytes_type bytes{};
      for (std::size_t i = 0; i < 8; ++i) {
        bytes[2 * i] = static_cast<unsigned char>(host.ipv6[i] >> 8);
        bytes[2 * i + 1] = static_cast<unsigned char>(host.ipv6[i] & 0xFF);
      }
      return is_non_public_address(boost::asio::ip::address_v6(bytes));
    }
    // A link without a host, such as most mailto links, is not local; an https link with an empty
    // host was refused before this is asked.
    case url::HostKind::None:
    case url::HostKind::Empty:
      return false;
  }
  return false;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Keeps the pieces whose key is cc, bcc, body or subject, as they were written;
// the key is compared without percent-decoding, so an escaped letter does not pass.
std::optional<std::string> filtered_mailto_query(const std::optional<std::string>& query) {
  const std::string_view text = query ? std::string_view(*query) : std::string_view();
  std::string kept;
  bool any = false;
  std::size_t start = 0;
  while (true) {
    const std::size_t amp = text.find('&', start);
    // With no further '&' the length is npos, so the piece runs to the end:
    // "subject=Hi&to=x&Body=y" keeps "subject=Hi&Body=y".
    const std::string_view piece = text.substr(start, amp == std::string_view::npos ? amp : amp - start);
    const std::string key = ascii_lower(piece.substr(0, piece.find('=')));
    if (key == "cc" || key == "bcc" || key == "body" || key == "subject") {
      if (any) kept += '&';
      kept += piece;
      any = true;
    }
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  // An absent or empty query, or one with no kept key, removes the query altogether.
  if (!any) return std::nullopt;
  return kept;
}

}  // namespace

std::expected<url::Url, std::string> outbound_link(std::string_view text) {
  // Trimming reads the text as UTF-8; anything else cannot be a link.
  if (!text::is_valid_utf8(text)) return refuse(kInvalidLinkText);
  auto parsed = url::parse(text::trim_unicode_space(text));
  if (!parsed) return refuse(kInvalidLinkText);
  url::Url link = std::move(*parsed);

  if (link.scheme() == "http") {
    if (!link.set_special_scheme("https")) return refuse(kCannotSecureText);
  } else if (link.scheme() != "https" && link.scheme() != "mailto") {
    return refuse(kSchemeRefusedText);
  }
  if (!link.username().empty() || !link.password().empty()) return refuse(kCredentialsText);
  const auto& host = link.host_record();
  if (link.scheme() == "https" && (!host || host->kind == url::HostKind::Empty)) return refuse(kNoHostText);
  if (host && host_is_local(*host)) return refuse(kLocalTargetText);
  if (link.scheme() == "mailto") link.set_query(filtered_mailto_query(link.query()));
  return link;
}

}  // namespace corvane::net
