#include "commands/llm_provider_commands.hpp"

#include "app/app_state.hpp"
#include "auth/session_verify.hpp"
#include "commands/command_outcomes.hpp"
#include "secrets/audit.hpp"
#include "core/api/codex_approval.hpp"
#include "secrets/core_env.hpp"
#include "core/api/core_rehydration.hpp"
#include "secrets/credential_job.hpp"
#include "secrets/llm_provider_changes.hpp"
#include "secrets/llm_providers.hpp"
#include "text/white_space.hpp"

namespace corvane::commands {
namespace {

constexpr std::size_t kMaxKeyBytes = 16384;
constexpr std::string_view kAccountChangedText = "Account changed.";

HostState& host_of(const AppHandle& app) { return *app->state().get<AppState>()->host; }

// Jobs are passed as named values: g++ 12 destroys a temporary that lives
// across a co_await twice.
template <class F>
auto on_pool(const AppHandle& app, F& job) {
  return secrets::run_credential_job(app->runtime(), std::move(job));
}

nlohmann::json drop_llm(std::vector<std::string> names) {
  nlohmann::json drop = nlohmann::json::object();
  drop["llm"] = std::move(names);
  return drop;
}

}  // namespace

boost::asio::awaitable<CommandOutcome> llm_provider_keys_command(CommandContext context) {
  auto gate = co_await auth::run_account_check(context.app);
  if (!gate) co_return failed(std::move(gate.error()));
  auto rows_job = [] { return secrets::list_provider_keys_blocking(secrets::read_core_env_value()); };
  auto rows = co_await on_pool(context.app, rows_job);
  if (!rows) co_return failed(std::move(rows.error()));
  co_return nlohmann::json(secrets::provider_key_entries_json(*rows));
}

boost::asio::awaitable<CommandOutcome> llm_provider_key_set_command(CommandContext context) {
  const auto& app = context.app;
  auto command = co_await host_of(app).command_lock->lock();
  auto gate = co_await auth::run_account_check(app);
  if (!gate) co_return failed(std::move(gate.error()));
  const auto provider = context.args.text("provider");
  const auto key = std::string(text::trim_white_space(context.args.text("key")));
  if (!secrets::is_acceptable_setting_text(key, kMaxKeyBytes)) co_return failed(std::string(secrets::kPasteKeyText));
  if (provider == secrets::kCodexProvider) co_return failed(std::string(secrets::kSignsInInsteadText));
  auto active_job = [provider, key] {
    return secrets::set_provider_key_blocking(provider, key, secrets::read_core_env_value());
  };
  auto active = co_await on_pool(app, active_job);
  if (!active) co_return failed(std::move(active.error()));
  secrets::audit_event("llm_provider_key_set", "");
  if (*active) {
    std::optional<nlohmann::json> no_drop;
    auto rehydrated = co_await secrets::rehydrate_core_secrets(app, std::move(no_drop));
    if (!rehydrated) co_return failed(std::move(rehydrated.error()));
  }
  co_return nlohmann::json(nullptr);
}

boost::asio::awaitable<CommandOutcome> llm_provider_remove_command(CommandContext context) {
  const auto& app = context.app;
  auto command = co_await host_of(app).command_lock->lock();
  auto gate = co_await auth::run_account_check(app);
  if (!gate) co_return failed(std::move(gate.error()));
  const auto provider = context.args.text("provider");
  auto was_active_job = [provider] {
    return secrets::remove_provider_blocking(provider, secrets::read_core_env_value());
  };
  auto was_active = co_await on_pool(app, was_active_job);
  if (!was_active) co_return failed(std::move(was_active.error()));
  secrets::audit_event("llm_provider_removed", "");
  if (*was_active) {
    std::optional<nlohmann::json> drop = drop_llm(std::vector<std::string>(1, "LLM_API_KEY"));
    auto rehydrated = co_await secrets::rehydrate_core_secrets(app, std::move(drop));
    if (!rehydrated) co_return failed(std::move(rehydrated.error()));
  }
  co_return nlohmann::json(nullptr);
}

boost::asio::awaitable<CommandOutcome> llm_provider_activate_command(CommandContext context) {
  const auto& app = context.app;
  auto command = co_await host_of(app).command_lock->lock();
  auto gate = co_await auth::run_account_check(app);
  if (!gate) co_return failed(std::move(gate.error()));
  const auto provider = context.args.text("provider");
  const auto model = context.args.text("model");
  const auto base_url = context.args.optional_text("baseUrl");
  if (provider == secrets::kCodexProvider) {
    auto approval = co_await secrets::codex_status_query(app);
    if (!approval) co_return failed(std::move(approval.error()));
    if (auto approved = secrets::require_codex_approval(approval->status); !approved) {
      co_return failed(std::move(approved.error()));
    }
  }
  auto drops_job = [provider, model, base_url] {
    return secrets::activate_provider_blocking(provider, model, base_url, secrets::read_core_env_value());
  };
  auto drops = co_await on_pool(app, drops_job);
  if (!drops) co_return failed(std::move(drops.error()));
  secrets::audit_event("llm_provider_activated", "");
  std::optional<nlohmann::json> drop;
  if (!drops->empty()) drop = drop_llm(std::move(*drops));
  auto rehydrated = co_await secrets::rehydrate_core_secrets(app, std::move(drop));
  co_return null_or_failed(rehydrated);
}

boost::asio::awaitable<CommandOutcome> codex_auth_status_command(CommandContext context) {
  const auto& app = context.app;
  auto gate = co_await auth::run_account_check(app);
  if (!gate) co_return failed(std::move(gate.error()));
  const auto generation = host_of(app).account_generation.load();
  auto approval = co_await secrets::codex_status_query(app);
  if (!approval) co_return failed(std::move(approval.error()));
  auto again = co_await auth::run_account_check(app);
  if (!again) co_return failed(std::move(again.error()));
  if (host_of(app).account_generation.load() != generation) co_return failed(std::string(kAccountChangedText));
  co_return nlohmann::json(secrets::codex_approval_json(*approval));
}

}  // namespace corvane::commands
