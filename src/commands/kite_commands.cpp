/*
 * Lets the user enter Kite credentials in a native form, then either connects a typed token or
 * stores only the app keys. The command first passes the core session gate, registers a broker
 * attempt with a watchdog, and snapshots the account generation and broker epoch. It then opens
 * the form with the attempt's cancel flag. With a typed token it verifies the session and
 * connects. Without one it takes the host command lock, rechecks cancellation and the snapshots,
 * saves the keys, releases the lock and syncs holdings. Vault reads, the session gate and the key
 * save run as blocking jobs on the runtime.
 */
#include "commands/kite_commands.hpp"

#include "auth/account_state.hpp"
#include "auth/session_gate.hpp"
#include "brokers/attempt_registry.hpp"
#include "brokers/attempt_watchdog.hpp"
#include "brokers/credential_form.hpp"
#include "brokers/holdings_sync.hpp"
#include "brokers/kite_account.hpp"
#include "brokers/kite_connect.hpp"
#include "brokers/kite_profile.hpp"
#include "brokers/kite_settings.hpp"
#include "brokers/kite_vault.hpp"
#include "brokers/zerodha_cleanup_guard.hpp"
#include "commands/command_outcomes.hpp"
#include "secrets/transaction.hpp"
#include "json/page_json.hpp"

