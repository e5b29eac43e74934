#pragma once
// The plugin requests of the settings screen. The host keeps each plugin's key in
// the vault and is the only party that hands keys to the core, through the
// host-only plugin routes; every request but the preview runs under the host
// command lock, behind the connection gate.
#include <boost/asio/awaitable.hpp>

#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/app.hpp"

namespace corvane::core {

using PluginResult = std::expected<nlohmann::json, std::string>;

boost::asio::awaitable<PluginResult> preview_plugin(AppHandle app, nlohmann::json body);
// `key`: stored, then handed over; an empty one counts as none.
boost::asio::awaitable<PluginResult> install_plugin(AppHandle app, nlohmann::json preview,
                                                   std::optional<std::string> key);
boost::asio::awaitable<PluginResult> connect_plugin(AppHandle app, std::string id, bool installed,
                                                   std::optional<std::string> key);
boost::asio::awaitable<PluginResult> update_plugin(AppHandle app, std::string id, nlohmann::json fields);
boost::asio::awaitable<PluginResult> recheck_plugin(AppHandle app, std::string id);
boost::asio::awaitable<PluginResult> remove_plugin(AppHandle app, std::string id, bool needs_key);

}  // namespace corvane::core
