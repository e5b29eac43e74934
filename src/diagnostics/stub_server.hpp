#pragma once
// A small HTTP/1.1 responder on 127.0.0.1 for loopback stand-ins of remote
// services. Each connection gets its own thread (at most 16 at once), its
// request is read whole (head and Content-Length body, at most 64 KiB) within
// 5 seconds, then the handler answers it; a connection that stays silent is
// dropped. The listener and every connection are close-on-exec.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace corvane::acceptance {

struct StubRequest {
  std::string request_line;  // without its CRLF
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::chrono::system_clock::time_point arrived;
};

class StubServer;

// The handler's side of one connection.
class StubConnection {
 public:
  StubConnection(int fd, StubServer& server) : fd_(fd), server_(server) {}
  // Writes everything, continuing after partial writes; false on an error.
  bool send_all(std::string_view bytes);
  // Waits until the time passes (true), or the server stops or the client
  // hangs up first (false).
  bool pause_for(std::chrono::milliseconds time);
  // Waits until the server stops or the client hangs up.
  void hold_open();

 private:
  int fd_;
  StubServer& server_;
};

using StubHandler = std::function<void(const StubRequest&, StubConnection&)>;

// "HTTP/1.1 {status}\r\nContent-Type: application/json\r\nContent-Length: {n}\r\nConnection: close\r\n\r\n{body}"
std::string json_reply(std::string_view status_text, std::string_view body);

class StubServer {
 public:
  static constexpr std::size_t kMaxConnections = 16;
  static constexpr std::size_t kMaxRequestBytes = 64 * 1024;
  static constexpr std::chrono::seconds kRequestReadLimit{5};

  // Binds 127.0.0.1:0 with a backlog of 128.
  static std::expected<std::unique_ptr<StubServer>, std::string> bind_loopback();
  ~StubServer();
  StubServer(const StubServer&) = delete;
  StubServer& operator=(const StubServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>"
  std::string base() const;

  // Serves on its own thread until stop().
  void start(StubHandler handler);
  // Closes the listener, wakes every held connection and waits for all of them.
  void stop();

 private:
  friend class StubConnection;
  StubServer(int listener, std::uint16_t port, int stop_fd);
  void accept_loop();
  void serve(int fd);
  // Polls the fd for the events; false when the server stopped or the time ran out.
  bool wait_readable(int fd, std::chrono::steady_clock::time_point until);

  int listener_;
  std::uint16_t port_;
  int stop_fd_;  // an eventfd, readable once stop() has begun
  StubHandler handler_;
  std::thread acceptor_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t active_ = 0;  // under mutex_
  std::atomic<bool> stopping_{false};
};

}  // namespace corvane::acceptance
