/*
 * The settings screen's language-model provider commands and the Codex approval status. Listing
 * keys and reading the status first pass the account check. Set, remove and activate hand their
 * arguments to the core's provider changes and answer null or the error text. The status command
 * wraps its query in a second account check and a generation comparison, so an answer fetched for
 * one account is not returned to another.
 */
#include "commands/llm_provider_commands.hpp"

#include "auth/account_state.hpp"
#include "auth/session_verify.hpp"
#include "commands/command_outcomes.hpp"
#include "core/api/codex_approval.hpp"
#include "secrets/core_env.hpp"
#include "core/api/core_rehydration.hpp"
#include "core/api/provider_changes.hpp"
#include "secrets/credential_job.hpp"
#include "secrets/llm_provider_changes.hpp"
#include "secrets/llm_providers.hpp"

namespace corvane::commands {
namespace {

constexpr std::string_view kAccountChangedText = "Account changed.";

HostState& host_of(const AppHandle& app) { return auth::host_state(app); }

}  // namespace

boost::asio::awaitable<CommandOutcome> llm_provider_keys_command(CommandContext context) {
  auto gate = co_await auth::run_account_check(context.app);
  if (!gate) co_return failed(std::move(gate.error()));
  // Both the core environment read and the key listing run inside the credential job, not directly
  // in the command body.
  auto rows_job = [] { return secrets::list_provider_keys_blocking(secrets::read_core_env_value()); };
  auto rows = co_await secrets::run_credential_job(context.app->runtime(), std::move(rows_job));
  if (!rows) co_return failed(std::move(rows.error()));
  co_return secrets::provider_key_entries_json(*rows);
}

boost::asio::awaitable<CommandOutcome> llm_provider_key_set_command(CommandContext context) {
  auto provider = context.args.text("provider");
  auto key = context.args.text("key");
  auto changed = co_await core::set_provider_key(context.app, std::move(provider), std::move(key));
  co_return null_or_failed(changed);
}

boost::asio::awaitable<CommandOutcome> llm_provider_remove_command(CommandContext context) {
  auto provider = context.args.text("provider");
  auto changed = co_await core::remove_provider(context.app, std::move(provider));
  co_return null_or_failed(changed);
}

boost::asio::awaitable<CommandOutcome> llm_provider_activate_command(CommandContext context) {
  auto provider = context.args.text("provider");
  auto model = context.args.text("model");
  // A missing baseUrl is passed on as an empty optional rather than as an empty string.
  auto base_url = context.args.optional_text("baseUrl");
  auto changed = co_await core::activate_provider(context.app, std::move(provider), std::move(model), std::move(base_url));
  co_return null_or_failed(changed);
}

boost::asio::awaitable<CommandOutcome> codex_auth_status_command(CommandContext context) {
  const auto& app = context.app;
  auto gate = co_await auth::run_account_check(app);
  if (!gate) co_return failed(std::move(gate.error()));
  // Snapshot taken after the first check: if it is 4 here and the account changes to 5 during the
  // query, the command fails with "Account changed." even though the second check passes.
  const auto generation = host_of(app).account_generation.load();
  auto approval = co_await secrets::codex_status_query(app);
  if (!approval) co_return failed(std::move(approval.error()));
  // The second check catches a session lost while the status query was in flight.
  auto again = co_await auth::run_account_check(app);
  if (!again) co_return failed(std::move(again.error()));
  if (host_of(app).account_generation.load() != generation) co_return failed(std::string(kAccountChangedText));
  co_return secrets::codex_approval_json(*approval);
}

}  // namespace corvane::commands
