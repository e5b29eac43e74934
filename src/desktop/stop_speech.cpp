#include "desktop/stop_speech.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace corvane::speech {

boost::asio::awaitable<void> stop_speech_now(SpeechControl& speech) {
  // Request ids are microsecond times: everything issued up to the next
  // millisecond is covered, and so is the active request whatever its id.
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  std::uint64_t stop_at = millis < 0 ? 0 : (static_cast<std::uint64_t>(millis) + 1) * 1000;
  {
    auto guard = co_await speech.active_lock.lock();
    stop_at = std::max(stop_at, speech.active_request_id);
  }
  std::uint64_t current = speech.stop_watermark.load();
  while (current < stop_at && !speech.stop_watermark.compare_exchange_weak(current, stop_at)) {
  }
}

}  // namespace corvane::speech
