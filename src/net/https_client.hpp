#pragma once
// The host's one outbound HTTP client (libcurl). Every request is bounded: it
// never follows a redirect (a 3xx comes back as the answer), ends at a total
// deadline that covers reading the body, and refuses an answer larger than its
// bound. TLS peers are always verified, against the system's CA bundle unless
// the client is given another one. Plain http is allowed only to a loopback
// address. No request ever goes through a proxy: the environment's proxy
// variables (https_proxy, all_proxy, ...) are ignored, so that every answer
// comes from the host the address names, over a connection the host checked.
//
// send() blocks its thread: run it on the blocking pool.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "url/url.hpp"

namespace corvane::net {

enum class HttpErrorKind {
  InvalidRequest,  // a malformed URL, a scheme not allowed for the host, a bad method, CR or LF in a header
  Setup,           // the HTTP library could not be set up; the text is its own
  Unreachable,     // name lookup or connection failed: nothing was sent
  Tls,             // handshake failed or the peer's certificate is not trusted for the host
  Timeout,         // the total deadline passed
  TooLarge,        // the answer's body or head is larger than its bound
  Cancelled,       // the caller's stop token was triggered, or its streaming callbacks ended the exchange
  Transport,       // the exchange broke off or the answer was not HTTP
};

struct HttpError {
  HttpErrorKind kind = HttpErrorKind::Transport;
  // libcurl's text for its error code, or the refusal of a request; never
  // anything of the address, whose query may carry a secret.
  std::string text;
  std::uint16_t status = 0;  // the answer's status when one had arrived before the failure
};

std::string_view http_error_kind_name(HttpErrorKind kind);

struct HttpHeader {
  std::string name;
  std::string value;
};

struct HttpResponseHead {
  std::uint16_t status = 0;
  const std::vector<HttpHeader>& headers;
  std::optional<std::string_view> header(std::string_view name) const;
};

struct HttpRequest {
  std::string method = "GET";  // upper-case letters only
  std::string url;             // https://..., or http:// to a loopback address
  std::vector<HttpHeader> headers;
  std::optional<std::string> body;  // sent as is; set the Content-Type header with it
  std::chrono::milliseconds deadline{15000};
  std::size_t body_limit = 1024 * 1024;  // a body of exactly this many bytes is accepted
  std::size_t head_limit = 64 * 1024;    // status line and header lines
  // Streaming, for bodies too large to hold twice: when `body_sink` is set, the body
  // goes to it piece by piece (HttpResponse::body stays empty) and `body_limit` is
  // not applied: the sink bounds what it takes. `on_head` sees the final answer's
  // status and headers before its first piece. Either returning false ends the
  // exchange with HttpErrorKind::Cancelled; the caller keeps its own reason.
  std::function<bool(const HttpResponseHead& head)> on_head;
  std::function<bool(std::string_view piece)> body_sink;
};

struct HttpResponse {
  std::uint16_t status = 0;
  std::vector<HttpHeader> headers;  // of the final answer, names as sent
  std::string body;

  // The first header of that name, compared without regard to case.
  std::optional<std::string_view> header(std::string_view name) const;
};

using HttpResult = std::expected<HttpResponse, HttpError>;

inline constexpr std::string_view kSystemCaBundle = "/etc/ssl/certs/ca-certificates.crt";

struct HttpsClientSettings {
  std::filesystem::path ca_bundle{kSystemCaBundle};  // the only trust anchors
};

// 127.0.0.0/8 and ::1, written as addresses: the hosts plain http may reach.
bool is_loopback_address(const url::Url& target);

class HttpsClient {
 public:
  HttpsClient() : HttpsClient(HttpsClientSettings{}) {}
  explicit HttpsClient(HttpsClientSettings settings) : settings_(std::move(settings)) {}

  const HttpsClientSettings& settings() const { return settings_; }

  // One request, on this thread. A triggered stop token ends it within about a second.
  HttpResult send(const HttpRequest& request, std::stop_token stop = {}) const;

 private:
  HttpsClientSettings settings_;
};

}  // namespace corvane::net
