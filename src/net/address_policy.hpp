#pragma once
// Whether an IP address is this computer, a private or local network, or a
// reserved range: such addresses are never the target of a link or an image
// that leaves the application.
#include <boost/asio/ip/address.hpp>

namespace corvane::net {

bool is_non_public_address(const boost::asio::ip::address& address);
bool is_non_public_address(const boost::asio::ip::address_v4& address);
bool is_non_public_address(const boost::asio::ip::address_v6& address);

}  // namespace corvane::net
