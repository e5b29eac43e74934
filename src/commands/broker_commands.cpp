#include "commands/broker_commands.hpp"

#include "app/audit_dir.hpp"
#include "auth/account_state.hpp"
#include "auth/session_gate.hpp"
#include "brokers/attempt_registry.hpp"
#include "brokers/broker_auth.hpp"
#include "brokers/broker_cleanup.hpp"
#include "brokers/broker_credential_status.hpp"
#include "brokers/broker_records.hpp"
#include "brokers/core_broker_connections.hpp"
#include "brokers/kite_status.hpp"
#include "commands/command_outcomes.hpp"
#include "core/api/core_connection_gate.hpp"
#include "secrets/vault_backend.hpp"
#include "json/page_json.hpp"

namespace corvane::commands {
namespace {

constexpr std::string_view kConnectionUnavailable = "Broker connection is unavailable.";
constexpr std::string_view kRecordNotRemoved = "Session disconnected, but its saved vault entry could not be removed.";
constexpr std::string_view kStatusUnreadable = "The broker credential inventory could not be read.";
constexpr std::string_view kAccountChanged = "The account changed.";
constexpr std::string_view kKiteStatusUnreadable = "The Kite session could not be read.";

// remote_revocation tells the page how the session ended remotely: "revoked" after the Zerodha
// cleanup, "use_broker_portal" for the other brokers.
PageJson disconnected(std::string_view revocation) {
  return {{"ok", true}, {"portfolio_retained", true}, {"remote_revocation", std::string(revocation)}};
}

// Runs require_core_session on the blocking pool and returns its result unchanged.
boost::asio::awaitable<std::expected<void, std::string>> session_gate(AppHandle app) {
  auto check = [app] { return core::require_core_session(app); };
  auto gate = co_await run_blocking(app->runtime(), std::move(check));
  co_return gate;
}

}  // namespace

// Turns web commands about broker connections into broker, core and vault calls. Commands that
// change state (disconnect, Kite disconnect) hold the host's command lock for their whole run. The
// read-only status commands pass session_gate instead and turn exceptions from the blocking pool
// into fixed texts. Zerodha connections are disconnected through the full broker cleanup; other
// brokers are disconnected in the core and then have their vault record removed.
boost::asio::awaitable<CommandOutcome> broker_auth_cancel_command(CommandContext context) {
  const std::uint64_t request_id = context.args.u64("requestId");
  auto cancel = [request_id] { return brokers::broker_attempt_registry().cancel(request_id); };
  const auto cancelled = co_await run_blocking(context.app->runtime(), std::move(cancel));
  co_return null_or_failed(cancelled);
}

boost::asio::awaitable<CommandOutcome> broker_disconnect_command(CommandContext context) {
  const std::string connection_id = context.args.text("connectionId");
  const auto command_lock = auth::host_state(context.app).command_lock;
  // The guard lives until the coroutine returns, so the whole disconnect runs under a single lock
  // hold.
  auto guard = co_await command_lock->lock();
  auto connection = co_await core::require_core_connection(context.app);
  if (!connection) co_return failed(connection.error());
  auto broker = co_await brokers::find_broker_connection(*connection, connection_id);
  if (!broker) co_return failed(broker.error());
  // A connection that the core does not know is reported with a fixed text rather than an error.
  if (!*broker) co_return failed(std::string(kConnectionUnavailable));

  // Both Zerodha kinds take the full cleanup path rather than the single-record removal below.
  if (**broker == "zerodha" || **broker == "zerodhaKite") {
    brokers::BrokerCleanupSettings settings;
    auto cleaned = co_await brokers::run_broker_cleanup(context.app, std::move(settings));
    if (!cleaned) co_return failed(cleaned.error());
    co_return disconnected("revoked");
  }

  // The record's address is read before the core disconnects, so a failed read stops the command
  // before anything changes.
  auto entry = brokers::read_broker_record(connection_id);
  if (!entry) co_return failed(entry.error());
  auto core_disconnected = co_await brokers::core_disconnect_connection(*connection, connection_id);
  if (!core_disconnected) co_return failed(core_disconnected.error());
  auto remove = [address = *entry] { return secrets::vault_backend()->remove(address).has_value(); };
  bool removed = false;
  try {
    removed = co_await run_blocking(context.app->runtime(), std::move(remove));
  } catch (const std::exception&) {
  }
  // By this point the core has already disconnected; only the vault entry remains, and an
  // exception counts as not removed.
  if (!removed) co_return failed(std::string(kRecordNotRemoved));
  co_return disconnected("use_broker_portal");
}

boost::asio::awaitable<CommandOutcome> kite_disconnect_command(CommandContext context) {
  const auto command_lock = auth::host_state(context.app).command_lock;
  auto guard = co_await command_lock->lock();
  auto gate = co_await session_gate(context.app);
  if (!gate) co_return failed(gate.error());
  brokers::BrokerCleanupSettings settings;
  auto cleaned = co_await brokers::run_broker_cleanup(context.app, std::move(settings));
  co_return null_or_failed(cleaned);
}

boost::asio::awaitable<CommandOutcome> broker_credential_status_command(CommandContext context) {
  auto gate = co_await session_gate(context.app);
  if (!gate) co_return failed(gate.error());
  auto& host = auth::host_state(context.app);
  const std::uint64_t generation = host.account_generation.load();
  // Starts as the unreadable text so that the variable has a value before the blocking call
  // assigns it.
  std::expected<brokers::BrokerCredentialCounts, std::string> counts = std::unexpected(std::string(kStatusUnreadable));
  try {
    counts = co_await run_blocking(context.app->runtime(), &brokers::count_broker_credentials);
  } catch (const std::exception&) {
    co_return failed(std::string(kStatusUnreadable));
  }
  // The generation captured before the count is compared after it; a change means the counts may
  // belong to another account, and this check takes precedence over a count error.
  if (host.account_generation.load() != generation) co_return failed(std::string(kAccountChanged));
  if (!counts) co_return failed(counts.error());
  co_return PageJson{{"cleanup_records", counts->cleanup_records}, {"connections", counts->connections}};
}

boost::asio::awaitable<CommandOutcome> kite_status_command(CommandContext context) {
  auto gate = co_await session_gate(context.app);
  if (!gate) co_return failed(gate.error());
  // The status uses the clamped wall clock, so a clock set before 1970 reads as 0.
  auto read = [] { return brokers::read_kite_status(recorded_data_dir(), &brokers::kite_wall_clock_seconds); };
  std::expected<brokers::KiteStatus, std::string> status = std::unexpected(std::string(kKiteStatusUnreadable));
  try {
    status = co_await run_blocking(context.app->runtime(), std::move(read));
  } catch (const std::exception&) {
    co_return failed(std::string(kKiteStatusUnreadable));
  }
  if (!status) co_return failed(status.error());
  // The status keys are put in name order before the reply is sent.
  co_return in_name_order(brokers::kite_status_json(*status));
}

// Only the arguments are collected here; the broker layer does its own gating and cleanup checks.
boost::asio::awaitable<CommandOutcome> broker_auth_begin_command(CommandContext context) {
  brokers::BrokerAuthRequest request;
  request.connection_id = context.args.text("connectionId");
  request.use_saved = context.args.boolean("useSaved");
  request.confirm_legacy = context.args.boolean("confirmLegacy");
  request.browser = context.args.boolean("browser");
  request.expected_account = context.args.optional_text("expectedAccount");
  request.request_id = context.args.u64("requestId");
  request.credential_file = context.args.boolean("credentialFile");
  auto answer = co_await brokers::broker_auth_begin(context.app, std::move(request));
  if (!answer) co_return failed(std::move(answer.error()));
  co_return std::move(*answer);
}

}  // namespace corvane::commands
