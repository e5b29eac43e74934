#pragma once
// Local-speech control: one speech request at a time, and a stop watermark that
// stops every request issued up to it.
#include <atomic>
#include <cstdint>

#include "async/async_mutex.hpp"

namespace corvane::speech {

struct SpeechControl {
  AsyncMutex permit;  // held by the single active speech request
  std::atomic<std::uint64_t> stop_watermark{0};
  AsyncMutex active_lock;
  std::uint64_t active_request_id = 0;  // under active_lock
};

}  // namespace corvane::speech
