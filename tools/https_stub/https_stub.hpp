#pragma once
// A scripted HTTPS server on 127.0.0.1 for tests of code that talks to remote
// services (update service, image hosts). TLS with a certificate from
// make_test_certificates; each connection carries one request and is closed after
// the answer. Answers are scripted per method and path (query ignored): a one-shot
// queue first, then the route's standing answer, else 404. Every request that
// arrived whole is recorded.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "test_certificates.hpp"

namespace corvane::test {

struct HttpsStubRequest {
  std::string method;
  std::string target;  // as sent, query included
  std::string path;    // the target without its query
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The first header of that name (ASCII case-insensitive).
  std::optional<std::string> header(std::string_view name) const;
};

struct HttpsStubReply {
  enum class Action {
    Answer,  // status line, headers, body as framed below
    Raw,     // `body` written as it is, nothing added
    Hang,    // read the request, then say nothing until the stub stops
    Close,   // close the connection without a byte
  };
  enum class Framing {
    Length,          // Content-Length: body size
    WrongLength,     // Content-Length: declared_length, then `body` and close
    Chunked,         // Transfer-Encoding: chunked; `chunk_size` bytes a chunk
    ChunkedCut,      // as Chunked, but the connection closes before the last chunk
    CloseDelimited,  // no length at all: the body ends when the connection closes
  };

  Action action = Action::Answer;
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // besides the framing header and Connection
  std::string body;
  Framing framing = Framing::Length;
  std::uint64_t declared_length = 0;
  std::size_t chunk_size = 16384;
  // Trickle: the body is written `trickle_bytes` at a time with `trickle_pause` between pieces.
  std::size_t trickle_bytes = 0;
  std::chrono::milliseconds trickle_pause{0};
  std::chrono::milliseconds delay{0};  // before anything is written

  static HttpsStubReply text(int status, std::string body, std::string content_type = "text/plain");
  static HttpsStubReply empty(int status);
  static HttpsStubReply chunked(int status, std::string body, std::size_t chunk_size = 16384);
  static HttpsStubReply chunked_cut(int status, std::string body, std::size_t chunk_size = 16384);
  static HttpsStubReply close_delimited(int status, std::string body);
  static HttpsStubReply wrong_length(int status, std::string body, std::uint64_t declared_length);
  static HttpsStubReply raw(std::string bytes);
  static HttpsStubReply hang();
  static HttpsStubReply close();

  HttpsStubReply&& with_header(std::string name, std::string value) &&;
  HttpsStubReply&& trickle(std::size_t bytes, std::chrono::milliseconds pause) &&;
  HttpsStubReply&& after(std::chrono::milliseconds wait) &&;
};

class HttpsStub {
 public:
  using Handler = std::function<HttpsStubReply(const HttpsStubRequest&)>;

  // Makes its own certificates for 127.0.0.1 and `dns_names`; throws std::runtime_error
  // when it cannot listen.
  explicit HttpsStub(const std::vector<std::string>& dns_names = {});
  explicit HttpsStub(TestCertificates certificates);
  ~HttpsStub();
  HttpsStub(const HttpsStub&) = delete;
  HttpsStub& operator=(const HttpsStub&) = delete;

  std::uint16_t port() const { return port_; }
  std::string origin() const;  // "https://127.0.0.1:<port>"
  const TestCertificates& certificates() const { return certificates_; }

  // The standing answer of a route, replacing an earlier one.
  void route(const std::string& method, const std::string& path, HttpsStubReply reply);
  void route(const std::string& method, const std::string& path, Handler handler);
  // One answer for the next request of the route, ahead of the standing one.
  void push(const std::string& method, const std::string& path, HttpsStubReply reply);

  std::vector<HttpsStubRequest> requests() const;
  std::vector<HttpsStubRequest> requests_to(const std::string& path) const;

  // Stops accepting, releases hanging connections and joins every thread. Idempotent.
  void stop();

 private:
  void accept_loop();
  void serve(int fd);
  HttpsStubReply answer_for(const HttpsStubRequest& request);

  TestCertificates certificates_;
  void* context_ = nullptr;  // SSL_CTX
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::deque<HttpsStubReply>> queued_;
  std::map<std::pair<std::string, std::string>, Handler> routes_;
  std::vector<HttpsStubRequest> requests_;
  std::list<std::thread> connections_;
  std::thread acceptor_;
};

}  // namespace corvane::test
