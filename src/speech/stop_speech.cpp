/*
 * Finishes at once without touching the speech control.
 */
#include "speech/stop_speech.hpp"

namespace corvane::speech {

boost::asio::awaitable<void> stop_speech_now(SpeechControl&) { co_return; }

}  // namespace corvane::speech
