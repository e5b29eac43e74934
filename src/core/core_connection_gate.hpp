#pragma once
// The gate of every host call into a ready core's control API: the account
// check, a core that holds its secrets, and its current connection.
#include <boost/asio/awaitable.hpp>

#include <expected>
#include <string>

#include "app/app.hpp"
#include "core/core_record.hpp"

namespace corvane::core {

inline constexpr std::string_view kCoreStillStartingText = "The research core is still starting.";
inline constexpr std::string_view kCoreNotRunningText = "The core is not running yet.";

boost::asio::awaitable<std::expected<CoreConnection, std::string>> require_core_connection(AppHandle app);

// The connection of the ready core in the application's core record, or none.
std::optional<CoreConnection> app_core_connection(const AppHandle& app);

}  // namespace corvane::core
