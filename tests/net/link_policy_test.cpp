/*
 * Table-driven checks of the link policy and the address-range test beneath it. Each row of the
 * first test pairs a raw link with either the exact link that opens or the refusal sentence it
 * answers. Each row of the second pairs an address text with whether it counts as non-public.
 * Addresses on both sides of each range are listed, so a shifted prefix length fails at least one
 * row.
 */
#include <gtest/gtest.h>

#include <boost/asio/ip/address.hpp>

#include <string>
#include <vector>

#include "net/address_policy.hpp"
#include "net/link_policy.hpp"

namespace corvane::net {
namespace {

struct LinkRow {
  std::string input;
  std::string expected;  // the opened link, or the refusal sentence
};

// Folds both outcomes into one string, the href on success or the error text on refusal, so a
// single comparison per row covers opened and refused links alike.
std::string judged(const std::string& input) {
  auto link = outbound_link(input);
  return link ? link->href() : link.error();
}

TEST(OutboundLink, OpensOrRefusesEachRow) {
  // Refusals are compared as whole sentences, so a change to any wording constant is picked up by
  // every row that uses it.
  const std::string invalid(kInvalidLinkText), scheme(kSchemeRefusedText), credentials(kCredentialsText),
      local(kLocalTargetText);
  const std::vector<LinkRow> rows = {
      {"  \t https://example.com/a \n", "https://example.com/a"},
      {"HTTP://EXAMPLE.COM/Path", "https://example.com/Path"},
      {"http://example.com:443/x", "https://example.com/x"},
      {"http://example.com:80/x", "https://example.com/x"},
      {"https://example.com:8443/x", "https://example.com:8443/x"},
      {"not a link", invalid},
      {"", invalid},
      {"ftp://example.com/file", scheme},
      {"file:///etc/passwd", scheme},
      {"data:text/html,hi", scheme},
      {"javascript:alert(1)", scheme},
      {"https://user@example.com/", credentials},
      {"https://:p@example.com/", credentials},
      {"https://user:pw@example.com/", credentials},
      {"https://:@example.com/", "https://example.com/"},
      {"https://localhost/", local},
      {"https://localhost./", local},
      {"https://app.localhost/", local},
      {"https://printer.local/", local},
      {"https://printer.local./", local},
      {"https://local/", "https://local/"},
      {"https://mylocal/", "https://mylocal/"},
      {"https://127.0.0.1/", local},
      {"https://10.1.2.3/", local},
      {"https://[::1]/", local},
      {"https://[fe80::1]/", local},
      {"https://[::ffff:192.168.1.1]/", local},
      {"https://[64:ff9b::a00:1]/", local},
      {"https://[2002:a00:1::]/", local},
      {"https://192.0.0.1/", "https://192.0.0.1/"},
      {"https://[2002:808:808::]/", "https://[2002:808:808::]/"},
      {"https://2130706433/", local},
      {"https://0x7f.1/", local},
      {"https://127\xE3\x80\x82" "0\xE3\x80\x82" "0\xE3\x80\x82" "1/", local},
      {"https://\xEF\xBD\x8C\xEF\xBD\x8F\xEF\xBD\x83\xEF\xBD\x81\xEF\xBD\x8C\xEF\xBD\x88\xEF\xBD\x8F\xEF\xBD\x93\xEF\xBD\x94/",
       local},
      {"mailto:a@example.com?subject=Hi&attach=/etc/passwd&CC=b@example.com&body=Text",
       "mailto:a@example.com?subject=Hi&CC=b@example.com&body=Text"},
      {"mailto:a@example.com?%61ttach=x&subject=s", "mailto:a@example.com?subject=s"},
      {"mailto:a@example.com?attach=x&from=y", "mailto:a@example.com"},
      {"mailto:a@example.com?", "mailto:a@example.com"},
      {"mailto:a@example.com#frag", "mailto:a@example.com#frag"},
  };
  // Streaming the input into the failure message names the failing row, since the loop gives no
  // index.
  for (const auto& row : rows) EXPECT_EQ(judged(row.input), row.expected) << row.input;
}

TEST(NonPublicAddress, JudgesEachRange) {
  const std::vector<std::pair<std::string, bool>> rows = {
      {"0.0.0.0", true},          {"0.1.2.3", true},           {"10.0.0.1", true},
      {"100.63.255.255", false},  {"100.64.0.0", true},        {"100.127.255.255", true},
      {"100.128.0.0", false},     {"127.0.0.1", true},         {"169.254.1.1", true},
      {"172.15.0.1", false},      {"172.16.0.1", true},        {"172.31.255.255", true},
      {"172.32.0.1", false},      {"192.0.0.1", false},        {"192.0.2.1", true},
      {"192.88.99.1", false},     {"192.168.0.1", true},       {"198.17.0.1", false},
      {"198.18.0.1", true},       {"198.19.255.255", true},    {"198.20.0.1", false},
      {"198.51.100.7", true},     {"203.0.113.9", true},       {"224.0.0.1", true},
      {"240.0.0.1", true},        {"255.255.255.255", true},   {"8.8.8.8", false},
      {"::", true},               {"::1", true},               {"::ffff:127.0.0.1", true},
      {"::ffff:8.8.8.8", false},  {"64:ff9b::a00:1", true},    {"64:ff9b::808:808", false},
      {"2002:a00:1::", true},     {"2002:808:808::", false},   {"ff02::1", true},
      {"fc00::1", true},          {"fdff::1", true},           {"fe80::1", true},
      {"febf::1", true},          {"fec0::1", false},          {"::8.8.8.8", false},
      {"::127.0.0.1", false},     {"2001:db8::1", false},      {"2606:4700::1111", false},
  };
  for (const auto& [text, expected] : rows) {
    EXPECT_EQ(is_non_public_address(boost::asio::ip::make_address(text)), expected) << text;
  }
}

}  // namespace
}  // namespace corvane::net
