#include "auth/session_gate.hpp"

#include "auth/account_state.hpp"
#include "auth/account_texts.hpp"
#include "auth/session_state.hpp"
#include "secrets/session_token_memo.hpp"
#include "updates/update_state.hpp"

namespace corvane::core {

std::expected<void, std::string> require_core_session(const AppHandle& app) {
  const auto host_record = app->state().get<HostState>();
  const auto updater = app->state().get<Guarded<updates::UpdateRecord>>();
  if (!host_record || !updater) return std::unexpected(std::string(kSignInFirstText));
  if (updater->with([](const updates::UpdateRecord& record) { return record.retiring; })) {
    return std::unexpected(std::string(kUpdateInstallingText));
  }
  auto& host = *host_record;
  if (host.signed_out.load()) return std::unexpected(std::string(kSignInFirstText));
  if (auth::signout_lock_state(host) != auth::SignoutLock::Clear) return std::unexpected(auth::kLockedNotice);
  const auto token = secrets::session_token_stored();
  if (!token) return std::unexpected(token.error().display());
  if (!*token) return std::unexpected(std::string(kSignInFirstText));
  if (auth::read_session_notice(host).status == auth::VerifyStatus::Unverifiable) {
    return std::unexpected(auth::kUnverifiableNotice);
  }
  return {};
}

}  // namespace corvane::core
