/*
 * Asks the research core, when one is connected, to sync Kite holdings. A missing core or a failed
 * call becomes a not-synced object carrying the matching text.
 */
#include "brokers/holdings_sync.hpp"

#include <optional>
#include <string>

#include "core/api/core_connection_gate.hpp"
#include "core/api/core_ops.hpp"

namespace corvane::brokers {
namespace {

PageJson not_synced(std::string_view detail) { return {{"ok", false}, {"detail", std::string(detail)}}; }

}  // namespace

boost::asio::awaitable<PageJson> sync_broker_holdings(AppHandle app) {
  const auto connection = core::app_core_connection(app);
  if (!connection) co_return not_synced(kSyncNoCore);
  std::optional<nlohmann::json> body = nlohmann::json{{"venue", "kite"}};
  auto synced = co_await ops::call_core_op("portfolio.syncBroker", std::nullopt, std::move(body), *connection, true);
  if (!synced) co_return not_synced(kSyncFailed);
  // The data is passed on as the core gave it; its own "ok" or detail fields are not looked at
  // here.
  co_return std::move(synced->data);
}

}  // namespace corvane::brokers
