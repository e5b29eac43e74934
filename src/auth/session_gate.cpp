/*
 * Decides whether the research core may be used. Both entry points share one check that refuses,
 * in order, a missing host or update record, an update being retired, a sign-out earlier in this
 * run, a sign-out lock that is not clear, a missing stored token, and an unverifiable session
 * notice. In memory-only mode, the lock and token steps use cached answers and give up with
 * nullopt where they would have to read the vault or disk.
 */
#include "auth/session_gate.hpp"

#include "auth/account_state.hpp"
#include "auth/account_texts.hpp"
#include "auth/session_state.hpp"
#include "secrets/session_token_memo.hpp"
#include "updates/update_state.hpp"

namespace corvane::core {
namespace {

// The gate, reading the vault and the disk where it must, or, with
// `memory_only`, giving up (nullopt) where it would have to.
std::optional<std::expected<void, std::string>> check_core_session(const AppHandle& app, bool memory_only) {
  const auto host_record = app->state().get<HostState>();
  const auto updater = app->state().get<Guarded<updates::UpdateRecord>>();
  // Missing state records are refused with the sign-in text, not treated as an internal error.
  if (!host_record || !updater) return std::unexpected(std::string(kSignInFirstText));
  if (updater->with([](const updates::UpdateRecord& record) { return record.retiring; })) {
    return std::unexpected(std::string(kUpdateInstallingText));
  }
  auto& host = *host_record;
  if (host.signed_out.load()) return std::unexpected(std::string(kSignInFirstText));
  // Both branches produce an optional: the cached lookup may be empty, while the full state is
  // always known.
  const auto lock = memory_only ? auth::signout_lock_known(host) : auth::signout_lock_state(host);
  // Only the memory-only path can reach this; the full read always gives a lock.
  if (!lock) return std::nullopt;
  if (*lock != auth::SignoutLock::Clear) return std::unexpected(auth::kLockedNotice);
  std::expected<bool, secrets::VaultError> token = false;
  if (memory_only) {
    const auto known = secrets::session_token_known();
    // The memo may not yet know whether a token is stored; in that case the vault has to be read.
    if (!known) return std::nullopt;
    token = *known;
  } else {
    token = secrets::session_token_stored();
  }
  // A vault failure is passed on in its own display text.
  if (!token) return std::unexpected(token.error().display());
  if (!*token) return std::unexpected(std::string(kSignInFirstText));
  if (auth::read_session_notice(host).status == auth::VerifyStatus::Unverifiable) {
    return std::unexpected(auth::kUnverifiableNotice);
  }
  return std::expected<void, std::string>{};
}

}  // namespace

std::expected<void, std::string> require_core_session(const AppHandle& app) {
  // With memory_only false, both nullopt returns are unreachable, because the full lock read and
  // the vault read always produce a value.
  return *check_core_session(app, false);
}

std::optional<std::expected<void, std::string>> core_session_from_memory(const AppHandle& app) {
  return check_core_session(app, true);
}

}  // namespace corvane::core
