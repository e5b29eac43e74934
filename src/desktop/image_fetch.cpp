/*
 * Fetches one image over HTTPS from a host pinned in advance. resolve_image_host resolves the name
 * through the settings' resolver, refuses the host if any address is non-public, and returns the
 * first address as a PinnedHost. fetch takes that PinnedHost and hands it to libcurl as a
 * CURLOPT_RESOLVE entry, so the connection goes only to that address. One Transfer is shared by
 * on_header and on_body through the header and write data pointers. on_header judges the final
 * response head at its blank line and aborts before any body is read if the head is refused.
 * on_body caps the body at kBodyLimit.
 */
#include "desktop/image_fetch.hpp"

#include <curl/curl.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include "net/address_policy.hpp"

namespace corvane::thumbnails {
namespace {

namespace ip = boost::asio::ip;

// Fixed sentences for the page; only judge_head builds a text of its own, for a non-2xx status.
const char* const kRedirect = "The image link answered with a redirect, which is not followed.";
const char* const kNotImage = "That link is not an image.";
const char* const kTooLarge = "The image is too large.";
const char* const kUnreachable = "The image host could not be reached.";
const char* const kUntrusted = "The image host's certificate could not be verified.";
const char* const kInsecure = "A secure connection to the image host could not be made.";
const char* const kTimedOut = "The image did not arrive within 8 seconds.";
const char* const kUnreadable = "The image host's answer could not be read.";
const char* const kNotFetched = "The image could not be fetched.";

// The page hears a sentence, never libcurl's own words ("Out of memory" is how
// it reports a header line over its bound).
std::string transfer_failure(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
      return kUnreachable;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      return kUntrusted;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_USE_SSL_FAILED:
      return kInsecure;
    case CURLE_OPERATION_TIMEDOUT:
      return kTimedOut;
    case CURLE_OUT_OF_MEMORY:
    case CURLE_FILESIZE_EXCEEDED:
      return kTooLarge;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_UNSUPPORTED_PROTOCOL:  // how libcurl refuses an answer that is not HTTP/1.x
      return kUnreadable;
    // Any other libcurl code gets the generic sentence.
    default:
      return kNotFetched;
  }
}

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// curl_global_init runs once per process; std::call_once makes concurrent first fetches wait until
// it has finished.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Trims only the spaces and tabs that HTTP allows around header values.
std::string_view trim_ows(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Compares byte by byte with std::tolower, so "Content-Type" and "content-type" match; strings of
// different lengths never match.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// An IPv6 address is bracketed for the CURLOPT_RESOLVE entry, e.g. 2001:db8::1 becomes
// "[2001:db8::1]"; IPv4 is left as is.
std::string bracketed(const ip::address& address) {
  return address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
}

struct Header {
  std::string name;
  std::string value;
};

// One transfer's state, judged when its final head ends so a refused answer reads no body.
struct Transfer {
  // Kept so that on_header can ask libcurl for the status code of the response in progress.
  CURL* handle = nullptr;
  // Headers of the current response only; cleared at each status line and after each interim
  // answer.
  std::vector<Header> head;
  // Set once a final head has been judged; on_body refuses to take data before that.
  bool judged = false;
  // When set, its text is returned by fetch in place of libcurl's own result.
  std::optional<std::string> refusal;
  std::string body;
};

// Checks in a fixed order: 3xx, then any other non-2xx, then the Content-Type, then each
// Content-Length. For example, a 200 with "image/png" and "Content-Length: 600000" is refused as
// too large because 600,000 exceeds 524,288.
std::optional<std::string> judge_head(long status, const std::vector<Header>& head) {
  if (status >= 300 && status <= 399) return std::string(kRedirect);
  if (status < 200 || status > 299) return "The image host answered HTTP " + std::to_string(status) + ".";
  // Every Content-Type value is collected, so two such headers give content_type_essence more than
  // one value, and it returns nothing.
  std::vector<std::string> types;
  for (const auto& header : head)
    if (iequals(header.name, "content-type")) types.push_back(header.value);
  const auto essence = content_type_essence(types);
  if (!essence || !essence->starts_with("image/") || essence->find("svg") != std::string::npos)
    return std::string(kNotImage);
  for (const auto& header : head) {
    if (!iequals(header.name, "content-length")) continue;
    const std::string_view value = header.value;
    std::uint64_t length = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
    const bool overflow = error == std::errc::result_out_of_range;
    // A length that overflows uint64 counts as too large; a value that is not wholly digits is
    // ignored here, and the body cap still applies.
    if (overflow || (error == std::errc() && end == value.data() + value.size() && length > kBodyLimit))
      return std::string(kTooLarge);
  }
  return std::nullopt;
}

// Returning anything other than the given length makes libcurl abort the transfer, which is how a
// refused head stops before its body.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  std::string_view line(data, length);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  // A status line starts a new head, so the headers of an earlier response are not judged with
  // this one.
  if (line.starts_with("HTTP/")) {
    transfer->head.clear();
    return length;
  }
  // The blank line ends a head; only then are the status and the headers complete.
  if (line.empty()) {
    long status = 0;
    curl_easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 100 && status <= 199) {  // an interim answer; the real head follows
      transfer->head.clear();
      return length;
    }
    transfer->judged = true;
    transfer->refusal = judge_head(status, transfer->head);
    return transfer->refusal ? 0 : length;
  }
  // Lines without a colon are dropped.
  const auto colon = line.find(':');
  if (colon != std::string_view::npos)
    transfer->head.push_back({std::string(line.substr(0, colon)), std::string(trim_ows(line.substr(colon + 1)))});
  return length;
}

