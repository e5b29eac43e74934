/*
 * A blocking loopback TCP client for tests that need byte-exact requests. The constructor connects
 * or throws, and send writes the whole buffer in one call or throws. read_all collects bytes until
 * the peer closes or the time limit passes, and records whether it saw the close.
 */
#pragma once
// A bare TCP client for byte-exact exchanges with a loopback stub.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>

namespace corvane::test {

class RawClient {
 public:
  explicit RawClient(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      throw std::runtime_error("connect to the stub failed");
    }
  }
  ~RawClient() { ::close(fd_); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  void send(std::string_view bytes) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE; a short send
    // also counts as failure.
    if (::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size())) {
      throw std::runtime_error("send to the stub failed");
    }
  }
  // Everything until the stub closes, or what came before the limit.
  std::string read_all(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    std::string bytes;
    const auto until = std::chrono::steady_clock::now() + limit;
    char buffer[4096];
    for (;;) {
      // The remaining time is recomputed each round, so the limit bounds the whole read and not
      // each poll separately.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      pollfd fd{fd_, POLLIN, 0};
      // A timeout or poll error returns what has arrived so far and leaves closed_ false.
      if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0) return bytes;
      const auto got = ::recv(fd_, buffer, sizeof buffer, 0);
      // Zero bytes means the peer closed; a receive error is recorded as closed as well.
      if (got <= 0) {
        closed_ = true;
        return bytes;
      }
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
  }
  bool closed() const { return closed_; }

 private:
  int fd_;
  bool closed_ = false;
};

}  // namespace corvane::test