namespace corvane::commands {
namespace {

constexpr std::string_view kWindowTitle = "Zerodha Kite credentials";
constexpr std::string_view kEnterApiKey = "Enter the API key.";
constexpr std::string_view kAccountChanged = "Account changed. Reopen setup.";
constexpr std::string_view kDisconnectFirst = "Disconnect the existing Kite account before changing its API key.";

PageJson cancelled_answer() { return {{"ok", false}, {"cancelled", true}}; }
PageJson stored_answer(bool verified, PageJson sync) {
  return {{"ok", true}, {"verified", verified}, {"sync", std::move(sync)}};
}

// The first values are the keys that typed() later reads back from the form's answer, so renaming
// one here means renaming its lookup below; each field's third value is false.
std::vector<brokers::Field> credential_fields() {
  return {{"api_key", "API key", false},
          {"api_secret", "API secret", false},
          {"access_token", "Today's access token (optional)", false}};
}

// A missing key or a non-string value reads as absent. An empty string is returned as present, so
// it still overrides the stored value at the API-key fallback.
std::optional<std::string> typed(const nlohmann::json& values, const char* key) {
  const auto found = values.find(key);
  if (found == values.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// The core-session requirement runs as a blocking job, so the check does not hold the coroutine's
// executor.
boost::asio::awaitable<std::expected<void, std::string>> session_gate(AppHandle app) {
  auto check = [app] { return core::require_core_session(app); };
  auto gate = co_await run_blocking(app->runtime(), std::move(check));
  co_return gate;
}

// The outer error is a failed vault read; an empty inner optional means nothing is stored under
// "portfolio/<name>". The lambda keeps only the string_view, so the named text must outlive the
// job.
boost::asio::awaitable<std::expected<std::optional<std::string>, std::string>> read_portfolio(AppHandle app,
                                                                                             std::string_view name) {
  auto read = [name] { return secrets::vault_get_locked(std::string("portfolio/") + std::string(name)); };
  auto value = co_await run_blocking(app->runtime(), std::move(read));
  co_return value;
}

}  // namespace

boost::asio::awaitable<CommandOutcome> kite_credentials_entry_command(CommandContext context) {
  const AppHandle app = context.app;
  const std::optional<std::string> expected_user_id = context.args.optional_text("expectedUserId");
  const std::uint64_t request_id = context.args.u64("requestId");
  const brokers::KiteSettings settings = brokers::kite_settings(app);
  auto& host = auth::host_state(app);

  // The gate runs both before and after the attempt is registered, so a session lost while
  // registering or starting the watchdog still stops the command.
  auto gate = co_await session_gate(app);
  if (!gate) co_return failed(gate.error());
  auto registered = brokers::register_broker_attempt(request_id);
  if (!registered) co_return failed(registered.error());
  const brokers::BrokerAttempt attempt = std::move(*registered);
  brokers::spawn_attempt_watchdog(attempt, app, host.account_generation.load());
  auto gate_again = co_await session_gate(app);
  if (!gate_again) co_return failed(gate_again.error());
  auto guarded = co_await brokers::guard_no_zerodha_cleanup(app);
  if (!guarded) co_return failed(guarded.error());
  // Taken only after every gate has passed; the key-storing path compares the live values against
  // these under the lock.
  const std::uint64_t generation = host.account_generation.load();
  const std::uint64_t epoch = host.broker_epoch.load();

  // A configured form program is used when the settings name one; otherwise the form beside the
  // host is used.
  const brokers::CredentialForm form = settings.form_program ? brokers::CredentialForm(*settings.form_program)
                                                             : brokers::CredentialForm::beside_host();
  std::string title(kWindowTitle);
  std::vector<brokers::Field> fields = credential_fields();
  auto answered = co_await form.ask(std::move(title), std::move(fields), attempt.cancel_flag());
  if (!answered) co_return failed(answered.error());
  // An empty answer means the window was cancelled, which gives {"ok": false, "cancelled": true}
  // rather than an error.
  if (!*answered) co_return cancelled_answer();
  const nlohmann::json values = std::move(**answered);
  // Checked again after the form closes, because the attempt can be cancelled while the user is
  // still typing.
  if (auto cancelled = brokers::check_attempt_cancelled(attempt); !cancelled) co_return failed(cancelled.error());

  auto stored_key = co_await read_portfolio(app, brokers::kKiteApiKey);
  if (!stored_key) co_return failed(stored_key.error());
  const auto typed_key = typed(values, "api_key");
  // A typed key wins over the stored one: stored "k1" with nothing typed gives "k1", but a typed
  // "" gives "" and fails with "Enter the API key.", as does having neither.
  const std::optional<std::string> api_key = typed_key ? typed_key : *stored_key;
  if (!api_key || api_key->empty()) co_return failed(std::string(kEnterApiKey));
  const auto api_secret = typed(values, "api_secret");
  const auto access_token = typed(values, "access_token");

  // With a typed token, the expected account is resolved, the key and token are verified against
  // the API, and the connect request carries the generation and epoch snapshots; the answer is
  // marked verified.
  if (access_token) {
    auto resolve = [expected_user_id] { return brokers::resolve_expected_kite_account(expected_user_id); };
    auto expected = co_await run_blocking(app->runtime(), std::move(resolve));
    if (!expected) co_return failed(expected.error());
    std::string key = *api_key;
    std::string token = *access_token;
    auto verified = co_await brokers::verify_kite_session(app->runtime(), std::move(key), std::move(token),
                                                          settings.api());
    if (!verified) co_return failed(verified.error());
    brokers::KiteConnectRequest request{app,        &attempt,   *api_key,  api_secret, *access_token,
                                        *verified,  *expected,  generation, epoch};
    auto connected = co_await brokers::kite_connect(std::move(request));
    if (!connected) co_return failed(connected.error());
    co_return stored_answer(true, std::move(connected->sync));
  }

  // Only the key-storing path takes the host command lock. It is held from the recheck through the
  // save, so the stored key and token cannot change between the comparison and the write.
  AsyncMutex::Guard held = co_await host.command_lock->lock();
  if (auto cancelled = brokers::check_attempt_cancelled(attempt); !cancelled) co_return failed(cancelled.error());
  // A sign-out, account switch or broker change while the form was open moves one of these
  // counters, and the command fails with "Account changed. Reopen setup.".
  if (host.account_generation.load() != generation || host.broker_epoch.load() != epoch) {
    co_return failed(std::string(kAccountChanged));
  }
  auto current_key = co_await read_portfolio(app, brokers::kKiteApiKey);
  if (!current_key) co_return failed(current_key.error());
  auto current_token = co_await read_portfolio(app, brokers::kKiteAccessToken);
  if (!current_token) co_return failed(current_token.error());
  // Refused only when a different key is stored and a token is also stored. For example, stored
  // "k1" with a token and typed "k2" fails, while the same key, or any key with no stored token,
  // proceeds.
  if (*current_key && **current_key != *api_key && *current_token) co_return failed(std::string(kDisconnectFirst));
  // The attempt is captured by reference; it lives in this coroutine's frame, which stays alive
  // while the job is awaited.
  auto save = [&attempt, key = *api_key, api_secret] {
    return brokers::save_kite_app_keys(brokers::broker_attempt_registry(), attempt, key, api_secret);
  };
  auto saved = co_await run_blocking(app->runtime(), std::move(save));
  if (!saved) co_return failed(saved.error());
  // The lock is released before the holdings sync, so the sync runs without holding the host
  // command lock.
  held.unlock();
  auto sync = co_await brokers::sync_broker_holdings(app);
  co_return stored_answer(false, std::move(sync));
}

}  // namespace corvane::commands
