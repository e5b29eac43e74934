/*
 * Implements the loopback HTTP stub. bind_loopback creates the listener and an eventfd, and start
 * runs accept_loop on its own thread. Each accepted socket is served on a detached thread that
 * reads one request and hands it to the handler with a StubConnection. The eventfd is the shared
 * stop signal: the accept loop, request reads and connection pauses all poll it, so stop() wakes
 * them. active_, guarded by mutex_, counts live connection threads. The acceptor waits while 16
 * are live, and stop() waits for the count to reach zero.
 */
#include "diagnostics/stub_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace corvane::acceptance {
namespace {

std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

std::string lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Only spaces and tabs are trimmed.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Parses the head; answers the Content-Length (0 when absent), or nothing for a malformed head.
std::optional<std::size_t> parse_head(std::string_view head, StubRequest& request) {
  // With no CRLF in the head, the whole head is the request line.
  const auto line_end = head.find("\r\n");
  request.request_line = std::string(head.substr(0, line_end));
  const auto first_space = request.request_line.find(' ');
  const auto second_space = request.request_line.find(' ', first_space == std::string::npos ? 0 : first_space + 1);
  // The request line needs two spaces, so "GET /" alone is malformed. The text after the second
  // space is not checked.
  if (first_space == std::string::npos || second_space == std::string::npos) return std::nullopt;
  request.method = request.request_line.substr(0, first_space);
  request.target = request.request_line.substr(first_space + 1, second_space - first_space - 1);
  std::size_t content_length = 0;
  auto rest = line_end == std::string_view::npos ? std::string_view() : head.substr(line_end + 2);
  while (!rest.empty()) {
    const auto end = rest.find("\r\n");
    const auto line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
    const auto colon = line.find(':');
    // A header line without a colon is skipped without failing the request.
    if (colon == std::string_view::npos) continue;
    auto name = std::string(trim(line.substr(0, colon)));
    auto value = std::string(trim(line.substr(colon + 1)));
    // The header name matches in any case. The value must be entirely digits that fit size_t, so
    // "-1", "12abc" or an overflow refuses the request. A repeated Content-Length keeps its last
    // value.
    if (lower(name) == "content-length") {
      const auto [ptr, error] = std::from_chars(value.data(), value.data() + value.size(), content_length);
      if (error != std::errc() || ptr != value.data() + value.size()) return std::nullopt;
    }
    request.headers.emplace_back(std::move(name), std::move(value));
  }
  return content_length;
}

enum class ReadOutcome { Complete, Malformed, TimedOut };

}  // namespace

std::string json_reply(std::string_view status_text, std::string_view body) {
  std::string reply = "HTTP/1.1 ";
  reply += status_text;
  reply += "\r\nContent-Type: application/json\r\nContent-Length: ";
  reply += std::to_string(body.size());
  reply += "\r\nConnection: close\r\n\r\n";
  reply += body;
  return reply;
}

bool StubConnection::send_all(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes a vanished peer return an error here instead of raising SIGPIPE.
    const auto sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

bool StubConnection::pause_for(std::chrono::milliseconds time) {
  const auto until = std::chrono::steady_clock::now() + time;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return true;
    // POLLRDHUP reports the peer's hang-up. Any event on either descriptor, or a poll failure
    // other than EINTR, ends the pause with false.
    pollfd fds[2] = {{fd_, POLLRDHUP, 0}, {server_.stop_fd_, POLLIN, 0}};
    const int ready = ::poll(fds, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready != 0) return false;
  }
}

void StubConnection::hold_open() {
  while (pause_for(std::chrono::hours(1))) {
  }
}

StubServer::StubServer(int listener, std::uint16_t port, int stop_fd)
    : listener_(listener), port_(port), stop_fd_(stop_fd) {}

std::expected<std::unique_ptr<StubServer>, std::string> StubServer::bind_loopback() {
  // Port 0 lets the kernel pick a free port, and getsockname reads it back below.
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return std::unexpected(errno_text("socket"));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 128) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // The errno text is taken before close, which may change errno.
    auto error = errno_text("listen on 127.0.0.1");
    ::close(listener);
    return std::unexpected(std::move(error));
  }
  const int stop_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stop_fd < 0) {
    auto error = errno_text("eventfd");
    ::close(listener);
    return std::unexpected(std::move(error));
  }
  return std::unique_ptr<StubServer>(new StubServer(listener, ntohs(address.sin_port), stop_fd));
}

