/*
 * Serves scripted HTTPS answers on a loopback port for tests. The constructor builds a TLS context
 * from test certificates, binds a kernel-chosen port and starts accept_loop, which spawns one
 * serve thread per connection. serve completes the handshake, read_request parses a single
 * request, answer_for records it and picks a queued one-shot reply, else the route's handler, else
 * a 404, and write_reply frames that reply by its Action and Framing. stop sets the shared
 * stopping_ flag, which every wait and write loop checks, then joins all threads; the destructor
 * runs stop before freeing the listener and context.
 */
#include "https_stub.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace corvane::test {
namespace {

using namespace std::chrono_literals;

// Checked before each read, so the buffered head can pass this by up to one 16384-byte read before
// read_request gives up.
constexpr std::size_t kHeadLimit = 64 * 1024;
// A declared Content-Length above 16 MiB rejects the request before any body byte is read.
constexpr std::size_t kBodyLimit = 16 * 1024 * 1024;

// The unsigned char cast keeps std::tolower defined for bytes above 127; only ASCII letters
// change.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Strips only spaces and tabs, from both ends; header values are trimmed with it after the colon.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Reason phrase for the status line; any unlisted code gets "Status" so the line stays well
// formed, e.g. 418 gives "HTTP/1.1 418 Status".
const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// Sleeps in 5 ms steps, so delays, trickle pauses and Hang end within about 5 ms of stop(); a zero
// or negative wait returns at once.
void pause_unless(const std::atomic<bool>& stopping, std::chrono::milliseconds wait) {
  const auto end = std::chrono::steady_clock::now() + wait;
  while (!stopping && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
}

// A client that hangs up mid-write must not end the test process.
void block_pipe_signal() {
  // The signal mask is per thread, so both the acceptor and every serving thread call this.
  sigset_t pipe;
  ::sigemptyset(&pipe);
  ::sigaddset(&pipe, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
}

// Returns false on stop or on any failed SSL_write; each successful call drops the n bytes written
// from the front.
bool write_all(SSL* ssl, std::string_view bytes, const std::atomic<bool>& stopping) {
  while (!bytes.empty()) {
    if (stopping) return false;
    // Pieces of at most 16384 bytes keep the size inside the int that SSL_write takes.
    const int n = SSL_write(ssl, bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), 16384)));
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Writes the body, a piece at a time with pauses when the reply trickles.
bool write_body(SSL* ssl, std::string_view body, const HttpsStubReply& reply, const std::atomic<bool>& stopping) {
  // trickle_bytes of zero means the body goes out unthrottled.
  if (reply.trickle_bytes == 0) return write_all(ssl, body, stopping);
  while (!body.empty()) {
    // Example: a 10-byte body with trickle_bytes 4 goes as 4, 4 and 2 bytes, pausing only after
    // the first two pieces.
    const auto piece = body.substr(0, reply.trickle_bytes);
    if (!write_all(ssl, piece, stopping)) return false;
    body.remove_prefix(piece.size());
    if (!body.empty()) pause_unless(stopping, reply.trickle_pause);
  }
  // False when stop arrived during the last write, so a stopped trickle never reports success.
  return !stopping;
}

// Hex size line of one chunk, e.g. 300 bytes gives "12c\r\n".
std::string chunk_header(std::size_t size) {
  char text[32];
  std::snprintf(text, sizeof text, "%zx\r\n", size);
  return text;
}

// Raw writes its bytes with no status line or framing; every other reply gets a head built here.
// Write failures end the reply silently, since the connection is closed right after anyway.
void write_reply(SSL* ssl, const HttpsStubReply& reply, const std::atomic<bool>& stopping) {
  using Framing = HttpsStubReply::Framing;
  if (reply.action == HttpsStubReply::Action::Raw) {
    write_body(ssl, reply.body, reply, stopping);
    return;
  }
  std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) + "\r\n";
  for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
  switch (reply.framing) {
    case Framing::Length: head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n"; break;
    // Declares declared_length while the real body is sent, so the client sees a body shorter or
    // longer than announced.
    case Framing::WrongLength: head += "Content-Length: " + std::to_string(reply.declared_length) + "\r\n"; break;
    case Framing::Chunked:
    case Framing::ChunkedCut: head += "Transfer-Encoding: chunked\r\n"; break;
    // No length header at all: the Connection: close below and the closing socket are what end the
    // body.
    case Framing::CloseDelimited: break;
  }
  // Every reply announces close, matching the one request per connection served here.
  head += "Connection: close\r\n\r\n";
  if (!write_all(ssl, head, stopping)) return;
  if (reply.framing != Framing::Chunked && reply.framing != Framing::ChunkedCut) {
    write_body(ssl, reply.body, reply, stopping);
    return;
  }
  std::string framed;
  // A chunk_size of 0 would never advance the loop, so it is clamped to 1.
  const std::size_t size = std::max<std::size_t>(reply.chunk_size, 1);
  // Example: a 40000-byte body at 16384 a chunk becomes chunks of 16384, 16384 and 7232 bytes,
  // headed "4000", "4000" and "1c40".
  for (std::size_t at = 0; at < reply.body.size(); at += size) {
    const auto piece = std::string_view(reply.body).substr(at, size);
    framed += chunk_header(piece.size());
    framed += piece;
    framed += "\r\n";
  }
  // Only Chunked appends the zero-length terminating chunk; ChunkedCut omits it, so the stream
  // ends without one.
  if (reply.framing == Framing::Chunked) framed += "0\r\n\r\n";
  // Trickling applies to the framed bytes, chunk headers included.
  write_body(ssl, framed, reply, stopping);
}

// Reads one request; nothing when the client sent no whole request in time.
std::optional<HttpsStubRequest> read_request(SSL* ssl) {
  std::string received;
  char buffer[16384];
  std::size_t head_end = std::string::npos;
  // Reads until the blank line; bytes past it already received are kept as the start of the body.
  while ((head_end = received.find("\r\n\r\n")) == std::string::npos) {
    // Oversized head, read failure or the peer closing before the head is complete all yield
    // nothing.
    if (received.size() > kHeadLimit) return std::nullopt;
    const int n = SSL_read(ssl, buffer, sizeof buffer);
    if (n <= 0) return std::nullopt;
    received.append(buffer, static_cast<std::size_t>(n));
  }
  HttpsStubRequest request;
  const std::string head = received.substr(0, head_end);
  std::size_t line_end = head.find("\r\n");
  const std::string request_line = head.substr(0, line_end);
  const auto first_space = request_line.find(' ');
  const auto second_space = request_line.find(' ', first_space + 1);
  // The request line needs two spaces; what follows the second one (the version) is not checked.
  if (first_space == std::string::npos || second_space == std::string::npos) return std::nullopt;
  request.method = request_line.substr(0, first_space);
  request.target = request_line.substr(first_space + 1, second_space - first_space - 1);
  request.path = request.target.substr(0, request.target.find('?'));
  // Starts after the request line; the last header line has no CRLF because head was cut before
  // the blank line, hence the npos case. Lines without a colon are skipped.
  while (line_end != std::string::npos && line_end < head.size()) {
    const std::size_t start = line_end + 2;
    line_end = head.find("\r\n", start);
    const std::string_view line = std::string_view(head).substr(start, line_end == std::string::npos
                                                                            ? std::string::npos
                                                                            : line_end - start);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    request.headers.emplace_back(std::string(line.substr(0, colon)), std::string(trim(line.substr(colon + 1))));
  }
  std::size_t wanted = 0;
  // Only Content-Length sizes the body; without it the body is empty. A value std::stoul cannot
  // parse rejects the request.
  if (const auto length = request.header("Content-Length")) {
    try {
      wanted = std::stoul(*length);
    } catch (...) {
      return std::nullopt;
    }
  }
  if (wanted > kBodyLimit) return std::nullopt;
  request.body = received.substr(head_end + 4);
  while (request.body.size() < wanted) {
    const int n = SSL_read(ssl, buffer, sizeof buffer);
    if (n <= 0) return std::nullopt;
    request.body.append(buffer, static_cast<std::size_t>(n));
  }
  // Drops any bytes read beyond the declared length.
  request.body.resize(std::min(request.body.size(), wanted));
  return request;
}

}  // namespace

