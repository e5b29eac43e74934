/*
 * Runs the language-model provider commands: setting a provider's key, removing a provider and
 * activating one. Each holds the host command lock for its whole run, passes the account check,
 * makes its vault change as a credential job that is also given the core env value, records an
 * audit event, and then rehydrates the running core through rehydrate_core_secrets. Setting and
 * removing get back a flag that says whether the running core is affected and return success
 * without rehydrating when it is false. Activation always rehydrates, and any llm names its job
 * returns travel along as a drop map built by drop_llm.
 */
#include "core/api/provider_changes.hpp"

#include "auth/account_state.hpp"
#include "auth/session_verify.hpp"
#include "core/api/codex_approval.hpp"
#include "core/api/core_rehydration.hpp"
#include "secrets/audit.hpp"
#include "secrets/core_env.hpp"
#include "secrets/credential_job.hpp"
#include "secrets/llm_provider_changes.hpp"
#include "secrets/llm_providers.hpp"
#include "text/white_space.hpp"

namespace corvane::core {
namespace {

using Void = std::expected<void, std::string>;

// The key's upper size in bytes, handed to is_acceptable_setting_text.
constexpr std::size_t kMaxKeyBytes = 16384;

// Example: {"LLM_API_KEY"} becomes {"llm": ["LLM_API_KEY"]}.
nlohmann::json drop_llm(std::vector<std::string> names) {
  nlohmann::json drop = nlohmann::json::object();
  drop["llm"] = std::move(names);
  return drop;
}

}  // namespace

boost::asio::awaitable<Void> set_provider_key(AppHandle app, std::string provider, std::string key_text) {
  auto command = co_await auth::host_state(app).command_lock->lock();
  auto gate = co_await auth::run_account_check(app);
  if (!gate) co_return std::unexpected(std::move(gate.error()));
  // Surrounding white space is trimmed first; the trimmed text is what gets checked and stored.
  const auto key = std::string(text::trim_white_space(key_text));
  if (!secrets::is_acceptable_setting_text(key, kMaxKeyBytes)) co_return std::unexpected(std::string(secrets::kPasteKeyText));
  // Codex takes no pasted key, so it is refused before the vault is touched.
  if (provider == secrets::kCodexProvider) co_return std::unexpected(std::string(secrets::kSignsInInsteadText));
  auto active_job = [provider, key] {
    return secrets::set_provider_key_blocking(provider, key, secrets::read_core_env_value());
  };
  auto active = co_await secrets::run_credential_job(app->runtime(), std::move(active_job));
  if (!active) co_return std::unexpected(std::move(active.error()));
  secrets::audit_event("llm_provider_key_set", "");
  // The audit event is written even when the job reports that the running core is unaffected, and
  // then no rehydration follows.
  if (!*active) co_return Void();
  std::optional<nlohmann::json> no_drop;
  auto rehydrated = co_await secrets::rehydrate_core_secrets(app, std::move(no_drop));
  co_return rehydrated;
}

boost::asio::awaitable<Void> remove_provider(AppHandle app, std::string provider) {
  auto command = co_await auth::host_state(app).command_lock->lock();
  auto gate = co_await auth::run_account_check(app);
  if (!gate) co_return std::unexpected(std::move(gate.error()));
  auto was_active_job = [provider] {
    return secrets::remove_provider_blocking(provider, secrets::read_core_env_value());
  };
  auto was_active = co_await secrets::run_credential_job(app->runtime(), std::move(was_active_job));
  if (!was_active) co_return std::unexpected(std::move(was_active.error()));
  secrets::audit_event("llm_provider_removed", "");
  if (!*was_active) co_return Void();
  // When the removed provider was in use, the rehydration carries a drop of "LLM_API_KEY" in scope
  // llm.
  std::optional<nlohmann::json> drop = drop_llm(std::vector<std::string>(1, "LLM_API_KEY"));
  auto rehydrated = co_await secrets::rehydrate_core_secrets(app, std::move(drop));
  co_return rehydrated;
}

boost::asio::awaitable<Void> activate_provider(AppHandle app, std::string provider, std::string model,
                                               std::optional<std::string> base_url) {
  auto command = co_await auth::host_state(app).command_lock->lock();
  auto gate = co_await auth::run_account_check(app);
  if (!gate) co_return std::unexpected(std::move(gate.error()));
  // Activating Codex first asks the core for its approval state; a failed query or a status
  // require_codex_approval rejects stops before any vault change.
  if (provider == secrets::kCodexProvider) {
    auto approval = co_await secrets::codex_status_query(app);
    if (!approval) co_return std::unexpected(std::move(approval.error()));
    if (auto approved = secrets::require_codex_approval(approval->status); !approved) {
      co_return std::unexpected(std::move(approved.error()));
    }
  }
  auto drops_job = [provider, model, base_url] {
    return secrets::activate_provider_blocking(provider, model, base_url, secrets::read_core_env_value());
  };
  auto drops = co_await secrets::run_credential_job(app->runtime(), std::move(drops_job));
  if (!drops) co_return std::unexpected(std::move(drops.error()));
  secrets::audit_event("llm_provider_activated", "");
  std::optional<nlohmann::json> drop;
  // Without names to drop, the core is still rehydrated, just with no drop map.
  if (!drops->empty()) drop = drop_llm(std::move(*drops));
  auto rehydrated = co_await secrets::rehydrate_core_secrets(app, std::move(drop));
  co_return rehydrated;
}

}  // namespace corvane::core
