#pragma once
// One speech request at a time, stoppable by identity. A begin takes the
// permit without waiting and registers the request's stop signal; a stop
// raises the watermark first and then signals the running request when its
// identity is not above the stop's, so a request issued before a stop is
// either refused at its begin or signalled.
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "desktop/speech_control.hpp"

namespace corvane::speech {

inline constexpr std::chrono::seconds kStopWait{3};

struct SpeechTicket {
  AsyncMutex::Guard permit;
  std::shared_ptr<core::AsyncLatch> stop;  // set when a stop names this request
};

boost::asio::awaitable<std::expected<SpeechTicket, std::string>> begin_speech_request(SpeechControl& speech,
                                                                                      std::uint64_t request_id);

// Drops the request's stop signal from the slot (its identity stays) and frees the permit.
boost::asio::awaitable<void> end_speech_request(SpeechControl& speech, SpeechTicket ticket);

// Stops every request up to the identity; waits up to 3 s for a signalled request to end.
boost::asio::awaitable<std::expected<void, std::string>> stop_speech(SpeechControl& speech, std::uint64_t request_id);

}  // namespace corvane::speech
