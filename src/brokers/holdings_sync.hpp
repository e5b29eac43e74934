#pragma once
// After a Kite connect the research core is asked to sync the holdings; the
// connect succeeds whatever the sync answers.
#include <boost/asio/awaitable.hpp>

#include <string_view>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "json/page_json.hpp"

namespace corvane::brokers {

inline constexpr std::string_view kSyncNoCore = "Credentials saved. Start the local core to sync holdings.";
inline constexpr std::string_view kSyncFailed =
    "Credentials saved, but holdings could not be synced. Previous holdings were kept.";

// The core's "portfolio.syncBroker" data for {"venue": "kite"} unchanged, or
// {"ok": false, "detail": ...} when no core is ready or the operation failed.
boost::asio::awaitable<PageJson> sync_broker_holdings(AppHandle app);

}  // namespace corvane::brokers
