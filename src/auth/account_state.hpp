#pragma once
// The account's record in the managed state: sign-ins in progress, the account
// generation, the session notice and the flags the session gate and sign-out
// share with the command bodies. The set-up registers it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/app.hpp"
#include "async/async_mutex.hpp"
#include "async/guarded.hpp"
#include "auth/session_types.hpp"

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
  // Set once a started core's connection is confirmed; cleared (exchange) by whoever stops the core itself.
  std::atomic<bool> core_ignited{false};
  std::atomic<bool> signout_lock{false};
  std::atomic<bool> signout_clear_cached{false};
};

namespace auth {

// A second registration is refused; the first record stays.
void register_account_state(StateStore& store);

// Throws std::logic_error before the set-up has registered it.
HostState& host_state(const AppHandle& app);
std::shared_ptr<HostState> shared_host_state(const AppHandle& app);

}  // namespace auth
}  // namespace corvane
