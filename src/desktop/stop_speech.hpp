#pragma once
// Retires every local speech request issued before now. Until local speech
// exists this only raises the stop watermark, which every new request is
// checked against.
#include <boost/asio/awaitable.hpp>

#include "desktop/speech_control.hpp"

namespace corvane::speech {

boost::asio::awaitable<void> stop_speech_now(SpeechControl& speech);

}  // namespace corvane::speech