StubServer::~StubServer() {
  stop();
  ::close(stop_fd_);
}

std::string StubServer::base() const { return "http://127.0.0.1:" + std::to_string(port_); }

void StubServer::start(StubHandler handler) {
  handler_ = std::move(handler);
  acceptor_ = std::thread([this] { accept_loop(); });
}

void StubServer::stop() {
  // Only the first call proceeds. Later calls return at once.
  if (stopping_.exchange(true)) return;
  const std::uint64_t one = 1;
  (void)::write(stop_fd_, &one, sizeof one);
  if (acceptor_.joinable()) acceptor_.join();
  ::close(listener_);
  std::unique_lock lock(mutex_);
  // Connection threads are detached and use this object, so stop must not return while any is
  // still running.
  changed_.wait(lock, [this] { return active_ == 0; });
}

bool StubServer::wait_readable(int fd, std::chrono::steady_clock::time_point until) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    const int ready = ::poll(fds, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    // Returns false on timeout, on a poll failure or once stop has fired. An error or hang-up on
    // fd returns true, and the following recv then reports it.
    if (ready <= 0 || fds[1].revents != 0) return false;
    return true;
  }
}

void StubServer::accept_loop() {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      // Holds off accepting while 16 connections are live.
      changed_.wait(lock, [this] { return active_ < kMaxConnections || stopping_.load(); });
    }
    if (stopping_.load()) return;
    pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    // A poll interrupted by a signal retries unless stop has fired. Any other failure, or the stop
    // signal, ends the loop.
    if (::poll(fds, 2, -1) < 0 || fds[1].revents != 0) {
      if (errno == EINTR && fds[1].revents == 0) continue;
      return;
    }
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;  // a failed accept is ignored
    {
      std::lock_guard lock(mutex_);
      // Counted before the thread starts, so stop() cannot see zero while a connection is about to
      // be served.
      ++active_;
    }
    std::thread([this, fd] {
      serve(fd);
      ::close(fd);
      std::lock_guard lock(mutex_);
      --active_;
      changed_.notify_all();
    }).detach();
  }
}

void StubServer::serve(int fd) {
  // One deadline covers the whole request rather than each recv, so a client trickling bytes is
  // dropped after 5 seconds in total.
  const auto until = std::chrono::steady_clock::now() + kRequestReadLimit;
  StubRequest request;
  std::string bytes;
  std::optional<std::size_t> head_end;
  std::size_t content_length = 0;
  auto outcome = ReadOutcome::TimedOut;
  char buffer[8192];
  for (;;) {
    // Checked before each wait, so a body that arrived in the same recv as the head completes
    // without another poll. For example, a head ending at 100 gives head_end 104, and with
    // Content-Length 10 the request completes once 114 bytes are held.
    if (head_end && bytes.size() >= *head_end + content_length) {
      outcome = ReadOutcome::Complete;
      break;
    }
    if (!wait_readable(fd, until)) break;
    const auto received = ::recv(fd, buffer, sizeof buffer, 0);
    if (received < 0 && errno == EINTR) continue;
    // A peer closing (0) or a recv error before the request is whole counts as malformed.
    if (received <= 0) {
      outcome = ReadOutcome::Malformed;
      break;
    }
    bytes.append(buffer, static_cast<std::size_t>(received));
    if (bytes.size() > kMaxRequestBytes) {
      outcome = ReadOutcome::Malformed;
      break;
    }
    if (!head_end) {
      const auto end = bytes.find("\r\n\r\n");
      if (end == std::string::npos) continue;
      auto length = parse_head(std::string_view(bytes).substr(0, end), request);
      // A declared length that would push the request past 64 KiB is refused before any body bytes
      // are awaited.
      if (!length || end + 4 + *length > kMaxRequestBytes) {
        outcome = ReadOutcome::Malformed;
        break;
      }
      head_end = end + 4;
      content_length = *length;
    }
  }
  StubConnection connection(fd, *this);
  // Both a silent client and a stop during reading end as TimedOut and get no reply.
  if (outcome == ReadOutcome::TimedOut) return;  // a silent client is dropped
  if (outcome == ReadOutcome::Malformed) {
    connection.send_all(json_reply("404 Not Found", ""));
    return;
  }
  // Bytes beyond the declared body, such as a second pipelined request, are dropped.
  request.body = bytes.substr(*head_end, content_length);
  request.arrived = std::chrono::system_clock::now();
  handler_(request, connection);
}

}  // namespace corvane::acceptance
