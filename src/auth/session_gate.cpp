#include "auth/session_gate.hpp"

#include "app/app_state.hpp"
#include "auth/account_texts.hpp"
#include "auth/session_state.hpp"
#include "secrets/scopes.hpp"
#include "secrets/transaction.hpp"

namespace corvane::core {

std::expected<void, std::string> require_core_session(const AppHandle& app) {
  auto state = app->state().get<AppState>();
  if (!state) return std::unexpected(std::string(kSignInFirstText));
  if (state->updater.with([](const updates::UpdateRecord& record) { return record.retiring; })) {
    return std::unexpected(std::string(kUpdateInstallingText));
  }
  auto& host = *state->host;
  if (host.signed_out.load()) return std::unexpected(std::string(kSignInFirstText));
  if (auth::signout_lock_state(host) != auth::SignoutLock::Clear) return std::unexpected(auth::kLockedNotice);
  auto token = secrets::vault_read_secret(secrets::SecretScope::App, "AUTH_SESSION_TOKEN");
  if (!token) return std::unexpected(token.error().display());
  if (!token->has_value() || (*token)->empty()) return std::unexpected(std::string(kSignInFirstText));
  if (auth::read_session_notice(host).status == auth::VerifyStatus::Unverifiable) {
    return std::unexpected(auth::kUnverifiableNotice);
  }
  return {};
}

}  // namespace corvane::core