// Compares lowercased copies, so "content-length" matches "Content-Length"; the first match wins.
std::optional<std::string> HttpsStubRequest::header(std::string_view name) const {
  const std::string wanted = lower(name);
  for (const auto& [key, value] : headers) {
    if (lower(key) == wanted) return value;
  }
  return std::nullopt;
}

// Framing stays Length, so write_reply adds Content-Length from the body size.
HttpsStubReply HttpsStubReply::text(int status, std::string body, std::string content_type) {
  HttpsStubReply reply;
  reply.status = status;
  reply.headers.emplace_back("Content-Type", std::move(content_type));
  reply.body = std::move(body);
  return reply;
}

// No body and default Length framing, so the reply carries Content-Length: 0.
HttpsStubReply HttpsStubReply::empty(int status) {
  HttpsStubReply reply;
  reply.status = status;
  return reply;
}

HttpsStubReply HttpsStubReply::chunked(int status, std::string body, std::size_t chunk_size) {
  HttpsStubReply reply;
  reply.status = status;
  reply.body = std::move(body);
  reply.framing = Framing::Chunked;
  reply.chunk_size = chunk_size;
  return reply;
}

HttpsStubReply HttpsStubReply::chunked_cut(int status, std::string body, std::size_t chunk_size) {
  HttpsStubReply reply = chunked(status, std::move(body), chunk_size);
  reply.framing = Framing::ChunkedCut;
  return reply;
}

