#include "desktop/stop_speech.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "desktop/speech_request.hpp"

namespace corvane::speech {

boost::asio::awaitable<void> stop_speech_now(SpeechControl& speech) {
  // Request ids are microsecond times: everything issued up to the next
  // millisecond is covered, and so is the active request whatever its id.
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  std::uint64_t stop_at = millis < 0 ? 0 : (static_cast<std::uint64_t>(millis) + 1) * 1000;
  {
    auto guard = co_await speech.active_lock.lock();
    if (speech.active_stop) stop_at = std::max(stop_at, speech.active_request_id);
  }
  auto stopped = co_await stop_speech(speech, stop_at);
  (void)stopped;  // a request still stopping, or an identity past the page's range, changes nothing here
}

}  // namespace corvane::speech
