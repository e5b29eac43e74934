/*
 * Drives the end of a sign-in: a browser attempt is registered under the account lock with the
 * next account generation, taken back by its state string, and finished by storing the session
 * through the blocking pool. The account generation is the shared state that ties these together:
 * registering, failing and cancelling all advance it, so a completion or failure that carries an
 * older number is stale. When the vault refuses a new session, the issued token is revoked at
 * once; if that fails, the token is kept and the account is locked for the next sign-out.
 * persist_new_session expects the account lock to be held, as finish_sign_in does.
 */
#include "auth/sign_in_attempts.hpp"

#include <chrono>
#include <exception>

#include "async/async_runtime.hpp"
#include "app/events.hpp"
#include "auth/account_context.hpp"
#include "auth/account_texts.hpp"
#include "auth/app_secrets.hpp"
#include "auth/cleanup_markers.hpp"
#include "auth/session_state.hpp"
#include "auth/sign_out.hpp"
#include "log/log.hpp"
#include "secrets/audit.hpp"
#include "secrets/transaction.hpp"
#include "secrets/sign_in_import.hpp"

namespace corvane::auth {
namespace {

// Gives wall-clock seconds since the Unix epoch as decimal text. duration_cast truncates, so 1.9 s
// gives "1". A clock set before the epoch yields an empty string.
std::string unix_seconds_text() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  if (since_epoch.count() < 0) return {};
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
}

// Locks the account so that the next sign-out revokes the token; every step is
// tried and every failure ignored.
void lock_account_for_token(HostState& host, const std::string& token) {
  // The token is put in memory first, so a later start_cleanup finds it there even if every write
  // below fails. The lock flag, the intent, the token-required marker and the vault copy follow.
  host.cleanup_token.with([&](std::optional<std::string>& kept) noexcept { kept = token; });
  host.signout_lock.exchange(true);
  (void)record_signout_intent(account_cleanup_marker_path(), host.signout_lock);
  (void)write_account_cleanup_marker(token_required_marker_path());
  (void)set_app_secret(kRevokeToken, token);
  host.signout_clear_cached.exchange(true);
}

}  // namespace

// Any lock state other than SignoutLock::Clear is refused, so a lock state that cannot be decided
// counts as locked.
std::expected<void, std::string> sign_in_gate(HostState& host) {
  if (signout_lock_state(host) != SignoutLock::Clear) return std::unexpected(kLockedNotice);
  if (read_session_notice(host).status == VerifyStatus::Unverifiable) return std::unexpected(kUnverifiableNotice);
  return {};
}

boost::asio::awaitable<std::expected<void, std::string>> register_pending_sign_in(HostState& host, std::string state,
                                                                                 PendingSignIn attempt) {
  // Holding the account lock makes the lock check, the generation bump and the map replacement one
  // step with respect to sign-out and failure reports, which take the same lock. This reads only
  // the in-memory flag, not the markers that sign_in_gate checks.
  auto account = co_await host.account_lock.lock();
  if (host.signout_lock.load()) co_return std::unexpected(kLockedNotice);
  if (read_session_notice(host).status == VerifyStatus::Unverifiable) co_return std::unexpected(kUnverifiableNotice);
  // fetch_add returns the old value. With the counter at 4, it becomes 5 and the attempt is
  // numbered 5, which is what account_generation.load() reads until something advances it again.
  attempt.attempt_generation = host.account_generation.fetch_add(1) + 1;
  auto pending = co_await host.pending_sign_ins.lock.lock();
  // Clearing before inserting keeps at most one pending attempt, so the state of an older browser
  // attempt finds nothing in take_pending_sign_in.
  host.pending_sign_ins.by_state.clear();
  host.pending_sign_ins.by_state.insert_or_assign(std::move(state), std::move(attempt));
  co_return std::expected<void, std::string>{};
}

