#pragma once
// Local-speech control: one speech request at a time, and a stop watermark that
// stops every request issued up to it.
#include <atomic>
#include <cstdint>

#include "app/app.hpp"
#include "async/async_mutex.hpp"

namespace corvane::speech {

struct SpeechControl {
  AsyncMutex permit;  // held by the single active speech request
  std::atomic<std::uint64_t> stop_watermark{0};
  AsyncMutex active_lock;
  std::uint64_t active_request_id = 0;  // under active_lock
};

// The control's place in the managed state, registered by the set-up; the
// lookup throws std::logic_error before that.
void register_speech_control(StateStore& store);
SpeechControl& speech_control(const AppHandle& app);

}  // namespace corvane::speech