HttpsStubReply HttpsStubReply::close_delimited(int status, std::string body) {
  HttpsStubReply reply;
  reply.status = status;
  reply.body = std::move(body);
  reply.framing = Framing::CloseDelimited;
  return reply;
}

HttpsStubReply HttpsStubReply::wrong_length(int status, std::string body, std::uint64_t declared_length) {
  HttpsStubReply reply;
  reply.status = status;
  reply.body = std::move(body);
  reply.framing = Framing::WrongLength;
  reply.declared_length = declared_length;
  return reply;
}

// Only the body is used for Raw; status, headers, framing and delay-free fields other than trickle
// are ignored by write_reply.
HttpsStubReply HttpsStubReply::raw(std::string bytes) {
  HttpsStubReply reply;
  reply.action = Action::Raw;
  reply.body = std::move(bytes);
  return reply;
}

// The request is still read and recorded before the connection goes silent.
HttpsStubReply HttpsStubReply::hang() {
  HttpsStubReply reply;
  reply.action = Action::Hang;
  return reply;
}

HttpsStubReply HttpsStubReply::close() {
  HttpsStubReply reply;
  reply.action = Action::Close;
  return reply;
}

// Rvalue-qualified so setters chain on a temporary, e.g. HttpsStubReply::text(200,
// "x").with_header("ETag", "1").after(50ms), and the result moves into route or push.
HttpsStubReply&& HttpsStubReply::with_header(std::string name, std::string value) && {
  headers.emplace_back(std::move(name), std::move(value));
  return std::move(*this);
}

HttpsStubReply&& HttpsStubReply::trickle(std::size_t bytes, std::chrono::milliseconds pause) && {
  trickle_bytes = bytes;
  trickle_pause = pause;
  return std::move(*this);
}

HttpsStubReply&& HttpsStubReply::after(std::chrono::milliseconds wait) && {
  delay = wait;
  return std::move(*this);
}

HttpsStub::HttpsStub(const std::vector<std::string>& dns_names) : HttpsStub(make_test_certificates(dns_names)) {}

// make_server_context throws on a bad certificate before any socket exists.
HttpsStub::HttpsStub(TestCertificates certificates) : certificates_(std::move(certificates)) {
  SSL_CTX* context = make_server_context(certificates_);
  context_ = context;

  // The zeroed address leaves port 0, so the kernel picks a free port; getsockname below reads it
  // back.
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener_, 64) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // A throwing constructor runs no destructor, so the socket and context are released here by
    // hand.
    if (listener_ >= 0) ::close(listener_);
    SSL_CTX_free(context);
    throw std::runtime_error("HTTPS stub: cannot listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
  // Started last, once port_ and context_ are set, because the thread reads both.
  acceptor_ = std::thread([this] { accept_loop(); });
}

// stop comes first so no thread still uses the listener or context when they are freed.
HttpsStub::~HttpsStub() {
  stop();
  ::close(listener_);
  SSL_CTX_free(static_cast<SSL_CTX*>(context_));
}

std::string HttpsStub::origin() const { return "https://127.0.0.1:" + std::to_string(port_); }

