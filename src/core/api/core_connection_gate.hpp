#pragma once
// The gate of every core-backed command: the account check, a hydrated core, and
// the connection of the ready core. Its refusals are user-facing sentences.
#include <boost/asio/awaitable.hpp>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "core/core_record.hpp"

namespace corvane::core {

inline constexpr std::string_view kCoreStartingText = "The research core is still starting.";
inline constexpr std::string_view kCoreNotRunningText = "The core is not running yet.";

boost::asio::awaitable<std::expected<CoreConnection, std::string>> require_core_connection(AppHandle app);

// The same answer when the account check is answered from memory (the usual case
// once signed in); nullopt when it would need the blocking pool. Never blocks.
std::optional<std::expected<CoreConnection, std::string>> core_connection_from_memory(const AppHandle& app);

// The connection of the ready core in the application's core record, or none.
std::optional<CoreConnection> app_core_connection(const AppHandle& app);

}  // namespace corvane::core