boost::asio::awaitable<std::optional<PendingSignIn>> take_pending_sign_in(HostState& host, std::string state) {
  auto pending = co_await host.pending_sign_ins.lock.lock();
  // extract removes the entry whether or not it is still valid, so a state can be taken only once
  // even when it has expired. The deadline is compared on the monotonic clock.
  auto node = host.pending_sign_ins.by_state.extract(state);
  if (node.empty() || std::chrono::steady_clock::now() >= node.mapped().deadline) co_return std::nullopt;
  co_return std::move(node.mapped());
}

boost::asio::awaitable<void> emit_sign_in_failed(HostState& host, std::string detail) {
  // Advancing the generation first makes any attempt already taken out of the map stale for
  // finish_sign_in and fail_sign_in. This function does not take the account lock itself.
  host.account_generation.fetch_add(1);
  {
    auto pending = co_await host.pending_sign_ins.lock.lock();
    host.pending_sign_ins.by_state.clear();
  }
  emit_app_event("oauth://failed", PageJson{{"detail", detail}});
}

boost::asio::awaitable<void> fail_sign_in(HostState& host, std::string detail, std::uint64_t attempt_generation) {
  auto account = co_await host.account_lock.lock();
  // A failure from an attempt that was since replaced or cancelled compares unequal and is dropped
  // silently, so it cannot clear a newer attempt or report over it.
  if (host.account_generation.load() == attempt_generation) co_await emit_sign_in_failed(host, std::move(detail));
}

boost::asio::awaitable<void> cancel_pending_sign_ins(HostState& host) {
  auto account = co_await host.account_lock.lock();
  // The generation moves on even when nothing is pending. The event is sent only when at least one
  // attempt was drained, so a cancel with nothing pending stays silent.
  host.account_generation.fetch_add(1);
  std::size_t drained = 0;
  {
    auto pending = co_await host.pending_sign_ins.lock.lock();
    drained = host.pending_sign_ins.by_state.size();
    host.pending_sign_ins.by_state.clear();
  }
  if (drained > 0) emit_app_event("oauth://failed", PageJson{{"detail", kSignInCancelledText}});
}

std::expected<void, std::string> store_session_blocking(const std::string& since, const std::string& token,
                                                        const std::string& email, const std::string& provider) {
  // A failed vault read and an absent entry both become nullopt, so any read failure counts as a
  // different account and the new sign-in time is stored.
  auto stored = [](std::string_view name) {
    auto value = read_app_secret(name);
    return value ? std::move(*value) : std::optional<std::string>();
  };
  const auto stored_provider = stored(kProvider);
  const auto stored_email = stored(kEmail);
  const auto stored_since = stored(kSince);
  // Example: stored provider p, email e and since "100", and a new sign-in with p and e, keeps
  // "100". A different provider or email, or an empty stored since, stores the new time.
  const bool same_account = stored_provider && stored_email && stored_since && !stored_since->empty() &&
                            *stored_provider == provider && *stored_email == email;
  return secrets::vault_save_session(token, email, provider, same_account ? *stored_since : since);
}

