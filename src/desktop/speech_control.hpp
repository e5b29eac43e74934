#pragma once
// Local-speech control: one speech request at a time, and a stop watermark that
// stops every request issued up to it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "app/app.hpp"
#include "async/async_mutex.hpp"
#include "async/async_notify.hpp"
#include "desktop/speech_launcher.hpp"

namespace corvane::speech {

// Request identities travel in the page as doubles: 1 to 2^53 - 1.
inline constexpr std::uint64_t kMaxRequestId = (std::uint64_t{1} << 53) - 1;

struct SpeechControl {
  AsyncMutex permit;  // held by the single active speech request
  std::atomic<std::uint64_t> stop_watermark{0};
  AsyncMutex active_lock;
  std::uint64_t active_request_id = 0;  // under active_lock
  // The running request's stop signal; a stop sets it. Under active_lock.
  std::shared_ptr<core::AsyncLatch> active_stop;
  // How requests start the speech program; none: the program beside the host.
  // Set before the first request (tests point it at other programs).
  std::optional<SpeechLauncher> launcher;
};

// The control's place in the managed state, registered by the set-up; the
// lookup throws std::logic_error before that.
void register_speech_control(StateStore& store);
SpeechControl& speech_control(const AppHandle& app);

}  // namespace corvane::speech
