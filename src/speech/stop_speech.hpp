#pragma once
// Retires every local speech request issued before now. Until local speech
// exists there is never one running, so the stop succeeds at once.
#include <boost/asio/awaitable.hpp>

#include "speech/speech_control.hpp"

namespace corvane::speech {

boost::asio::awaitable<void> stop_speech_now(SpeechControl& speech);

}  // namespace corvane::speech
