#pragma once
// After every hydration: hands each installed or installable plugin its stored
// key again, and reports what could not be re-armed as "plugins://rearm".
#include <boost/asio/awaitable.hpp>

#include <string>
#include <string_view>

#include "app/app.hpp"
#include "core/core_record.hpp"

namespace corvane::core {

inline constexpr std::string_view kInvalidPluginIdText = "That plugin id is not valid.";

boost::asio::awaitable<void> refresh_plugin_list(AppHandle app, CoreConnection connection);

}  // namespace corvane::core