// Returning 0 aborts the transfer. The check below uses the received size, e.g. 524,000 bytes held
// plus a 1,000-byte chunk exceeds 524,288 and is refused.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  if (!transfer->judged) {
    transfer->refusal = kNotImage;  // a body without a judged head is never taken
    return 0;
  }
  if (transfer->body.size() + length > kBodyLimit) {
    transfer->refusal = kTooLarge;
    return 0;
  }
  transfer->body.append(data, length);
  return length;
}

}  // namespace

// Only exactly one value counts, e.g. {"Image/PNG; charset=x"} gives "image/png". No value, or two
// values, gives nothing.
std::optional<std::string> content_type_essence(const std::vector<std::string>& content_type_values) {
  if (content_type_values.size() != 1) return std::nullopt;
  const std::string& value = content_type_values.front();
  const bool readable = std::all_of(value.begin(), value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 0x21 && byte <= 0x7E) || byte == ' ' || byte == '\t';
  });
  if (!readable) return std::nullopt;
  // When there is no ";", find returns npos and the whole value is kept.
  std::string essence(trim_ows(std::string_view(value).substr(0, value.find(';'))));
  std::transform(essence.begin(), essence.end(), essence.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return essence;
}

// The port is passed as the service string. Only IPv4 and IPv6 entries are kept, and IPv6 keeps
// its scope id. Any getaddrinfo error becomes the same fixed text.
std::expected<std::vector<ip::address>, std::string> system_resolve(const std::string& host, std::uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = 0;  // no AI_ADDRCONFIG: every address is judged
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || !found)
    return std::unexpected(std::string("resolver error"));
  // From here on, freeaddrinfo runs on every return.
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owned(found, ::freeaddrinfo);
  std::vector<ip::address> addresses;
  for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
    if (entry->ai_family == AF_INET) {
      const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
      ip::address_v4::bytes_type bytes;
      std::memcpy(bytes.data(), &in->sin_addr, 4);
      addresses.emplace_back(ip::address_v4(bytes));
    } else if (entry->ai_family == AF_INET6) {
      const auto* in6 = reinterpret_cast<const sockaddr_in6*>(entry->ai_addr);
      ip::address_v6::bytes_type bytes;
      std::memcpy(bytes.data(), &in6->sin6_addr, 16);
      addresses.emplace_back(ip::address_v6(bytes, in6->sin6_scope_id));
    }
  }
  return addresses;
}

// A default-constructed policy falls back to net::is_non_public_address, so non_public is always
// callable after construction.
ImageFetcher::ImageFetcher(ImageFetchSettings settings) : settings_(std::move(settings)) {
  if (!settings_.non_public)
    settings_.non_public = [](const ip::address& address) { return net::is_non_public_address(address); };
}

