/*
 * Verifies the stored session with the account service and keeps the local state consistent with
 * the answer. verify_account_session holds the verification lock, runs the steps, then reads the
 * resulting session state on the blocking pool. A locked sign-out is finished first, and the
 * server's answer counts only if the lock is still clear and the same token is still stored. An
 * accepted answer updates the stored provider and e-mail; a 401 removes the session behind a
 * recorded sign-out intent; anything else marks the session unverifiable. run_account_check
 * answers the per-request core gate, from memory when it can.
 */
#include "auth/session_verify.hpp"

#include <chrono>
#include <exception>

#include "auth/account_context.hpp"
#include "auth/account_texts.hpp"
#include "auth/app_secrets.hpp"
#include "auth/cleanup_markers.hpp"
#include "auth/sign_out.hpp"
#include "auth/session_gate.hpp"
#include "log/log.hpp"
#include "secrets/audit.hpp"
#include "secrets/scopes.hpp"
#include "secrets/transaction.hpp"

namespace corvane::auth {
namespace {

// A clock set before the epoch gives 0, so the expiry comparison stays defined.
double unix_time_now() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  if (since_epoch.count() < 0) return 0;
  return std::chrono::duration<double>(since_epoch).count();
}

bool is_provider(const nlohmann::json& value) {
  return value.is_string() && (value == "apple" || value == "email" || value == "google");
}

// The e-mail of an accepted answer ("" when it carries none), or nothing.
std::optional<std::pair<std::string, std::string>> accepted_identity(const AccountPostResult& reply, double now) {
  if (!reply || reply->status != 200 || !reply->body.is_object()) return std::nullopt;
  const auto& body = reply->body;
  const auto provider = body.find("provider");
  const auto expires = body.find("expires_at");
  if (provider == body.end() || !is_provider(*provider)) return std::nullopt;
  if (expires == body.end() || !expires->is_number() || !(expires->get<double>() > now)) return std::nullopt;
  const auto email = body.find("email");
  return std::pair{provider->get<std::string>(), email != body.end() && email->is_string() ? email->get<std::string>() : ""};
}

// The 401 cleanup: the intent first, then the session, the intent's entry and its marker.
void remove_rejected_session(HostState& host) {
  // If the intent cannot be recorded, nothing is deleted and the session stays marked as stuck.
  if (!record_signout_intent(account_cleanup_marker_path(), host.signout_lock)) {
    set_session_notice(host, VerifyStatus::Rejected, kStuckInvalidNotice);
    return;
  }
  auto failures = collect_name_value_lines(kSessionEntries);
  // The pending entry is deleted and then the marker removed, and only after every session entry
  // has gone. Any failure leaves the intent in place for a later retry.
  if (failures.empty()) {
    if (auto deleted = delete_app_secret(kSignoutPending); !deleted) {
      failures.push_back(std::string(kSignoutPending) + ": " + deleted.error());
    } else if (auto removed = remove_account_cleanup_marker(account_cleanup_marker_path()); !removed) {
      failures.push_back(std::string(kPendingMarkerName) + ": " + removed.error());
    }
  }
  if (failures.empty()) {
    // The lock is cleared only after a complete removal; otherwise it stays set.
    host.signout_lock.exchange(false);
    set_session_notice(host, VerifyStatus::Rejected, std::string(kExpiredNotice));
  } else {
    log::warn(log::kTargetSession, "invalid session could not be removed: " + join_lines(failures));
    set_session_notice(host, VerifyStatus::Rejected, kStuckInvalidNotice);
  }
  // The audit event is recorded whether or not the removal completed.
  secrets::audit_event("session_expired", "");
}

}  // namespace

