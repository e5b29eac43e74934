#pragma once
// Retires every local speech request issued before now: raises the stop
// watermark past this moment's identities and stops the running request,
// whatever its identity, waiting up to 3 s for it to end. Never fails.
#include <boost/asio/awaitable.hpp>

#include "desktop/speech_control.hpp"

namespace corvane::speech {

boost::asio::awaitable<void> stop_speech_now(SpeechControl& speech);

}  // namespace corvane::speech
