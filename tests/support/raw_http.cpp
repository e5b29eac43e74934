/*
 * Connects to a loopback port, sends a raw request and reads until the peer closes or resets or
 * the time runs out, then splits the bytes into status, headers and body. If the socket cannot be
 * created or connected, the reply comes back with connected false and nothing else set.
 * raw_http_request builds request text, and loopback_port_of takes the port from an address.
 */
#include "support/raw_http.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

namespace corvane::test {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

void split_reply(RawHttpReply& reply) {
  const auto head_end = reply.bytes.find("\r\n\r\n");
  // Without a blank line ending the head nothing is split, so status stays 0 and headers and body
  // stay empty.
  if (head_end == std::string::npos) return;
  std::string_view head(reply.bytes.data(), head_end);
  reply.body = reply.bytes.substr(head_end + 4);
  const auto line_end = head.find("\r\n");
  const auto status_line = head.substr(0, line_end);
  // The three digits after "HTTP/1.x " sit at offsets 9 to 11, so "HTTP/1.1 404 Not Found" gives
  // 404.
  if (status_line.size() >= 12 && status_line.starts_with("HTTP/1.")) {
    std::from_chars(status_line.data() + 9, status_line.data() + 12, reply.status);
  }
  auto rest = line_end == std::string_view::npos ? std::string_view() : head.substr(line_end + 2);
  while (!rest.empty()) {
    const auto end = rest.find("\r\n");
    const auto line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
    const auto colon = line.find(':');
    // Lines without a colon are skipped. Leading spaces of a value are dropped and trailing ones
    // kept.
    if (colon == std::string_view::npos) continue;
    auto value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    reply.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
}

}  // namespace

std::optional<std::string> RawHttpReply::header(std::string_view name) const {
  const auto wanted = lower(name);
  for (const auto& [key, value] : headers) {
    // Both sides are lowered, so "content-length" finds "Content-Length".
    if (lower(key) == wanted) return value;
  }
  return std::nullopt;
}

RawHttpReply raw_http_exchange(std::uint16_t port, std::string_view request, std::chrono::milliseconds limit) {
  RawHttpReply reply;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return reply;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return reply;
  }
  reply.connected = true;
  std::string_view left = request;
  while (!left.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE. A short send
    // resumes where it stopped, and any other failure stops sending but still reads the reply.
    const auto sent = ::send(fd, left.data(), left.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) break;
    left.remove_prefix(static_cast<std::size_t>(sent));
  }
  const auto until = std::chrono::steady_clock::now() + limit;
  char buffer[8192];
  for (;;) {
    // The wait is recomputed each round from one deadline, so limit bounds the whole read, not
    // each recv. On timeout, closed and reset both stay false.
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd ready{fd, POLLIN, 0};
    if (wait.count() <= 0 || ::poll(&ready, 1, static_cast<int>(wait.count())) <= 0) break;
    const auto got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      reply.closed = got == 0;
      reply.reset = got < 0 && errno == ECONNRESET;
      break;
    }
    reply.bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  split_reply(reply);
  return reply;
}

std::string raw_http_request(std::string_view method, std::string_view target,
                             const std::vector<std::pair<std::string, std::string>>& headers, std::string_view body) {
  std::string text = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  for (const auto& [name, value] : headers) text += name + ": " + value + "\r\n";
  if (!body.empty()) text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  text += "Connection: close\r\n\r\n";
  text += body;
  return text;
}

std::uint16_t loopback_port_of(std::string_view address) {
  constexpr std::string_view prefix = "http://127.0.0.1:";
  if (!address.starts_with(prefix)) return 0;
  address.remove_prefix(prefix.size());
  unsigned port = 0;
  const auto [end, error] = std::from_chars(address.data(), address.data() + address.size(), port);
  if (error != std::errc() || port > 65535) return 0;
  return static_cast<std::uint16_t>(port);
}

}  // namespace corvane::test
