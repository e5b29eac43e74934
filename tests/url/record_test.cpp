// What the components cannot show: the host's numeric address, the handling of bytes
// that are not UTF-8, and the reason a parse fails.
#include <gtest/gtest.h>

#include <string>

#include "url/form_urlencoded.hpp"
#include "url/url.hpp"

namespace corvane::url {
namespace {

// Each row gives the host's numeric form, and the field of the other kind is zero-initialised, so
// an IPv4 row also expects ipv6 to be all zero and an IPv6 row expects ipv4 to be zero.
TEST(UrlRecord, IpAddressesAreExposedAsNumbers) {
  const struct {
    const char* input;
    HostKind kind;
    std::uint32_t ipv4;
    Ipv6Address ipv6;
  } rows[] = {
      {"https://2130706433/", HostKind::IPv4, 0x7F000001, {}},
      {"https://0x7f.1/", HostKind::IPv4, 0x7F000001, {}},
      {"http://192.168.0.255/", HostKind::IPv4, 0xC0A800FF, {}},
      {"http://0/", HostKind::IPv4, 0, {}},
      {"http://[::1]/", HostKind::IPv6, 0, {0, 0, 0, 0, 0, 0, 0, 1}},
      {"http://[fe80::a:b]/", HostKind::IPv6, 0, {0xFE80, 0, 0, 0, 0, 0, 0xA, 0xB}},
      {"http://[::ffff:10.0.0.1]/", HostKind::IPv6, 0, {0, 0, 0, 0, 0, 0xFFFF, 0x0A00, 0x0001}},
  };
  // 0x7f.1 reads as 0x7F followed by a last part of 1 that fills the remaining three bytes, so it
  // gives 0x7F000001, the same as 2130706433.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.input);
    const auto url = parse(row.input);
    ASSERT_TRUE(url.has_value());
    // An ASSERT ends the whole test, so host_record() is only read on rows whose kind matched.
    ASSERT_EQ(url->host_kind(), row.kind);
    EXPECT_EQ(url->host_record()->ipv4, row.ipv4);
    EXPECT_EQ(url->host_record()->ipv6, row.ipv6);
  }
}

// Each invalid byte sequence becomes U+FFFD and is then percent-encoded as %EF%BF%BD. In the first
// row, \xED\xA0\x80 gives three replacements, one per byte, while the cut-off \xF0\x9F\x92 in the
// last row gives only one.
TEST(UrlRecord, InvalidUtf8CountsAsReplacementCharacter) {
  const struct {
    std::string input;
    const char* href;  // nullptr: the parse fails
  } rows[] = {
      {"http://x/a\xFF" "b?\xC3#\xED\xA0\x80", "http://x/a%EF%BF%BDb?%EF%BF%BD#%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
      {"sc://h\xFE/", "sc://h%EF%BF%BD/"},
      {"http://h\xFE/", nullptr},       // U+FFFD is no valid domain character
      {"http://h%FE/", nullptr},        // nor when it comes from a percent escape
      {"mailto:\xF0\x9F\x92", "mailto:%EF%BF%BD"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.input);
    const auto url = parse(row.input);
    if (row.href == nullptr) {
      EXPECT_FALSE(url.has_value());
    } else {
      // The streamed reason is evaluated only when the assertion fails, which is when url holds an
      // error.
      ASSERT_TRUE(url.has_value()) << url.error().reason;
      EXPECT_EQ(url->href(), row.href);
    }
  }
  // The form parser and serialiser replace invalid bytes the same way: a lone \xC3, and the
  // cut-off \xE2\x82, each become a single U+FFFD.
  EXPECT_EQ(parse_form("a\xFF=\xC3"), (FormPairs{{"a\xEF\xBF\xBD", "\xEF\xBF\xBD"}}));
  EXPECT_EQ(serialize_form({{"\xFF", "\xE2\x82"}}), "%EF%BF%BD=%EF%BF%BD");
}

// Reasons are compared as exact strings, so rewording a parser message means updating this table.
TEST(UrlRecord, FailuresSayWhy) {
  const struct {
    const char* input;
    const char* reason;
  } rows[] = {
      {"/relative", "the URL has no scheme and no base to resolve it against"},
      {"http://", "the host is missing"},
      {"http://user@/", "the host is missing"},
      {"http://x:99999/", "the port is out of range"},
      {"http://x:1a/", "the port is not a number"},
      {"http://a b/", "the host holds a character that is not allowed"},
      {"http://[::1/", "the IPv6 address is not closed"},
      {"http://[::1::]/", "the IPv6 address is not valid"},
      {"http://1.2.3.4.5/", "the IPv4 address has more than four parts"},
      {"http://1.256.0.1/", "an IPv4 address part is out of range"},
      {"http://0xg.1/", "the IPv4 address has a part that is not a number"},
      {"http://xn--a/", "the domain name is not valid"},
  };
  // Some inputs share a reason: an empty host after userinfo is reported the same way as no host
  // at all.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.input);
    const auto url = parse(row.input);
    ASSERT_FALSE(url.has_value());
    EXPECT_EQ(url.error().reason, row.reason);
  }
}

}  // namespace
}  // namespace corvane::url
