#pragma once
// The one shared state object of the process, built by the setup hook and kept
// in the managed-state store until exit.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "async/async_mutex.hpp"
#include "async/guarded.hpp"
#include "auth/session_types.hpp"
#include "core/core_record.hpp"
#include "core/core_timing.hpp"
#include "desktop/speech_control.hpp"
#include "updates/update_record.hpp"

namespace corvane {

// Browser and device sign-ins in progress, keyed by their OAuth state text.
struct PendingSignInTable {
  AsyncMutex lock;
  auth::PendingSignIns by_state;  // under lock
};

// State shared by the command bodies.
struct HostState {
  std::shared_ptr<AsyncMutex> command_lock = std::make_shared<AsyncMutex>();
  PendingSignInTable pending_sign_ins;
  std::atomic<std::uint64_t> account_generation{0};
  // Moved only by the Zerodha cleanup, as its first step; broker logins compare it.
  std::atomic<std::uint64_t> broker_epoch{0};
  AsyncMutex account_lock;
  Guarded<auth::SessionNoticeValue> session_notice;
  Guarded<std::optional<std::string>> cleanup_token;
  AsyncMutex verification_lock;
  std::atomic<bool> signed_out{false};
  std::atomic<bool> hydrated{false};
  std::atomic<bool> signout_lock{false};
  std::atomic<bool> signout_clear_cached{false};
};

struct AppState {
  explicit AppState(core::CoreTiming timing) : core_timing(timing) {}

  std::shared_ptr<core::CoreRecord> core = std::make_shared<core::CoreRecord>();
  Guarded<core::SupervisorChannels> supervisor_channels;
  Guarded<core::CoreTiming> core_timing;
  std::atomic<bool> core_enabled{false};
  std::shared_ptr<HostState> host = std::make_shared<HostState>();
  std::shared_ptr<Guarded<core::CancelRegistry>> cancel_registry = std::make_shared<Guarded<core::CancelRegistry>>();
  Guarded<updates::UpdateRecord> updater;
  speech::SpeechControl speech;
};

// AppState with the built-in timing contract; a contract value outside 1..60 is a fatal stop.
std::shared_ptr<AppState> build_app_state();

}  // namespace corvane
