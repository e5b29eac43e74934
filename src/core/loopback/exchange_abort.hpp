#pragma once
// Ends one core exchange early: from outside, when the caller gave up on it (a
// cancelled request), or at its deadline. The socket in use closes at once, so the
// core sees the connection end instead of answering into a request nobody waits
// for, and a wait in progress (a back-off, a proof retry) ends at once.
//
// The exchange runs on `executor`, a strand, and so does everything here but
// abort(): the close never meets the exchange's own use of the socket.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <memory>

namespace corvane::core {

class ExchangeAbort : public std::enable_shared_from_this<ExchangeAbort> {
 public:
  enum class Ending { None, Abandoned, Deadline };

  explicit ExchangeAbort(boost::asio::any_io_executor executor) : executor_(std::move(executor)) {}

  const boost::asio::any_io_executor& executor() const { return executor_; }

  // From any thread: the caller gave up on the exchange.
  void abort();
  // On the executor: the exchange's deadline passed.
  void expire();

  // Any thread. The first ending stays.
  Ending ending() const { return ending_.load(); }
  bool aborted() const { return ending() != Ending::None; }

  // On the executor: what the exchange waits on now, until set to null. Attaching
  // after the end is refused (false) and attaches nothing.
  bool attach(boost::asio::ip::tcp::socket* socket);
  bool attach(boost::asio::steady_timer* timer);

 private:
  bool end(Ending why);
  void interrupt();

  boost::asio::any_io_executor executor_;
  std::atomic<Ending> ending_{Ending::None};
  boost::asio::ip::tcp::socket* socket_ = nullptr;
  boost::asio::steady_timer* timer_ = nullptr;
};

}  // namespace corvane::core
