/*
 * Decides whether a core-backed command may proceed, and with which connection. The async path
 * awaits the account check, while the memory path asks core_session_from_memory. Both then share
 * ready_connection, which needs CoreState, a hydrated HostState and a current connection.
 */
#include "core/api/core_connection_gate.hpp"

#include "auth/account_state.hpp"
#include "auth/account_texts.hpp"
#include "auth/session_gate.hpp"
#include "auth/session_verify.hpp"
#include "core/core_state.hpp"
#include "core/core_supervisor.hpp"

namespace corvane::core {

std::optional<CoreConnection> app_core_connection(const AppHandle& app) {
  auto state = app->state().get<CoreState>();
  if (!state) return std::nullopt;
  return current_core_connection(*state->core);
}

namespace {

// The steps after the account check: a hydrated core and its connection.
std::expected<CoreConnection, std::string> ready_connection(const AppHandle& app) {
  // A missing state and an unhydrated host both answer the starting text. Only a hydrated host
  // without a connection answers "not running".
  const auto state = app->state().get<CoreState>();
  const auto host = app->state().get<HostState>();
  if (!state || !host || !host->hydrated.load()) return std::unexpected(std::string(kCoreStartingText));
  auto connection = current_core_connection(*state->core);
  if (!connection) return std::unexpected(std::string(kCoreNotRunningText));
  return std::move(*connection);
}

}  // namespace

boost::asio::awaitable<std::expected<CoreConnection, std::string>> require_core_connection(AppHandle app) {
  auto checked = co_await auth::run_account_check(app);
  if (!checked) co_return std::unexpected(checked.error());
  co_return ready_connection(app);
}

std::optional<std::expected<CoreConnection, std::string>> core_connection_from_memory(const AppHandle& app) {
  std::optional<std::expected<void, std::string>> known;
  try {
    // An exception here is answered with the account check's stopped text instead of being
    // propagated.
    known = core_session_from_memory(app);
  } catch (const std::exception&) {
    return std::unexpected(std::string(auth::kAccountCheckStoppedText));  // as the account check answers it
  }
  // nullopt means memory could not answer, so the caller must take the blocking path.
  if (!known) return std::nullopt;
  if (!*known) return std::unexpected(known->error());
  return ready_connection(app);
}

}  // namespace corvane::core