std::expected<PinnedHost, std::string> ImageFetcher::resolve_image_host(const std::string& host,
                                                                        std::uint16_t port) const {
  std::string name = host;
  // The brackets of an IPv6 literal are stripped for the resolver, e.g. "[2001:db8::1]" becomes
  // "2001:db8::1". The PinnedHost keeps the host exactly as given.
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  const auto addresses = settings_.resolve(name, port);
  // An empty list of addresses is refused just like a resolver error.
  if (!addresses || addresses->empty()) return std::unexpected(std::string("The image host could not be resolved."));
  // A single non-public address refuses the whole host, even when other addresses are public,
  // because every address is checked before one is chosen.
  for (const auto& address : *addresses)
    if (settings_.non_public(address)) return std::unexpected(std::string("Images are only fetched from public addresses."));
  return PinnedHost{host, port, addresses->front()};
}

std::expected<std::string, std::string> ImageFetcher::fetch(const url::Url& link, const PinnedHost& pinned) const {
  init_curl_once();
  std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
  if (!handle) return std::unexpected(std::string(kNotFetched));
  const std::string pin = pinned.host + ":" + std::to_string(pinned.port) + ":" + bracketed(pinned.address);
  std::unique_ptr<curl_slist, ListDeleter> resolve(curl_slist_append(nullptr, pin.c_str()));
  // Replaces curl's own Accept; no Accept-Encoding, so the cap counts received bytes.
  std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, "Accept: image/*"));
  // curl_slist_append returns null when it fails, and the lists own no entries then.
  if (!resolve || !headers) return std::unexpected(std::string(kNotFetched));

  Transfer transfer;
  transfer.handle = handle.get();
  const std::string address = link.serialize(true);
  CURL* h = handle.get();
  CURLcode set = CURLE_OK;
  // Once a setopt fails, the later options are skipped; the first failure is checked once, after
  // all options are set.
  const auto option = [&](auto id, auto value) {
    if (set == CURLE_OK) set = curl_easy_setopt(h, id, value);
  };
  option(CURLOPT_URL, address.c_str());
  option(CURLOPT_RESOLVE, resolve.get());
  // An empty proxy and a no-proxy list of "*" keep proxy settings, including those from the
  // environment, from redirecting the connection.
  option(CURLOPT_PROXY, "");
  option(CURLOPT_NOPROXY, "*");
  option(CURLOPT_FOLLOWLOCATION, 0L);
  option(CURLOPT_PROTOCOLS_STR, "https");
  option(CURLOPT_TIMEOUT_MS, static_cast<long>(kFetchDeadline.count()));
  // Keeps libcurl from using signals for its timeout, since fetch runs on pool threads.
  option(CURLOPT_NOSIGNAL, 1L);
  option(CURLOPT_SSL_VERIFYPEER, 1L);
  option(CURLOPT_SSL_VERIFYHOST, 2L);
  // TLS 1.2 is the minimum version; the peer certificate and the host name are both verified
  // against settings_.ca_file.
  option(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  option(CURLOPT_CAINFO, settings_.ca_file.c_str());
  option(CURLOPT_HTTPHEADER, headers.get());
  option(CURLOPT_HEADERFUNCTION, &on_header);
  option(CURLOPT_HEADERDATA, &transfer);
  option(CURLOPT_WRITEFUNCTION, &on_body);
  option(CURLOPT_WRITEDATA, &transfer);
  if (set != CURLE_OK) return std::unexpected(std::string(kNotFetched));

  const CURLcode done = curl_easy_perform(h);
  // A callback's refusal is checked first, because aborting from a callback also makes
  // curl_easy_perform fail with a code of its own.
  if (transfer.refusal) return std::unexpected(*transfer.refusal);
  if (done != CURLE_OK) return std::unexpected(transfer_failure(done));
  // An answer that ended without a judged final head is not taken.
  if (!transfer.judged) return std::unexpected(std::string(kNotImage));
  return std::move(transfer.body);
}

}  // namespace corvane::thumbnails
