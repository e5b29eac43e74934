#pragma once
// Ends one core exchange from outside: the caller gave up on it (a cancelled
// request), so its socket closes at once and the core sees the connection end
// instead of answering into a request nobody waits for. The close runs on the
// socket's own executor, never beside the exchange's own use of the socket.
#include <boost/asio/ip/tcp.hpp>

#include <memory>
#include <mutex>

namespace corvane::core {

class ExchangeAbort {
 public:
  // Closes the attached socket, if any, and refuses every later one.
  void abort();
  bool aborted() const;

  // The exchange's socket from now on; false (and nothing attached) once aborted.
  bool attach(std::shared_ptr<boost::asio::ip::tcp::socket> socket);
  void detach();

 private:
  mutable std::mutex mutex_;
  bool aborted_ = false;
  std::shared_ptr<boost::asio::ip::tcp::socket> socket_;
};

}  // namespace corvane::core