void HttpsStub::route(const std::string& method, const std::string& path, HttpsStubReply reply) {
  // Wraps the fixed reply in a handler that returns a fresh copy for each request.
  route(method, path, [reply = std::move(reply)](const HttpsStubRequest&) { return reply; });
}

void HttpsStub::route(const std::string& method, const std::string& path, Handler handler) {
  std::lock_guard lock(mutex_);
  // Assigning by key replaces any earlier handler for the same method and path.
  routes_[{method, path}] = std::move(handler);
}

void HttpsStub::push(const std::string& method, const std::string& path, HttpsStubReply reply) {
  std::lock_guard lock(mutex_);
  // Queued replies are used first in, first out, one per request.
  queued_[{method, path}].push_back(std::move(reply));
}

std::vector<HttpsStubRequest> HttpsStub::requests() const {
  std::lock_guard lock(mutex_);
  // Returns a copy taken under the lock, so callers may read it while connections keep arriving.
  return requests_;
}

// Matches the path with the query stripped, whatever the method.
std::vector<HttpsStubRequest> HttpsStub::requests_to(const std::string& path) const {
  std::vector<HttpsStubRequest> matching;
  for (auto& request : requests()) {
    if (request.path == path) matching.push_back(std::move(request));
  }
  return matching;
}

void HttpsStub::stop() {
  // exchange makes every call after the first return at once.
  if (stopping_.exchange(true)) return;
  // The acceptor is joined first so no connection thread is added after the list is taken below.
  acceptor_.join();
  std::list<std::thread> connections;
  {
    std::lock_guard lock(mutex_);
    connections.swap(connections_);
  }
  // Joined outside the lock because serving threads take mutex_ in answer_for.
  for (auto& connection : connections) connection.join();
}

// Records every request that arrived whole, then chooses: a queued reply for the exact method and
// path, else the route's handler, else a 404 "no route".
HttpsStubReply HttpsStub::answer_for(const HttpsStubRequest& request) {
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    auto queued = queued_.find({request.method, request.path});
    if (queued != queued_.end() && !queued->second.empty()) {
      HttpsStubReply reply = std::move(queued->second.front());
      queued->second.pop_front();
      return reply;
    }
    if (const auto route = routes_.find({request.method, request.path}); route != routes_.end()) {
      handler = route->second;
    }
  }
  if (handler) return handler(request);  // outside the lock: a handler may look at the records
  return HttpsStubReply::text(404, "no route");
}

// The 50 ms poll timeout bounds how long stop() waits for this loop to notice stopping_.
void HttpsStub::accept_loop() {
  block_pipe_signal();
  while (!stopping_) {
    pollfd ready{listener_, POLLIN, 0};
    if (::poll(&ready, 1, 50) <= 0) continue;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    // Connection threads are kept until stop() joins them; finished ones are not reaped earlier.
    connections_.emplace_back([this, fd] { serve(fd); });
  }
}

void HttpsStub::serve(int fd) {
  block_pipe_signal();
  // Bounded waits both ways, so a client that stops reading or writing cannot hold stop().
  timeval patience{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
  SSL* ssl = SSL_new(static_cast<SSL_CTX*>(context_));
  SSL_set_fd(ssl, fd);
  // A failed handshake skips straight to cleanup without recording anything.
  if (SSL_accept(ssl) == 1) {
    if (const auto request = read_request(ssl)) {
      const HttpsStubReply reply = answer_for(*request);
      // The delay applies before every action, Hang and Close included.
      pause_unless(stopping_, reply.delay);
      switch (reply.action) {
        // Holds the connection open until stop(); the 24-hour limit only caps the wait.
        case HttpsStubReply::Action::Hang: pause_unless(stopping_, std::chrono::hours(24)); break;
        // Close frees the session without writing or shutting down TLS, so the client sees the
        // connection drop with no reply.
        case HttpsStubReply::Action::Close: break;
        default:
          write_reply(ssl, reply, stopping_);
          // Sends the TLS close_notify before the socket closes.
          SSL_shutdown(ssl);
          break;
      }
    }
  }
  // Discards errors that a failed handshake, read or write left in this thread's OpenSSL error
  // queue.
  ERR_clear_error();
  SSL_free(ssl);
  ::close(fd);
}

}  // namespace corvane::test
