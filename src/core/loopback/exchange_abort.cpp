#include "core/loopback/exchange_abort.hpp"

#include <boost/asio/post.hpp>

namespace corvane::core {

void ExchangeAbort::abort() {
  std::shared_ptr<boost::asio::ip::tcp::socket> socket;
  {
    std::lock_guard lock(mutex_);
    aborted_ = true;
    socket = std::move(socket_);
  }
  if (!socket) return;
  // The handler keeps the socket alive until it ran; its pending operations end
  // with operation_aborted and the exchange unwinds.
  const auto executor = socket->get_executor();
  boost::asio::post(executor, [socket] {
    boost::system::error_code ignored;
    socket->shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
    socket->close(ignored);
  });
}

bool ExchangeAbort::aborted() const {
  std::lock_guard lock(mutex_);
  return aborted_;
}

bool ExchangeAbort::attach(std::shared_ptr<boost::asio::ip::tcp::socket> socket) {
  std::lock_guard lock(mutex_);
  if (aborted_) return false;
  socket_ = std::move(socket);
  return true;
}

void ExchangeAbort::detach() {
  std::lock_guard lock(mutex_);
  socket_.reset();
}

}  // namespace corvane::core
