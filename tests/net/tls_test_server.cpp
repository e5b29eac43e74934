/*
 * Runs two loopback test peers, each on its own thread that the constructor starts and the
 * destructor stops. One is a TLS server that reads one HTTP request per connection, records it and
 * writes the scripted reply. The other is a proxy that answers CONNECT by relaying bytes to a
 * fixed local port. Both bind port 0 and read back the port the kernel chose, and both poll their
 * listener in 50 ms steps so the stopping_ flag is seen promptly. Each guards its recorded list
 * with a mutex because tests read it from another thread, and connections are handled strictly one
 * after another.
 */
#include "tls_test_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace corvane::net::test {
namespace {

using namespace std::chrono_literals;

int loopback_listener(std::uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("test server: cannot listen");
  }
  port = ntohs(address.sin_port);
  return fd;
}

// Waits up to 50 ms for a connection; -1 when none came.
int accept_one(int listener) {
  pollfd ready{listener, POLLIN, 0};
  if (::poll(&ready, 1, 50) <= 0) return -1;
  return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

void pause_unless(const std::atomic<bool>& stopping, std::chrono::milliseconds delay) {
  const auto end = std::chrono::steady_clock::now() + delay;
  while (!stopping && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
}

// Lowercases a copy only to find the header, then parses the number from the original. 17 is the
// length of the searched text: two bytes of line break plus the 15 of content-length:. The leading
// line break means only a header starting with that name matches, and a head without it yields a
// body length of 0.
std::size_t content_length(const std::string& head) {
  std::string lower;
  for (char c : head) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto at = lower.find("\r\ncontent-length:");
  if (at == std::string::npos) return 0;
  return std::stoul(head.substr(at + 17));
}

// A client that hangs up mid-write must not end the test process.
void block_pipe_signal() {
  sigset_t pipe;
  ::sigemptyset(&pipe);
  ::sigaddset(&pipe, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
}

}  // namespace

TlsTestServer::TlsTestServer(const corvane::test::TestCertificates& certificates, Script script)
    : script_(std::move(script)) {
  context_ = corvane::test::make_server_context(certificates);
  listener_ = loopback_listener(port_);
  thread_ = std::thread([this] { serve(); });
}

// Setting the flag first lets the serving loop finish, since it checks the flag between 50 ms
// polls and between writes. The join must precede freeing the context because serve still uses it.
TlsTestServer::~TlsTestServer() {
  stopping_ = true;
  thread_.join();
  ::close(listener_);
  SSL_CTX_free(static_cast<SSL_CTX*>(context_));
}

std::vector<ReceivedRequest> TlsTestServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void TlsTestServer::serve() {
  block_pipe_signal();
  while (!stopping_) {
    const int fd = accept_one(listener_);
    if (fd < 0) continue;
    // A two-second receive timeout makes SSL_read fail on a silent client instead of blocking, so
    // the thread gets back to checking stopping_.
    timeval patience{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(context_));
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) {
      std::string received;
      char buffer[4096];
      std::size_t head_end = std::string::npos;
      // Reads until the blank line that ends the head; any bytes past it from the same read become
      // the start of the body.
      while (head_end == std::string::npos) {
        const int n = SSL_read(ssl, buffer, sizeof buffer);
        if (n <= 0) break;
        received.append(buffer, static_cast<std::size_t>(n));
        head_end = received.find("\r\n\r\n");
      }
      if (head_end != std::string::npos) {
        ReceivedRequest request;
        request.head = received.substr(0, head_end);
        const std::size_t wanted = content_length(request.head);
        request.body = received.substr(head_end + 4);
        // Keeps reading until the body reaches the Content-Length size, stopping early if the
        // client closes or the receive timeout expires.
        while (request.body.size() < wanted) {
          const int n = SSL_read(ssl, buffer, sizeof buffer);
          if (n <= 0) break;
          request.body.append(buffer, static_cast<std::size_t>(n));
        }
        // Method and target are the first two space-separated words of the request line.
        const auto first_space = request.head.find(' ');
        const auto second_space = request.head.find(' ', first_space + 1);
        request.method = request.head.substr(0, first_space);
        request.target = request.head.substr(first_space + 1, second_space - first_space - 1);
        {
          // The request is recorded before the script runs and before any delay, so a test can see
          // it while the reply is still held back.
          std::lock_guard lock(mutex_);
          requests_.push_back(request);
        }
        const ScriptedAnswer answer = script_(request);
        pause_unless(stopping_, answer.delay);
        std::size_t written = 0;
        // Writes in pieces of at most 16384 bytes and stops once the destructor has begun, so a
        // long reply does not hold up shutdown.
        while (!stopping_ && written < answer.raw.size()) {
          const int n = SSL_write(ssl, answer.raw.data() + written,
                                  static_cast<int>(std::min<std::size_t>(answer.raw.size() - written, 16384)));
          if (n <= 0) break;
          written += static_cast<std::size_t>(n);
        }
        SSL_shutdown(ssl);
      }
    }
    // Clears OpenSSL's per-thread error queue, so a failed handshake or read on one connection
    // leaves nothing behind for the next.
    ERR_clear_error();
    SSL_free(ssl);
    ::close(fd);
  }
}

ConnectProxy::ConnectProxy(std::uint16_t target_port) : target_port_(target_port) {
  listener_ = loopback_listener(port_);
  thread_ = std::thread([this] { serve(); });
}

ConnectProxy::~ConnectProxy() {
  stopping_ = true;
  thread_.join();
  ::close(listener_);
}

std::vector<std::string> ConnectProxy::connect_lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

void ConnectProxy::serve() {
  block_pipe_signal();
  while (!stopping_) {
    const int client = accept_one(listener_);
    if (client < 0) continue;
    std::string head;
    char buffer[16384];
    // Collects bytes until the blank line ending the proxy request head; only its first line is
    // recorded.
    while (head.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      head.append(buffer, static_cast<std::size_t>(n));
    }
    {
      std::lock_guard lock(mutex_);
      lines_.push_back(head.substr(0, head.find("\r\n")));
    }
    const int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(target_port_);
    // Any request not starting with CONNECT, or a failed connect to the target port, gets a 502
    // with an empty body.
    if (head.starts_with("CONNECT ") &&
        ::connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      const std::string established = "HTTP/1.1 200 Connection established\r\n\r\n";
      ::send(client, established.data(), established.size(), MSG_NOSIGNAL);
      // Relays in both directions, polling 50 ms at a time so stopping_ is rechecked. A read of
      // zero bytes or an error on either side, or a short send, ends the tunnel.
      pollfd ends[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
      bool open = true;
      while (open && !stopping_) {
        if (::poll(ends, 2, 50) <= 0) continue;
        for (int i = 0; i < 2 && open; ++i) {
          if (!(ends[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
          const ssize_t n = ::recv(ends[i].fd, buffer, sizeof buffer, 0);
          if (n <= 0 || ::send(ends[1 - i].fd, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) open = false;
        }
      }
    } else {
      const std::string refused = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
      ::send(client, refused.data(), refused.size(), MSG_NOSIGNAL);
    }
    ::close(upstream);
    ::close(client);
  }
}

}  // namespace corvane::net::test
