#include "core/api/core_connection_gate.hpp"

#include "app/app_state.hpp"
#include "auth/session_verify.hpp"
#include "core/core_supervisor.hpp"

namespace corvane::core {

std::optional<CoreConnection> app_core_connection(const AppHandle& app) {
  auto state = app->state().get<AppState>();
  if (!state) return std::nullopt;
  return current_core_connection(*state->core);
}

boost::asio::awaitable<std::expected<CoreConnection, std::string>> require_core_connection(AppHandle app) {
  auto checked = co_await auth::run_account_check(app);
  if (!checked) co_return std::unexpected(checked.error());
  const auto state = app->state().get<AppState>();
  if (!state || !state->host->hydrated.load()) co_return std::unexpected(std::string(kCoreStartingText));
  auto connection = current_core_connection(*state->core);
  if (!connection) co_return std::unexpected(std::string(kCoreNotRunningText));
  co_return std::move(*connection);
}

}  // namespace corvane::core
