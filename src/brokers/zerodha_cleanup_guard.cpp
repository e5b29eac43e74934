/*
 * Refuses Zerodha logins while a cleanup is pending. The synchronous check maps a pending cleanup
 * to kZerodhaDisconnectIncomplete and passes read errors through unchanged; the coroutine runs
 * that same check on the blocking pool.
 */
#include "brokers/zerodha_cleanup_guard.hpp"

#include "app/paths.hpp"
#include "secrets/zerodha_cleanup_check.hpp"

namespace corvane::brokers {

std::expected<void, std::string> check_no_zerodha_cleanup(const std::optional<std::filesystem::path>& data_dir) {
  auto pending = secrets::zerodha_cleanup_pending(data_dir);
  if (!pending) return std::unexpected(std::move(pending.error()));
  if (*pending) return std::unexpected(std::string(kZerodhaDisconnectIncomplete));
  return {};
}

boost::asio::awaitable<std::expected<void, std::string>> guard_no_zerodha_cleanup(AppHandle app) {
  // The data directory is read here, and the task gets its own copy.
  std::optional<std::filesystem::path> directory = data_dir();
  auto check = [directory = std::move(directory)] { return check_no_zerodha_cleanup(directory); };
  auto refused = co_await run_blocking(app->runtime(), std::move(check));
  co_return refused;
}

}  // namespace corvane::brokers
