/*
 * Runs the secret commands of the settings screen: saving a map of secrets, forgetting one, and
 * pausing or resuming one. Each holds the host command lock for its whole run, passes the account
 * check and parses the scope through gate_and_scope, does its vault work as credential jobs on the
 * app's runtime, and ends by rehydrating the running core. A save checks bindings, then
 * save_secret_map applies the size, name and Codex approval rules, and the names its vault job
 * returns become the drop map sent with the rehydration. Forgetting and pausing first tell any
 * running core to drop that one credential through post_core_drop, then rehydrate without a drop
 * map.
 */
#include "core/api/secret_changes.hpp"

#include <optional>

#include "auth/account_state.hpp"
#include "auth/session_verify.hpp"
#include "core/api/codex_approval.hpp"
#include "core/api/core_connection_gate.hpp"
#include "core/api/core_rehydration.hpp"
#include "secrets/audit.hpp"
#include "secrets/bindings.hpp"
#include "secrets/core_env.hpp"
#include "secrets/credential_job.hpp"
#include "secrets/inventory.hpp"
#include "secrets/llm_providers.hpp"
#include "secrets/secret_saves.hpp"
#include "secrets/transaction.hpp"
#include "text/concat.hpp"

namespace corvane::core {
namespace {

using secrets::SecretScope;
using Void = std::expected<void, std::string>;

// At most 64 entries per save: 64 pass, 65 are refused before any vault work.
constexpr std::size_t kMaxSecretsPerSave = 64;
constexpr std::string_view kEmptyNameOrValueText = "empty secret name or value";

// The llm provider a save in scope llm will leave in effect.
boost::asio::awaitable<std::expected<std::optional<std::string>, std::string>> effective_provider(
    const AppHandle& app, const SecretEntries& entries) {
  // An LLM_PROVIDER in the save itself wins; otherwise the provider stored now is read under
  // LockedVaultReads, which may be none.
  if (const auto requested = entries.find("LLM_PROVIDER"); requested != entries.end()) {
    co_return std::optional<std::string>(requested->second);
  }
  auto current_job = [] {
    secrets::LockedVaultReads reads;
    return secrets::current_llm_provider(reads, secrets::read_core_env_value());
  };
  auto current = co_await secrets::run_credential_job(app->runtime(), std::move(current_job));
  co_return current;
}

boost::asio::awaitable<Void> require_codex_ready(const AppHandle& app) {
  auto approval = co_await secrets::codex_status_query(app);
  if (!approval) co_return std::unexpected(std::move(approval.error()));
  // A failed query is returned as it is; otherwise only the status decides.
  co_return secrets::require_codex_approval(approval->status);
}

// Validates and saves the entries; the drop map the core must apply, if any.
boost::asio::awaitable<std::expected<std::optional<nlohmann::json>, std::string>> save_secret_map(
    AppHandle app, SecretScope scope, SecretEntries entries) {
  using Result = std::expected<std::optional<nlohmann::json>, std::string>;
  // Portfolio secrets are refused here and pointed to their own form.
  if (scope == SecretScope::Portfolio) co_return Result(std::unexpected(std::string(secrets::kZerodhaFormText)));
  if (entries.empty()) co_return Result(std::unexpected(std::string("empty secret map")));
  if (entries.size() > kMaxSecretsPerSave) co_return Result(std::unexpected(std::string("too many secrets")));
  for (const auto& [name, value] : entries) {
    // Each name and value must be non-empty and the name accepted for the scope; the first failure
    // ends the save with nothing written.
    if (name.empty() || value.empty()) co_return Result(std::unexpected(std::string(kEmptyNameOrValueText)));
    if (auto valid = secrets::validate_secret_name(scope, name); !valid) {
      co_return Result(std::unexpected(std::move(valid.error())));
    }
  }
  if (scope == SecretScope::Llm) {
    auto provider = co_await effective_provider(app, entries);
    if (!provider) co_return Result(std::unexpected(std::move(provider.error())));
    // The Codex approval check applies only when the provider left in effect is Codex.
    if (*provider == std::optional<std::string>(std::string(secrets::kCodexProvider))) {
      auto approved = co_await require_codex_ready(app);
      if (!approved) co_return Result(std::unexpected(std::move(approved.error())));
    }
  }
  auto drops_job = [scope, entries = std::move(entries)] {
    return secrets::save_secrets_blocking(scope, entries, secrets::read_core_env_value());
  };
  auto drops = co_await secrets::run_credential_job(app->runtime(), std::move(drops_job));
  if (!drops) co_return Result(std::unexpected(std::move(drops.error())));
  secrets::audit_event("config_saved", secrets::scope_name(scope));
  // No names to drop gives nullopt, so the rehydration runs without a drop map.
  if (drops->empty()) co_return Result(std::nullopt);
  nlohmann::json drop = nlohmann::json::object();
  // The drop map is keyed by the scope's name and holds the names the save job returned.
  drop[std::string(secrets::scope_name(scope))] = *drops;
  co_return Result(std::move(drop));
}

// The account check, then the scope; run while the host command lock is held.
boost::asio::awaitable<std::expected<SecretScope, std::string>> gate_and_scope(const AppHandle& app,
                                                                               std::string scope_text) {
  // The account check runs first, so a failed check returns before the scope text is parsed.
  auto gate = co_await auth::run_account_check(app);
  if (!gate) co_return std::unexpected(std::move(gate.error()));
  auto scope = secrets::parse_secret_scope(scope_text);
  co_return scope;
}

// Tells the running core, if any, to let go of one credential.
boost::asio::awaitable<Void> drop_from_running_core(const AppHandle& app, SecretScope scope, std::string name) {
  // No running core means nothing holds the credential, which counts as success.
  auto connection = core::app_core_connection(app);
  if (!connection) co_return Void();
  std::string scope_label(secrets::scope_name(scope));
  auto dropped = co_await secrets::post_core_drop(std::move(*connection), std::move(scope_label), std::move(name));
  co_return dropped;
}

boost::asio::awaitable<Void> rehydrate_without_drop(const AppHandle& app) {
  std::optional<nlohmann::json> no_drop;
  auto rehydrated = co_await secrets::rehydrate_core_secrets(app, std::move(no_drop));
  co_return rehydrated;
}

}  // namespace

boost::asio::awaitable<std::expected<void, std::string>> save_secrets(AppHandle app, std::string scope_text,
                                                                      SecretEntries entries) {
  // The command guard is held to the end, across the save and the rehydration.
  auto command = co_await auth::host_state(app).command_lock->lock();
  auto scope = co_await gate_and_scope(app, std::move(scope_text));
  if (!scope) co_return std::unexpected(std::move(scope.error()));
  for (const auto& [name, value] : entries) {
    if (name.empty() || value.empty()) co_return std::unexpected(std::string(kEmptyNameOrValueText));
  }
  // entries is copied into this job because it is moved into save_secret_map afterwards.
  auto bound_job = [scope = *scope, entries] { return secrets::check_credential_bindings(scope, entries); };
  auto bound = co_await secrets::run_credential_job(app->runtime(), std::move(bound_job));
  if (!bound) co_return std::unexpected(std::move(bound.error()));
  auto drop = co_await save_secret_map(app, *scope, std::move(entries));
  if (!drop) co_return std::unexpected(std::move(drop.error()));
  auto rehydrated = co_await secrets::rehydrate_core_secrets(app, std::move(*drop));
  co_return rehydrated;
}

boost::asio::awaitable<std::expected<bool, std::string>> forget_secret(AppHandle app, std::string scope_text,
                                                                       std::string name) {
  auto command = co_await auth::host_state(app).command_lock->lock();
  auto parsed_scope = co_await gate_and_scope(app, std::move(scope_text));
  if (!parsed_scope) co_return std::unexpected(std::move(parsed_scope.error()));
  const auto scope = *parsed_scope;
  // Besides rejecting unknown names, its value decides below whether the running core is told to
  // drop the name.
  auto visible = secrets::validate_secret_name(scope, name);
  if (!visible) co_return std::unexpected(std::move(visible.error()));
  if (scope == SecretScope::Portfolio) {
    // Portfolio deletions must pass guard_kite_key_delete first; its refusal stops the command
    // before anything is deleted.
    auto guarded_job = [name] { return secrets::guard_kite_key_delete(name); };
    auto guarded = co_await secrets::run_credential_job(app->runtime(), std::move(guarded_job));
    if (!guarded) co_return std::unexpected(std::move(guarded.error()));
  }
  auto existed_job = [scope, name] {
    return secrets::delete_secret_blocking(scope, name, secrets::read_core_env_value());
  };
  auto existed = co_await secrets::run_credential_job(app->runtime(), std::move(existed_job));
  if (!existed) co_return std::unexpected(std::move(existed.error()));
  // When the running core refuses the drop, this is audited and an error returned; the local
  // deletion stays and no rehydration follows.
  if (*visible) {
    auto dropped = co_await drop_from_running_core(app, scope, name);
    if (!dropped) {
      secrets::audit_event("drop_failed", secrets::secret_key(scope, name));
      co_return std::unexpected(
          text::concat("credential deleted locally but the running core refused to release it: ", dropped.error()));
    }
  }
  auto rehydrated = co_await rehydrate_without_drop(app);
  if (!rehydrated) co_return std::unexpected(std::move(rehydrated.error()));
  // The result tells whether the secret existed in the vault before the delete.
  co_return *existed;
}

boost::asio::awaitable<std::expected<void, std::string>> set_secret_enabled(AppHandle app, std::string scope_text,
                                                                            std::string name, bool enabled) {
  auto command = co_await auth::host_state(app).command_lock->lock();
  auto parsed_scope = co_await gate_and_scope(app, std::move(scope_text));
  if (!parsed_scope) co_return std::unexpected(std::move(parsed_scope.error()));
  const auto scope = *parsed_scope;
  // Only names in the scope's catalogue can be paused or resumed.
  if (!secrets::catalogue_row(scope, name)) co_return std::unexpected(secrets::not_accepted_name_text(scope, name));

  const auto key = secrets::secret_key(scope, name);
  const auto marker = secrets::pause_marker_key(key);
  auto written_job = [enabled, marker] {
    // Resuming deletes the pause marker and pausing writes "1" to it, each as a vault transaction.
    return enabled ? secrets::vault_delete_transactional(marker) : secrets::vault_set_transactional(marker, "1");
  };
  auto written = co_await secrets::run_credential_job(app->runtime(), std::move(written_job));
  if (!written) co_return std::unexpected(text::concat("vault operation failed: ", written.error()));
  secrets::audit_event(enabled ? "key_resumed" : "key_paused", key);

  // Only a pause asks the running core to drop the key; if that fails the error is returned, the
  // pause stays recorded and no rehydration follows.
  if (!enabled) {
    auto dropped = co_await drop_from_running_core(app, scope, name);
    if (!dropped) {
      co_return std::unexpected(
          text::concat("paused here, but the running core kept the key until it restarts: ", dropped.error()));
    }
  }
  auto rehydrated = co_await rehydrate_without_drop(app);
  co_return rehydrated;
}

}  // namespace corvane::core