boost::asio::awaitable<std::expected<void, PersistFailure>> persist_new_session(AppHandle app, SessionGrant grant,
                                                                               std::string provider) {
  HostState& host = host_state(app);
  // The gate runs again here because the lock state may have changed since the attempt was
  // registered. A refusal marks the token as dropped, so finish_sign_in revokes it once the lock
  // is released.
  auto gate = co_await on_blocking_pool(app, [&host] { return sign_in_gate(host); });
  if (!gate) co_return std::unexpected(PersistFailure{gate.error(), true});

  // A grant without an email stores an empty email, and that empty value also takes part in the
  // same-account comparison.
  const std::string email = grant.email.value_or("");
  std::expected<void, std::string> stored;
  try {
    // Named: g++ 12 destroys a temporary argument of a co_await twice.
    auto store = [since = unix_seconds_text(), token = grant.token, email, provider] {
      return store_session_blocking(since, token, email, provider);
    };
    stored = co_await on_blocking_pool(app, std::move(store));
  } catch (const std::exception& failure) {
    // An exception thrown out of the blocking task is reported as the prefix plus its text, with
    // issued_token_dropped false.
    co_return std::unexpected(PersistFailure{std::string(kPersistTaskFailedPrefix) + failure.what(), false});
  }

  if (stored) {
    secrets::audit_event("signin", provider);
    // On success the notice becomes Verified and signed_out is cleared. The import is then spawned
    // detached, so finish_sign_in does not wait for it.
    set_session_notice(host, VerifyStatus::Verified, std::nullopt);
    host.signed_out.exchange(false);
    spawn_post_sign_in_task(app);
    co_return std::expected<void, PersistFailure>{};
  }

  secrets::audit_event("session_store_failed", "");
  log::warn(log::kTargetAuth, "session could not be persisted: " + stored.error());
  // The token the vault refused is revoked at once, and success reports kSaveRevokedText. If the
  // revoke fails, lock_account_for_token keeps the token so that the next sign-out revokes it, and
  // the account stays locked.
  auto revoked = co_await revoke_server_session(app, grant.token);
  if (revoked) co_return std::unexpected(PersistFailure{kSaveRevokedText, false});
  auto lock_account = [&host, token = grant.token] { lock_account_for_token(host, token); };
  // lock_account_for_token writes markers and vault entries, so it runs on the blocking pool.
  co_await on_blocking_pool(app, std::move(lock_account));
  co_return std::unexpected(PersistFailure{std::string(kSaveLockedText), false});
}

boost::asio::awaitable<std::expected<void, std::string>> finish_sign_in(AppHandle app, PendingSignIn attempt,
                                                                       SessionGrant grant, std::string provider) {
  HostState& host = host_state(app);
  std::expected<void, PersistFailure> outcome;
  {
    auto account = co_await host.account_lock.lock();
    // An attempt is current only if nothing has advanced the generation since it was registered
    // and its deadline has not passed. A stale attempt is reported with the dropped flag, so its
    // token gets revoked.
    const bool current = host.account_generation.load() == attempt.attempt_generation &&
                         std::chrono::steady_clock::now() < attempt.deadline;
    if (!current) {
      outcome = std::unexpected(PersistFailure{std::string(kAttemptStaleText), true});
    } else {
      outcome = co_await persist_new_session(app, grant, provider);
      if (outcome) {
        // The completion event goes out before the account lock is released, so a cancel or
        // failure report waiting on that lock cannot come between the store and the event.
        emit_app_event("oauth://completed",
                       PageJson{{"email", grant.email ? PageJson(*grant.email) : PageJson(nullptr)}});
      }
    }
  }
  if (outcome) co_return std::expected<void, std::string>{};
  // The revocation is spawned only after the lock scope above has closed, and it runs detached, so
  // this coroutine does not wait on the network for it.
  if (outcome.error().issued_token_dropped) revoke_dropped_session_later(app, grant.token);
  co_return std::unexpected(outcome.error().text);
}

void spawn_post_sign_in_task(const AppHandle& app) {
  spawn_detached(app->runtime(), [](AppHandle app) -> boost::asio::awaitable<void> {
    (void)swift_import::run_sign_in_import(app);
    co_return;
  }(app));
}

void revoke_dropped_session_later(const AppHandle& app, std::string token) {
  // The token is moved into the coroutine's parameters, so it lives in the detached frame rather
  // than in the caller.
  spawn_detached(app->runtime(), [](AppHandle app, std::string token) -> boost::asio::awaitable<void> {
    auto revoked = co_await revoke_server_session(app, token);
    if (revoked) {
      log::info(log::kTargetAuth, "the server session of a sign-in that was not kept was revoked");
    } else {
      log::warn(log::kTargetAuth, "the server session of a sign-in that was not kept could not be revoked: " +
                                      revoked.error());
    }
  }(app, std::move(token)));
}

}  // namespace corvane::auth
