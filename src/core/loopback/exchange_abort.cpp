/*
 * Records the first ending atomically. Only the call that sets that ending closes the attached
 * socket and cancels the attached timer. abort posts that interruption to the executor so it runs
 * on the exchange's strand, while expire already runs there.
 */
#include "core/loopback/exchange_abort.hpp"

#include <boost/asio/post.hpp>

namespace corvane::core {

bool ExchangeAbort::end(Ending why) {
  Ending none = Ending::None;
  // The exchange succeeds only from None, so exactly one of abort and expire wins and interrupt
  // runs at most once.
  return ending_.compare_exchange_strong(none, why);
}

void ExchangeAbort::abort() {
  if (!end(Ending::Abandoned)) return;
  // The pending operations end with operation_aborted and the exchange unwinds.
  boost::asio::post(executor_, [self = shared_from_this()] { self->interrupt(); });
}

void ExchangeAbort::expire() {
  if (end(Ending::Deadline)) interrupt();
}

void ExchangeAbort::interrupt() {
  boost::system::error_code ignored;
  if (socket_) {
    socket_->shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
    socket_->close(ignored);
  }
  if (timer_) timer_->cancel();
}

bool ExchangeAbort::attach(boost::asio::ip::tcp::socket* socket) {
  // Detaching with null is always allowed, even after the end.
  if (socket && aborted()) return false;
  socket_ = socket;
  return true;
}

bool ExchangeAbort::attach(boost::asio::steady_timer* timer) {
  if (timer && aborted()) return false;
  timer_ = timer;
  return true;
}

}  // namespace corvane::core
