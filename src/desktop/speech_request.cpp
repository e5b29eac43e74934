/*
 * Provides begin, end and stop for speech requests over the shared SpeechControl.
 * begin_speech_request takes the permit without waiting, checks the id against the stop watermark
 * under active_lock, and records a fresh stop latch. The ticket keeps the permit until
 * end_speech_request clears the latch and unlocks it. stop_speech raises the watermark, signals
 * the active latch when its id is at or below the given one, and waits up to kStopWait for the
 * permit to come free.
 */
#include "desktop/speech_request.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "desktop/speech_texts.hpp"

namespace corvane::speech {
namespace {

bool valid_identity(std::uint64_t request_id) { return request_id >= 1 && request_id <= kMaxRequestId; }

// The compare-exchange loop only raises the watermark. For example, with the watermark at 9,
// raising to 5 leaves it at 9.
void raise_watermark(std::atomic<std::uint64_t>& watermark, std::uint64_t to) {
  std::uint64_t current = watermark.load();
  while (current < to && !watermark.compare_exchange_weak(current, to)) {
  }
}

boost::asio::awaitable<bool> permit_taken(AsyncMutex& permit) {
  // Locked and released at once, so this completes only after the active request has ended.
  auto guard = co_await permit.lock();
  co_return true;  // given back at once
}

boost::asio::awaitable<bool> time_passes(std::chrono::steady_clock::time_point until) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, until);
  boost::system::error_code error;
  co_await timer.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, error));
  // Only which branch of the race finished is used, not this value.
  co_return false;
}

}  // namespace

boost::asio::awaitable<std::expected<SpeechTicket, std::string>> begin_speech_request(SpeechControl& speech,
                                                                                      std::uint64_t request_id) {
  // A second request is refused at once rather than queued.
  auto permit = speech.permit.try_lock();
  if (!permit) co_return std::unexpected(std::string(kAlreadyActive));
  auto slot = co_await speech.active_lock.lock();
  // Ids at or below the watermark were stopped before they could start.
  if (!valid_identity(request_id) || request_id <= speech.stop_watermark.load()) {
    co_return std::unexpected(std::string(kRequestStopped));  // the permit goes back with `permit`
  }
  auto stop = std::make_shared<core::AsyncLatch>();
  speech.active_request_id = request_id;
  speech.active_stop = stop;
  // The slot is released here while the permit stays with the ticket.
  slot.unlock();
  co_return SpeechTicket{std::move(*permit), std::move(stop)};
}

boost::asio::awaitable<void> end_speech_request(SpeechControl& speech, SpeechTicket ticket) {
  {
    auto slot = co_await speech.active_lock.lock();
    // The latch is cleared under the slot before the permit is freed, so a later stop finds
    // nothing to signal.
    speech.active_stop.reset();
  }
  ticket.permit.unlock();
}

boost::asio::awaitable<std::expected<void, std::string>> stop_speech(SpeechControl& speech, std::uint64_t request_id) {
  using namespace boost::asio::experimental::awaitable_operators;
  if (!valid_identity(request_id)) co_return std::unexpected(std::string(kInvalidIdentity));
  // Raised before the slot is locked: a begin after this point is refused.
  raise_watermark(speech.stop_watermark, request_id);
  {
    auto slot = co_await speech.active_lock.lock();
    // If a newer request is active, nothing is signalled. For example, with request 7 active,
    // stop(5) only raises the watermark and succeeds.
    if (!speech.active_stop || speech.active_request_id > request_id) co_return std::expected<void, std::string>{};
    // The latch is moved out so that a second stop finds no latch to signal.
    std::shared_ptr<core::AsyncLatch> signal = std::move(speech.active_stop);
    speech.active_stop.reset();
    signal->set();
  }
  const auto until = std::chrono::steady_clock::now() + kStopWait;
  auto ended = co_await (permit_taken(speech.permit) || time_passes(until));
  // Index 1 means the wait ran out while the request was still holding the permit.
  if (ended.index() == 1) co_return std::unexpected(std::string(kStillStopping));
  co_return std::expected<void, std::string>{};
}

}  // namespace corvane::speech