std::expected<void, std::string> update_account_identity(const std::string& provider, const std::string& email) {
  // Both names are written in one vault transaction. A value is set only when it differs from the
  // staged one, and any read or write error ends the transaction with that error.
  return secrets::vault_transaction([&](secrets::SecretStore& staged) -> std::expected<void, std::string> {
    for (const auto& [name, value] : {std::pair{kProvider, &provider}, std::pair{kEmail, &email}}) {
      const auto key = secrets::secret_key(secrets::SecretScope::App, name);
      auto current = staged.get(key);
      if (!current) return std::unexpected(current.error());
      if (*current != *value) {
        if (auto written = staged.set(key, *value); !written) return written;
      }
    }
    return {};
  });
}

// Every step of a verification but the final state.
static boost::asio::awaitable<void> run_verification(AppHandle app, HostState& host) {
  // The lock is read on the blocking pool because it may touch the disk and the keyring.
  const auto lock = co_await on_blocking_pool(app, [&host] { return signout_lock_state(host); });
  if (lock == SignoutLock::Locked) {
    (void)co_await revoke_and_clear_session(app);
    co_return;
  }
  if (lock == SignoutLock::Unknown) co_return;  // the lock check has set the notice

  auto token = co_await on_blocking_pool(app, [] { return read_session_token(); });
  if (!token) {
    log::warn(log::kTargetSession, "session read failed at launch: " + token.error());
    set_session_notice(host, VerifyStatus::Unverifiable, kUnverifiableNotice);
    co_return;
  }
  if (!*token) {
    // With no stored token, the notice is reset to unchecked, so session_state reports none.
    set_session_notice(host, VerifyStatus::Unchecked, std::nullopt);
    co_return;
  }

  nlohmann::json body{{"token", **token}};
  const auto reply = co_await post_account_api(app, "/v1/auth/session", std::move(body));
  // A sign-out that started meanwhile wins; this answer no longer counts. Nor
  // does it once the session it was about is gone or replaced (a sign-out that
  // already finished, or a new sign-in).
  auto still_current = [&host, verified = **token] {
    if (signout_lock_state(host) != SignoutLock::Clear) return false;
    auto stored = read_session_token();
    return stored && *stored == verified;
  };
  // The identity update and any removal happen only if the same token is still stored and the lock
  // is still clear.
  if (!co_await on_blocking_pool(app, std::move(still_current))) co_return;

  if (auto identity = accepted_identity(reply, unix_time_now())) {
    auto update = [identity = *identity] { return update_account_identity(identity.first, identity.second); };
    (void)co_await on_blocking_pool(app, std::move(update));
    // A verified session clears the signed-out flag that the core gate refuses on.
    host.signed_out.exchange(false);
    set_session_notice(host, VerifyStatus::Verified, std::nullopt);
  } else if (reply && reply->status == 401) {
    co_await on_blocking_pool(app, [&host] { remove_rejected_session(host); });
  } else {
    // Transport failures, other statuses and 200 answers that fail acceptance all end here.
    set_session_notice(host, VerifyStatus::Unverifiable, kUnverifiableNotice);
  }
}

boost::asio::awaitable<SessionState> verify_account_session(AppHandle app) {
  HostState& host = host_state(app);
  // The lock serializes verifications, so two cannot run their cleanup steps at the same time.
  auto verifying = co_await host.verification_lock.lock();
  co_await run_verification(app, host);
  // Kept apart from co_return: g++ 12 destroys the result of "co_return co_await ..." twice.
  SessionState state = co_await on_blocking_pool(app, [&host] { return session_state(host); });
  co_return state;
}

boost::asio::awaitable<std::expected<void, std::string>> run_account_check(AppHandle app) {
  try {
    // Answered in place when memory suffices: the hop to the blocking pool and
    // back costs two thread wake-ups on every core request.
    if (auto known = core::core_session_from_memory(app)) co_return std::move(*known);
    auto check = [app] { return core::require_core_session(app); };
    auto checked = co_await on_blocking_pool(app, std::move(check));
    co_return checked;
  } catch (const std::exception&) {
    // Any standard exception during the check becomes a refusal text instead of escaping the
    // coroutine.
    co_return std::unexpected(std::string(kAccountCheckStoppedText));
  }
}

}  // namespace corvane::auth
