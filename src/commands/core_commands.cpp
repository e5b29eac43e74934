// The core's own commands: start, restart, status, and the start-up snapshot.
#include "commands/core_commands.hpp"

#include "app/paths.hpp"
#include "auth/account_api.hpp"
#include "auth/account_state.hpp"
#include "auth/session_state.hpp"
#include "core/api/cancel_registry.hpp"
#include "core/core_ready_gate.hpp"
#include "core/core_state.hpp"
#include "brokers/attempt_registry.hpp"
#include "core/core_supervisor.hpp"
#include "platform/host_name.hpp"
#include "auth/session_gate.hpp"
#include "core/stop_core.hpp"
#include "corvane/google_client.hpp"
#include "corvane/version.hpp"
#include "diag/redact.hpp"
#include "desktop/speech_control.hpp"
#include "desktop/stop_speech.hpp"
#include "updates/installed_build.hpp"
#include "json/page_json.hpp"

namespace corvane::commands {
namespace {

// A successful empty result answers JSON null; a failure answers its message as a JSON string.
CommandOutcome null_or_error(const std::expected<void, std::string>& result) {
  if (!result) return std::unexpected(PageJson(result.error()));
  return PageJson(nullptr);
}

// The status as the web interface may see it: no stderr, a redacted launch error.
PageJson shown_core_status(core::CoreState& state) {
  // auto makes status a local value, so clearing and redacting its fields below leaves the
  // supervisor's own record untouched.
  auto status = core::core_status_snapshot(*state.core);
  status.stderr_tail.clear();
  if (status.launch_error) status.launch_error = diag::redact_secret_tokens(*status.launch_error);
  return core::serialize_core_status(status);
}

nlohmann::json platform_json(const AppHandle& app) {
  // Keys are written in name order. arch and os are fixed strings, and credentials_file and
  // linux_install are always null.
  return {{"arch", "x86_64"},
          {"credentials_file", nullptr},
          {"data_root", data_dir().string()},
          {"hostname", core::host_name_cell()},
          {"linux_install", nullptr},
          {"os", "linux"},
          {"reveal_support", "linux-credential-prompt"},
          {"tray_available", app->shell().tray_available()},
          {"vault", "system keyring"}};
}

}  // namespace

boost::asio::awaitable<CommandOutcome> core_ensure_started_command(CommandContext context) {
  auto started = co_await core::ensure_core_started_locked(context.app);
  co_return null_or_error(started);
}

boost::asio::awaitable<CommandOutcome> core_restart_command(CommandContext context) {
  auto& state = core::core_state(context.app);
  auto& host = auth::host_state(context.app);
  const auto command_lock = host.command_lock;
  // The host command lock is held for the whole restart, so other commands that take it wait until
  // the new core is ready or the restart fails.
  auto guard = co_await command_lock->lock();
  // Named: g++ 12 destroys a temporary argument of a co_await twice.
  auto check = [app = context.app] { return core::require_core_session(app); };
  // The session check runs on the blocking pool, and a failure returns before anything is
  // cancelled or stopped.
  auto gate = co_await run_blocking(context.app->runtime(), std::move(check));
  if (!gate) co_return null_or_error(gate);
  // hydrated is cleared first, so core_status reports connected false for the whole restart even
  // while the old connection still exists.
  host.hydrated.store(false);
  // Pending core requests, broker logins and speech are all ended before the stop, so none of them
  // is left waiting on a core that is going away.
  core::cancel_all_core_requests(core::cancel_registry(context.app));
  brokers::cancel_all_broker_logins();
  co_await speech::stop_speech_now(speech::speech_control(context.app));
  const std::chrono::seconds stop_deadline(20);
  // If the stop fails within the 20-second deadline, its message is returned and the supervisor is
  // neither reset nor started again.
  auto stopped = co_await core::stop_core(state, stop_deadline);
  if (!stopped) co_return null_or_error(stopped);
  core::reset_core_supervisor(state);
  auto started = co_await core::ensure_core_ready(context.app);
  co_return null_or_error(started);
}

boost::asio::awaitable<CommandOutcome> core_status_command(CommandContext context) {
  auto& state = core::core_state(context.app);
  PageJson status = shown_core_status(state);
  // Both conditions must hold: a live connection whose hydrated flag is false, as during a
  // restart, still reads as not connected.
  const bool connected =
      core::current_core_connection(*state.core).has_value() && auth::host_state(context.app).hydrated.load();
  co_return PageJson{{"connected", connected}, {"status", std::move(status)}};
}

boost::asio::awaitable<CommandOutcome> bootstrap_command(CommandContext context) {
  // Every object of the start-up snapshot in name order, the core status's too.
  nlohmann::json core_status = shown_core_status(core::core_state(context.app));
  auto app = context.app;
  auto read_account = [app] {
    return std::pair{auth::read_account_summary(app), auth::session_state(auth::host_state(app))};
  };
  // The account summary and the session state are read together in one trip to the blocking pool.
  auto account_and_auth = co_await run_blocking(app->runtime(), std::move(read_account));
  const auto& session = account_and_auth.second;
  nlohmann::json account = account_and_auth.first;
  // An account summary that is not a JSON object is sent as null, and the session's notice is null
  // when it has none.
  co_return in_name_order({
      {"account", account.is_object() ? account : nlohmann::json(nullptr)},
      {"app", {{"build", updates::installed_build_number()}, {"version", std::string(kVersion)}}},
      {"auth",
       {{"notice", session.notice ? nlohmann::json(*session.notice) : nlohmann::json(nullptr)},
        {"session", std::string(auth::session_status_text(session.session))},
        {"signout_pending", session.signout_pending}}},
      {"auth_config",
       {{"api_base", std::string(auth::built_in_account_api_base())},
        {"apple", false},
        {"google", std::string(auth::kGoogleClientId)}}},
      {"core", std::move(core_status)},
      {"local_speech", true},
      {"platform", platform_json(app)}});
}

}  // namespace corvane::commands
