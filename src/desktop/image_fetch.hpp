#pragma once
// The one fetch a news thumbnail makes: the image host resolved once, every address
// checked as public, the name pinned to the first address, then one HTTPS GET with
// no proxy, no redirect, 8 seconds in all and at most 524,288 body bytes. The
// resolver, the address policy and the CA file are settings so tests can serve
// images from loopback under a public-looking name; the program uses the system's.
#include <boost/asio/ip/address.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "url/url.hpp"

namespace corvane::thumbnails {

inline constexpr std::size_t kBodyLimit = 524'288;
inline constexpr std::chrono::milliseconds kFetchDeadline{8000};

using HostResolver =
    std::function<std::expected<std::vector<boost::asio::ip::address>, std::string>(const std::string& host,
                                                                                    std::uint16_t port)>;
// True when the address is outside the public Internet.
using AddressPolicy = std::function<bool(const boost::asio::ip::address&)>;

// getaddrinfo (SOCK_STREAM, AI_ADDRCONFIG off); an error or no address is an error.
std::expected<std::vector<boost::asio::ip::address>, std::string> system_resolve(const std::string& host,
                                                                                 std::uint16_t port);

struct ImageFetchSettings {
  HostResolver resolve = system_resolve;
  AddressPolicy non_public;  // empty: net::is_non_public_address
  std::string ca_file = "/etc/ssl/certs/ca-certificates.crt";
};

// Where the request goes: the host name and port with the one address it is pinned to.
struct PinnedHost {
  std::string host;  // lower-cased, as the URL serialises it
  std::uint16_t port;
  boost::asio::ip::address address;
};

class ImageFetcher {
 public:
  ImageFetcher() : ImageFetcher(ImageFetchSettings{}) {}
  explicit ImageFetcher(ImageFetchSettings settings);

  // Resolves and checks the host. Blocking.
  std::expected<PinnedHost, std::string> resolve_image_host(const std::string& host, std::uint16_t port) const;
  // The body of a 2xx image answer, or the refusal's text. Blocking.
  std::expected<std::string, std::string> fetch(const url::Url& link, const PinnedHost& pinned) const;

 private:
  ImageFetchSettings settings_;
};

// The part of a Content-Type before the first ";", trimmed and lower-cased;
// nothing when absent or not readable (only visible ASCII, spaces and tabs).
std::optional<std::string> content_type_essence(const std::vector<std::string>& content_type_values);

}  // namespace corvane::thumbnails
