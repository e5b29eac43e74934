/*
 * Reads and writes IPv4 hosts. ends_in_a_number decides whether a domain must be treated as an
 * address. parse_ipv4 splits the domain at dots, reads each part with parse_ipv4_number (decimal,
 * octal or hex), checks the ranges and packs the parts into 32 bits. serialize_ipv4 prints the
 * four bytes in dotted decimal.
 */
#include "url/ipv4.hpp"

#include <optional>
#include <vector>

namespace corvane::url {
namespace {

// Larger than any part can be while the address is still valid; parts beyond it
// are clamped so that long digit runs cannot overflow.
constexpr std::uint64_t kTooLarge = std::uint64_t{1} << 33;

// Empty parts are kept: "1..2" gives "1", "", "2", and "" gives one empty part. So the vector is
// never empty, and callers may use back().
std::vector<std::string_view> split_on_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

std::optional<unsigned> digit_value(char c, unsigned radix) {
  unsigned value = 0;
  if (c >= '0' && c <= '9') {
    value = static_cast<unsigned>(c - '0');
  } else if (c >= 'a' && c <= 'f') {
    value = static_cast<unsigned>(c - 'a' + 10);
  } else if (c >= 'A' && c <= 'F') {
    value = static_cast<unsigned>(c - 'A' + 10);
  } else {
    return std::nullopt;
  }
  // The radix check makes "8" fail in octal and "a" fail in decimal.
  if (value >= radix) return std::nullopt;
  return value;
}

// The IPv4 number parser; the number is clamped to kTooLarge.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  unsigned radix = 10;
  // The empty check is made before the prefix is removed, so "0x" on its own parses as 0.
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    part.remove_prefix(2);
    radix = 16;
  } else if (part.size() >= 2 && part[0] == '0') {
    part.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (const char c : part) {
    const auto digit = digit_value(c, radix);
    if (!digit) return std::nullopt;
    // After the value reaches 2^33 it stays there, so long digit runs are still out of range but
    // cannot wrap. The largest product before clamping is below 2^37.
    value = value >= kTooLarge ? kTooLarge : value * radix + *digit;
  }
  return value;
}

}  // namespace

bool ends_in_a_number(std::string_view ascii_domain) {
  auto parts = split_on_dots(ascii_domain);
  // A trailing dot is ignored: for "1.2.3.4." the last label is "4". A lone empty label means the
  // domain does not end in a number.
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  // Any label made only of decimal digits counts as a number, even "09". That label then fails in
  // parse_ipv4, because the leading 0 makes it octal.
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return parse_ipv4_number(last).has_value();
}

std::expected<std::uint32_t, std::string_view> parse_ipv4(std::string_view ascii_domain) {
  auto parts = split_on_dots(ascii_domain);
  // The size check keeps the single part of "", which then fails as not a number.
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::unexpected("the IPv4 address has more than four parts");
  std::vector<std::uint64_t> numbers;
  for (const auto part : parts) {
    const auto number = parse_ipv4_number(part);
    if (!number) return std::unexpected("the IPv4 address has a part that is not a number");
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    // Every part except the last must fit in one byte.
    if (numbers[i] > 255) return std::unexpected("an IPv4 address part is out of range");
  }
  const std::uint64_t last = numbers.back();
  if (last >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) {
    return std::unexpected("an IPv4 address part is out of range");
  }
  std::uint64_t address = last;
  // The first part goes in the top byte. For "127.1" the result is (127 << 24) + 1, which prints
  // as 127.0.0.1.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(address);
}

std::string serialize_ipv4(std::uint32_t address) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift != 0) out += '.';
  }
  return out;
}

}  // namespace corvane::url
