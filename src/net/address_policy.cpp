/*
 * Classifies IPv4 and IPv6 addresses as non-public by fixed prefix tests on their bytes. The
 * generic overload dispatches on family; the IPv6 test first looks for forms carrying an IPv4
 * address and judges those bytes with the IPv4 test, then checks its own prefixes.
 */
#include "net/address_policy.hpp"

#include <array>
#include <cstdint>

namespace corvane::net {
namespace {

using Octets4 = boost::asio::ip::address_v4::bytes_type;
using Octets6 = boost::asio::ip::address_v6::bytes_type;

boost::asio::ip::address_v4 v4_at(const Octets6& b, std::size_t first) {
  return boost::asio::ip::address_v4(Octets4{b[first], b[first + 1], b[first + 2], b[first + 3]});
}

std::uint16_t group(const Octets6& b, std::size_t index) {
  return static_cast<std::uint16_t>((b[2 * index] << 8) | b[2 * index + 1]);
}

bool all_zero(const Octets6& b, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    if (b[i] != 0) return false;
  }
  return true;
}

}  // namespace

bool is_non_public_address(const boost::asio::ip::address_v4& address) {
  const Octets4 o = address.to_bytes();
  const unsigned a = o[0];
  const unsigned b = o[1];
  const unsigned c = o[2];
  return a == 0 || a == 10 || (a == 100 && b >= 64 && b <= 127) || a == 127 || (a == 169 && b == 254) ||
         (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 0 && c == 2) || (a == 192 && b == 168) ||
         (a == 198 && (b == 18 || b == 19)) || (a == 198 && b == 51 && c == 100) ||
         (a == 203 && b == 0 && c == 113) || a >= 224;
}

bool is_non_public_address(const boost::asio::ip::address_v6& address) {
  const Octets6 b = address.to_bytes();
  if (all_zero(b, 0, 10) && b[10] == 0xff && b[11] == 0xff) return is_non_public_address(v4_at(b, 12));
  if (group(b, 0) == 0x64 && group(b, 1) == 0xff9b && all_zero(b, 4, 12)) return is_non_public_address(v4_at(b, 12));
  // Unlike the two forms above, a public embedded address does not decide here: it falls through
  // to the remaining prefix tests.
  if (group(b, 0) == 0x2002 && is_non_public_address(v4_at(b, 2))) return true;
  if (all_zero(b, 0, 15) && (b[15] == 0 || b[15] == 1)) return true;
  if (b[0] == 0xff) return true;
  if ((group(b, 0) & 0xfe00) == 0xfc00) return true;
  if ((group(b, 0) & 0xffc0) == 0xfe80) return true;
  return false;
}

bool is_non_public_address(const boost::asio::ip::address& address) {
  return address.is_v4() ? is_non_public_address(address.to_v4()) : is_non_public_address(address.to_v6());
}

}  // namespace corvane::net
