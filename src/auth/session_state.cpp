/*
 * Computes the host's view of the account session for the web interface and the gate. The
 * verification notice lives in a guarded value that is read by copy and written in one step. The
 * sign-out lock is first answered from two atomic flags; only when neither is set does it read the
 * cleanup marker, the pending vault entry and the token marker. A found record sets the locked
 * flag, a clean read sets the clear flag, and an unreadable source sets an unverifiable notice
 * without caching. session_state combines the token, the lock and the notice.
 */
#include "auth/session_state.hpp"

#include "auth/account_texts.hpp"
#include "auth/app_secrets.hpp"
#include "auth/cleanup_markers.hpp"
#include "auth/session_gate.hpp"

namespace corvane::auth {
namespace {

// A rejected token shows as expired. Both unchecked and unverifiable sessions show as retry.
SessionStatus status_for(VerifyStatus verify) {
  switch (verify) {
    case VerifyStatus::Verified: return SessionStatus::Verified;
    case VerifyStatus::Rejected: return SessionStatus::Expired;
    case VerifyStatus::Unchecked:
    case VerifyStatus::Unverifiable: break;
  }
  return SessionStatus::Retry;
}

}  // namespace

std::string_view session_status_text(SessionStatus status) {
  switch (status) {
    case SessionStatus::Verified: return "verified";
    case SessionStatus::Retry: return "retry";
    case SessionStatus::Expired: return "expired";
    case SessionStatus::None: break;
  }
  return "none";
}

PageJson session_state_json(const SessionState& state) {
  PageJson json;
  json["session"] = session_status_text(state.session);
  json["signout_pending"] = state.signout_pending;
  // A missing notice is sent as JSON null, so the key is always present.
  json["notice"] = state.notice ? PageJson(*state.notice) : PageJson(nullptr);
  return json;
}

SessionNoticeValue read_session_notice(HostState& host) {
  // Returns a copy made under the guard, so callers never hold the lock.
  return host.session_notice.with([](const SessionNoticeValue& value) { return value; });
}

void set_session_notice(HostState& host, VerifyStatus status, std::optional<std::string> notice) {
  host.session_notice.with([&](SessionNoticeValue& value) noexcept {
    value.status = status;
    value.notice = std::move(notice);
  });
}

std::optional<SignoutLock> signout_lock_known(HostState& host) {
  // The locked flag is checked before the clear one, so a sign-out recorded after a clear read
  // still wins.
  if (host.signout_lock.load()) return SignoutLock::Locked;
  if (host.signout_clear_cached.load()) return SignoutLock::Clear;
  return std::nullopt;
}

SignoutLock signout_lock_state(HostState& host) {
  if (const auto known = signout_lock_known(host)) return *known;

  // All three are read every time, so a present one wins over an unreadable one.
  const auto pending_marker = cleanup_marker_present(account_cleanup_marker_path());
  const auto pending_entry = read_app_secret(kSignoutPending);
  const auto token_marker = cleanup_marker_present(token_required_marker_path());
  const bool present = (pending_marker && *pending_marker) || (pending_entry && pending_entry->has_value()) ||
                       (token_marker && *token_marker);
  // Unreadable counts only when nothing was found. For example, a missing marker plus an
  // unreadable entry gives Unknown, while a present marker gives Locked whatever else failed.
  const bool unreadable = !pending_marker || !pending_entry || !token_marker;

  if (present) {
    // Caching Locked means later calls stop reading the disk until something resets the flag.
    host.signout_lock.exchange(true);
    set_session_notice(host, VerifyStatus::Rejected, kLockedNotice);
    return SignoutLock::Locked;
  }
  if (unreadable) {
    set_session_notice(host, VerifyStatus::Unverifiable, kUnverifiableNotice);
    // Unknown is not cached, so the next call reads all three sources again.
    return SignoutLock::Unknown;
  }
  host.signout_clear_cached.exchange(true);
  return SignoutLock::Clear;
}

SessionState session_state(HostState& host) {
  // A token read that fails is not treated as "no token". Only a successful read with nothing
  // stored gives None; a failure falls through to the notice status.
  const auto token = read_session_token();
  const auto lock = signout_lock_state(host);
  // An undecidable lock overrides the notice, reporting retry with the unverifiable text.
  if (lock == SignoutLock::Unknown) return SessionState{SessionStatus::Retry, false, kUnverifiableNotice};
  auto notice = read_session_notice(host);
  const bool no_token = token && !token->has_value();
  return SessionState{no_token ? SessionStatus::None : status_for(notice.status), lock == SignoutLock::Locked,
                      std::move(notice.notice)};
}

nlohmann::json read_account_summary(const AppHandle& app) {
  // The summary is given only when the core gate passes. This blocking read may touch the vault.
  if (!core::require_core_session(app)) return nullptr;
  const auto email = read_app_secret(kEmail);
  if (!email || !email->has_value()) return nullptr;
  auto text_or_empty = [](std::string_view name) {
    auto value = read_app_secret(name);
    // Since and provider are optional and become "" when missing or unreadable. E-mail, by
    // contrast, is required.
    return value && value->has_value() ? **value : std::string();
  };
  return nlohmann::json{{"connected_since", text_or_empty(kSince)}, {"email", **email}, {"provider", text_or_empty(kProvider)}};
}

}  // namespace corvane::auth
